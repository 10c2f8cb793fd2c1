// The reader of animation package objects. Packages are downloaded: every member is read through
// the tolerant field readers, so a member of an unexpected type reads as absent instead of throwing.
#include <cstring>
#include <string>

#include "core/CSettings.h"
#include "core/JsonFields.h"
#include "core/TextConvert.h"

namespace {

// An absent member, one of another type and a number outside the 32-bit range all give 0:
// 3000000000 reads as 0, 2.9 as 2. The object itself may be the null value, so the readers below
// can pass on a nested object without testing it.
int32_t IntOf(const Json::Value& object, const char* key) { return JsonToInt(JsonMember(object, key)).value_or(0); }

// A number other than 0 is true, as for a boolean.
bool BoolOf(const Json::Value& object, const char* key) {
  const Json::Value& member = JsonMember(object, key);
  // The test is on the number itself, not on its integer part, so 0.5 is true here although IntOf
  // would give 0.
  if (member.isNumeric()) return member.asDouble() != 0.0;
  return JsonToBool(member).value_or(false);
}

void TextOf(const Json::Value& object, const char* key, wchar_t* buffer, int capacity) {
  // A missing member and one that is not text both go on to the conversion as an empty string.
  const std::string text = JsonToText(JsonMember(object, key)).value_or(std::string());
  Utf8ToWideBuffer(text.c_str(), buffer, capacity);
}

// A name that stays inside the package folder: relative, no drive or stream colon, no ".." part.
bool StaysInPackage(const wchar_t* name) {
  // A colon is refused at any position, which covers "C:clip" as well as "C:\clip". An empty name
  // passes this line and the loop, since its single part has length 0.
  if (name[0] == L'/' || name[0] == L'\\' || std::wcschr(name, L':')) return false;
  const wchar_t* part = name;
  while (true) {
    // Splits at either slash, because both count as separators in these names. For "a/../b" the
    // parts are "a" and "..", and the second one ends the walk; "a..b" is one part of length 4 and
    // passes.
    const size_t length = std::wcscspn(part, L"/\\");
    if (length == 2 && part[0] == L'.' && part[1] == L'.') return false;
    // Tested after the ".." check, so that a name ending in ".." is refused too. Past this line a
    // separator is known to follow the part, which keeps the step over it inside the string.
    if (part[length] == L'\0') return true;
    part += length + 1;
  }
}

}  // namespace

bool CSettings::ParseFlashPackageConfig(FlashPackageConfig* out, Json::Value entry) {
  if (!out) return false;
  if (!entry.isObject()) {
    FreeFlashPackageConfig(out);
    return false;
  }
  const Json::Value& times = JsonMember(entry, "play_times");
  // A plain number sets both counts: 3 gives 3 and 3. An object sets them separately, and a
  // missing key gives 0: {"dynamic": 2} gives 2 and 0. With no "play_times" at all both become 0.
  if (times.isInt()) {
    out->dynamicTimes = out->staticTimes = times.asInt();
  } else if (times.isNull() || times.isObject()) {
    out->dynamicTimes = IntOf(times, "dynamic");
    out->staticTimes = IntOf(times, "static");
  }
  out->playTimes = out->dynamicTimes;
  // Each reader returns null for a part the element lacks, and that is no failure: the entry may
  // hold any mix of the three, so its users must test each pointer.
  out->flash = ReadFlashInfo(JsonMember(entry, "flash"));
  out->subtitle = ReadSubtitleInfo(JsonMember(entry, "subtitle"));
  out->bkground = ReadBackgroundInfo(JsonMember(entry, "bkground"));
  return true;
}

FlashInfo* CSettings::ReadFlashInfo(Json::Value value) {
  if (!value.isObject()) return nullptr;
  auto* flash = new FlashInfo();
  flash->file[0] = L'\0';
  flash->is_cyclically_playing = false;
  TextOf(value, "file", flash->file, 260);
  // Runs on the converted text in the record, so the name that is checked is exactly the name that
  // is kept. A refusal empties only the name; the record is still returned with its other members.
  if (!StaysInPackage(flash->file)) flash->file[0] = L'\0';
  flash->is_cyclically_playing = BoolOf(value, "is_cyclically_playing");
  flash->moving_info = ReadMovingInfo(JsonMember(value, "moving_info"));
  return flash;
}

