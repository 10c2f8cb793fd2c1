#include "models/LipColour.h"

std::optional<LipColour> LipPresetColour(const Json::Value& root) {
  if (!root.isObject()) return std::nullopt;
  const Json::Value& rgba = root["rgba"];
  // Fewer than four entries would leave the colour partly unset: such a file is refused whole.
  if (!rgba.isArray() || rgba.size() < 4) return std::nullopt;
  LipColour colour{};
  for (Json::ArrayIndex i = 0; i < 4; ++i) colour.rgba[i] = rgba[i].isNumeric() ? rgba[i].asDouble() : 0.0;
  return colour;
}
