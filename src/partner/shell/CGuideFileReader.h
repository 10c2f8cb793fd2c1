// Reads the tour file "guide/guide.json" beside the executable. Holds no state.
// Threads: any.
#pragma once

#include <string>

#include "kit/GuideEvents.h"

namespace Json {
class Value;
}

class CGuideFileReader {
 public:
  // The tour file of the running executable.
  static std::wstring GetGuideFilePath();
  // False for a missing or unparsable file (the list unchanged) or a damaged entry (the tours read
  // before it are kept).
  bool Load(const wchar_t* path, GuideList* list) const;
  bool ParseGuides(const Json::Value& root, GuideList* list) const;
};