SubtitleInfo* CSettings::ReadSubtitleInfo(Json::Value value) {
  if (!value.isObject()) return nullptr;
  auto* subtitle = new SubtitleInfo();
  TextOf(value, "text", subtitle->text, 260);
  subtitle->font_info = ReadFontInfo(JsonMember(value, "font_info"));
  subtitle->moving_info = ReadMovingInfo(JsonMember(value, "moving_info"));
  return subtitle;
}

BackgroundInfo* CSettings::ReadBackgroundInfo(Json::Value value) {
  if (!value.isObject()) return nullptr;
  auto* background = new BackgroundInfo();
  background->color = ReadColor(JsonMember(value, "color"));
  background->opacity = IntOf(value, "opacity");
  background->is_overspread = BoolOf(value, "is_overspread");
  return background;
}

FontInfo CSettings::ReadFontInfo(Json::Value value) {
  FontInfo font;
  if (!value.isObject()) return font;
  TextOf(value, "face", font.face, 32);
  font.face_size = IntOf(value, "face_size");
  font.bold = BoolOf(value, "bold");
  font.italic = BoolOf(value, "italic");
  font.underline = BoolOf(value, "underline");
  font.strikeout = BoolOf(value, "strikeout");
  font.vertical = BoolOf(value, "vertical");
  // When "font_color" is missing this is the null value, and each lookup in it gives null again,
  // so its colours and numbers come out as 0 without a test here. "outline" below relies on the
  // same.
  const Json::Value& fill = JsonMember(value, "font_color");
  font.font_color.color = ReadColor(JsonMember(fill, "color"));
  font.font_color.color2 = ReadColor(JsonMember(fill, "color2"));
  font.font_color.opacity = IntOf(fill, "opacity");
  font.font_color.opacity2 = IntOf(fill, "opacity2");
  font.font_color.gradient_dir = static_cast<float>(IntOf(fill, "gradient_dir"));
  const Json::Value& outline = JsonMember(value, "outline");
  font.outline.is_use = BoolOf(outline, "is_use");
  font.outline.size = static_cast<float>(IntOf(outline, "size"));
  font.outline.color = ReadColor(JsonMember(outline, "color"));
  font.outline.opacity = IntOf(outline, "opacity");
  return font;
}

MovingInfo CSettings::ReadMovingInfo(Json::Value value) {
  MovingInfo moving;
  if (!value.isObject()) return moving;
  moving.moving_rect = ReadRect(JsonMember(value, "moving_rect"));
  moving.start_pos = ReadPoint(JsonMember(value, "start_pos"));
  moving.direction = IntOf(value, "direction");
  moving.speed_in_pixels_per_sec = IntOf(value, "speed_in_pixels_per_sec");
  moving.is_cyclically_moving = BoolOf(value, "is_cyclically_moving");
  return moving;
}

RECT CSettings::ReadRect(Json::Value value) {
  // The values are placed by position, so their order must stay that of the RECT members: left,
  // top, right, bottom.
  return RECT{IntOf(value, "left"), IntOf(value, "top"), IntOf(value, "right"), IntOf(value, "bottom")};
}

POINT CSettings::ReadPoint(Json::Value value) { return POINT{IntOf(value, "x"), IntOf(value, "y")}; }

uint32_t CSettings::ReadColor(Json::Value value) {
  // The cast to unsigned comes before the mask, so negative numbers wrap in a defined way: 300
  // gives 44 and -1 gives 255. No component can spill into its neighbour's byte.
  auto component = [&](const char* key) { return static_cast<uint32_t>(IntOf(value, key)) & 0xFFu; };
  // Red lands in the lowest byte, as in a COLORREF: R 255, G 128, B 0 gives 255 + 32768 = 33023.
  return component("R") | component("G") << 8 | component("B") << 16;
}
