/*
 * A constant table pairs style names with factories, and names are looked up by linear scan to
 * give an index into that same table.
 */
#include "src/ColourStyles.h"

#include "src/CGPUImageLookupFilter.h"
#include "src/GPUImageHudsonFilter.h"
#include "src/GPUImageSierraFilter.h"
#include "src/GPUImageValenciaFilter.h"

namespace {

template <typename Style>
std::unique_ptr<CGPUStyleFilter> Make() {
  return std::make_unique<Style>();
}

// The empty name matches like any other: "" gives index 0 and "SierraFilter" gives 2.
constexpr ColourStyleRow kRows[] = {
    {"", &Make<CGPUImageLookupFilter>},
    {"HudsonFilter", &Make<GPUImageHudsonFilter>},
    {"SierraFilter", &Make<GPUImageSierraFilter>},
    {"ValenciaFilter", &Make<GPUImageValenciaFilter>},
};

}  // namespace

std::span<const ColourStyleRow> ColourStyles() { return kRows; }

int ColourStyleIndex(const std::string& name) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (name == kRows[i].name) return static_cast<int>(i);
  }
  return -1;
}
