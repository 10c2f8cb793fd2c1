// The guidance (co-host) layout record of the device panels: up to three guidance sources. The
// settings store keeps one as its "guidance" section.
//
// Threads: plain data; whoever holds a record serialises its use.
#pragma once

#include <cstdint>

struct GuidanceSource {
  int32_t type;  // the layout element's source type; guidance sources have 19
  wchar_t name[260];
  uint32_t sid;  // the layout element id
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t show;  // 1 shown, 0 hidden
};

struct GuidanceLayout {
  static constexpr int kMaxSources = 3;

  wchar_t name[256];  // the layout name
  int32_t headField;  // set to 0 by the legacy scenes import; not stored in the settings file
  int32_t count;      // valid sources, 0 to 3
  GuidanceSource sources[kMaxSources];

  // Every source starts at the rectangle 100,100,200,200; all else is zero.
  GuidanceLayout() : name{}, headField(0), count(0), sources{} {
    for (GuidanceSource& source : sources) {
      source.left = 100;
      source.top = 100;
      source.right = 200;
      source.bottom = 200;
    }
  }
};

// The settings store's name for the record of section "guidance".
using GuidanceSettings = GuidanceLayout;
