// The colour of a lip preset file, read alike by the makeup page and the colour style page.
#pragma once

#include <json/json.h>

#include <optional>

// A lip preset file's colour: the first four numbers of the "rgba" array of the file's parsed root.
// Nullopt when the root is no object or its "rgba" is no array of at least four entries (an entry
// that is no number counts as 0).
struct LipColour {
  double rgba[4];
};
std::optional<LipColour> LipPresetColour(const Json::Value& root);
