#include "core/LegacyScenesXml.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "core/TextConvert.h"
#include "log.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

namespace {

constexpr int kMaxScenes = 10;
// The longest step the parser takes from the last byte of a text: a lead byte's sequence length.
constexpr size_t kParserOverrun = 4;
constexpr int kGuidanceSourceType = 19;

// An integer attribute: a leading decimal integer, as a C scan would take it. Absent, not a number or
// out of range: *value keeps its start value.
void IntAttribute(const TiXmlElement* element, const char* name, int* value) {
  const char* text = element->Attribute(name);
  if (!text) return;
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return;
  *value = static_cast<int>(parsed);
}

void CopyName(const char* text, wchar_t* buffer, size_t capacity) {
  CodePageToWideBuffer(std::string(text), CP_ACP, buffer, capacity);
}

}  // namespace

bool ReadLegacyScenesXml(const std::string& path, GuidanceLayout* layout, std::string* versionText) {
  if (path.empty() || !layout) return false;
  std::string text;
  const RegularFileRead read = ReadRegularFile(path, &text, file_limits::kMarkupFileBytes);
  if (read == RegularFileRead::kTooLarge)
    LOGW("scenes file '%s' refused: larger than an XML file may be", path.c_str());
  if (read != RegularFileRead::kOk) return false;
  return ReadLegacyScenesText(text, layout, versionText);
}

bool ReadLegacyScenesText(std::string_view text, GuidanceLayout* layout, std::string* versionText) {
  if (!layout) return false;
  // The parser steps over a multi-byte character whole, also over the terminator when the text ends
  // in a lead byte; zeros after the end keep every such step inside this buffer. Line ends become
  // "\n", as the parser's own file loading makes them.
  std::string buffer;
  buffer.reserve(text.size() + kParserOverrun);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      buffer.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      buffer.push_back(text[i]);
    }
  }
  buffer.append(kParserOverrun, '\0');
  TiXmlDocument doc;
  doc.Parse(buffer.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (doc.Error()) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;

  if (const TiXmlElement* head = root->FirstChildElement("head")) {
    const TiXmlElement* version = head->FirstChildElement("version");
    if (version && version->GetText() && versionText) *versionText = version->GetText();
  }

  const TiXmlElement* scenes = root->FirstChildElement("Scenes");
  const TiXmlElement* scene = scenes ? scenes->FirstChildElement() : nullptr;
  for (int walked = 0; scene && walked < kMaxScenes; scene = scene->NextSiblingElement(), ++walked) {
    if (const char* name = scene->Attribute("name")) CopyName(name, layout->name, std::size(layout->name));
    // Every scene starts the layout afresh: the last scene read is the one that stays.
    layout->headField = 0;
    layout->count = 0;
    for (const TiXmlElement* item = scene->FirstChildElement(); item; item = item->NextSiblingElement()) {
      int show = 0, left = 0, top = 0, right = 0, bottom = 0;
      IntAttribute(item, "show", &show);
      IntAttribute(item, "left", &left);
      IntAttribute(item, "top", &top);
      IntAttribute(item, "right", &right);
      IntAttribute(item, "bottom", &bottom);
      const TiXmlElement* src = item->FirstChildElement("src");
      if (!src) continue;
      int id = -1, type = 0;
      IntAttribute(src, "id", &id);
      IntAttribute(src, "type", &type);
      if (type != kGuidanceSourceType || layout->count >= GuidanceLayout::kMaxSources) continue;
      GuidanceSource& source = layout->sources[layout->count];
      source.type = kGuidanceSourceType;
      source.sid = static_cast<uint32_t>(id);
      if (const char* name = src->Attribute("name")) CopyName(name, source.name, std::size(source.name));
      source.show = show;
      source.left = left;
      source.top = top;
      source.right = right;
      source.bottom = bottom;
      ++layout->count;
    }
  }
  return true;
}
