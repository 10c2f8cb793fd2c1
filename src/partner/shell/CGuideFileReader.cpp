/*
 * Turns the tour file's JSON into a GuideList keyed by event name. Load reads the file under a
 * size limit and passes the root to ParseGuides, which builds one local record per guide, steps
 * included, and moves it into the list once it is complete. The result lives in the caller's list,
 * and nothing is kept between calls.
 */
#include "shell/CGuideFileReader.h"

#include <json/json.h>

#include <cstdint>

#include "core/ShellUtilities.h"
#include "log.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace {

constexpr size_t kPathChars = 259;

std::wstring Cut(std::wstring text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

// Sets out only when the key holds an integer.
void ReadInt(const Json::Value& step, const char* key, int32_t* out) {
  // A missing key reads as null, so this one type test covers an absent value as well as a wrongly
  // typed one, and the caller's default stays.
  const Json::Value& v = step[key];
  if (v.isInt()) *out = v.asInt();
}

}  // namespace

std::wstring CGuideFileReader::GetGuideFilePath() {
  std::wstring folder;
  GetModuleFolderText(folder);
  return folder + L"guide/guide.json";
}

bool CGuideFileReader::Load(const wchar_t* path, GuideList* list) const {
  if (!path || !list) return false;
  Json::Value root;
  const JsonFileRead read =
      ReadJsonFile(WideToUtf8(path), &root, file_limits::kPackageConfigBytes, JsonSyntax::kStrict);
  if (read == JsonFileRead::kTooLarge)
    LOGW("tour file '%s' refused: larger than a tour file may be", WideToUtf8(path).c_str());
  if (read != JsonFileRead::kOk) return false;
  // A bare string or number is turned away before ParseGuides can clear the list. An array passes
  // here but is refused there, with the list already emptied.
  if (!root.isObject() && !root.isArray()) return false;
  return ParseGuides(root, list);
}

bool CGuideFileReader::ParseGuides(const Json::Value& root, GuideList* list) const {
  if (!list) return false;
  list->clear();
  if (!root.isObject() || !root["Path"].isString()) return false;
  std::wstring folder;
  GetModuleFolderText(folder);
  const std::wstring pictures = Cut(Utf8ToWide(root["Path"].asString()), kPathChars);
  const Json::Value& guides = root["Guides"];
  if (!guides.isArray()) return true;  // missing or null: no tours
  for (const Json::Value& guide : guides) {
    if (!guide.isObject() || !guide["EventName"].isString() || !guide["LeastVersion4Dis"].isString()) return false;
    GuideRecord record;
    record.leastVersion = Cut(Utf8ToWide(guide["LeastVersion4Dis"].asString()), 31);
    const Json::Value& steps = guide["Steps"];
    if (steps.isArray()) {
      for (const Json::Value& s : steps) {
        // A step that is not an object is still added with its default values, so the later steps
        // keep their places in the tour.
        GuideStep step;
        if (s.isObject()) {
          if (s["ClassName"].isString()) step.className = Cut(Utf8ToWide(s["ClassName"].asString()), kPathChars);
          std::wstring image;
          if (s["Img"].isString()) image = Cut(Utf8ToWide(s["Img"].asString()), kPathChars);
          // The three parts are joined without separators, so "Path" has to bring its own slashes.
          step.picturePath = Cut(Cut(folder, kPathChars) + pictures + image, kPathChars);
          ReadInt(s, "PosX", &step.posX);
          ReadInt(s, "PosY", &step.posY);
          int32_t x = 0, y = 0, w = 0, h = 0;
          ReadInt(s, "ClickRectX", &x);
          ReadInt(s, "ClickRectY", &y);
          ReadInt(s, "ClickRectW", &w);
          ReadInt(s, "ClickRectH", &h);
          // A click area whose far edge does not fit the rectangle is damaged, like a missing name.
          const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
          // The sums are made in 64 bits so that overflow can be seen: x = 2147483647 with w = 1
          // gives 2147483648 and ends the parse. The unfinished record is dropped with it.
          if (right < INT32_MIN || right > INT32_MAX || bottom < INT32_MIN || bottom > INT32_MAX) return false;
          step.clickRect = RECT{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
        }
        record.steps.push_back(std::move(step));
      }
    }
    // A later tour of the same event replaces the earlier one.
    (*list)[Utf8ToWide(guide["EventName"].asString())] = std::move(record);
  }
  return true;
}
