// Every window message id of the system that is not the windowing layer's own, gathered once: the
// main window's messages (WM_USER + 1 to WM_USER + 107, and 0x20000) declared here, and the ids the
// libraries declare beside their own code: the engine's families (0x2400, 0x2500, 0x2600, 0x2C00)
// and the GPU library's (0x3400). They are posted to the main window unless the comment says "sent".
// wParam; lParam follow each id; "point" is a pointer into the sender's memory, valid until the
// message is handled.
// Ids nobody else gives come from the reserved ranges below, so they cannot meet one of these; the
// companion windows' private ids are rows of their own list in one of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "partner_streams/StreamsMessages.h"
#include "shadeworks/ShadeworksMessages.h"
#include "win32/messages.h"
#include "win32/ui_thread.h"

// ---- The main window's own messages (WM_USER is 0x400), from the rows of MainWindowMessages.def -
#define LC_WINDOW_MESSAGE(name, id) constexpr UINT name = id;
#include "protocol/MainWindowMessages.def"
#undef LC_WINDOW_MESSAGE

// ---- Reserved ranges for ids given nowhere above (first and last id, inclusive) ------------------
// Messages of the helper that runs work on a window's user-interface thread.
constexpr UINT UWM_UI_THREAD_HELPER_FIRST = 0x7E00;
constexpr UINT UWM_UI_THREAD_HELPER_LAST = 0x7EFF;
// Private messages of companion windows, each handled only by the window it is posted to.
constexpr UINT UWM_COMPANION_PRIVATE_FIRST = 0x7F00;
constexpr UINT UWM_COMPANION_PRIVATE_LAST = 0x7FFF;
static_assert(WM_UI_THREAD_CHANGE >= UWM_UI_THREAD_HELPER_FIRST && WM_UI_THREAD_CHANGE <= UWM_UI_THREAD_HELPER_LAST,
              "the windows layer's UI-thread helper carries its changes in its reserved range");

// ---- The companion windows' private messages, from the rows of CompanionMessages.def -----------
#define LC_WINDOW_MESSAGE(name, id) constexpr UINT name = id;
#include "protocol/CompanionMessages.def"
#undef LC_WINDOW_MESSAGE

namespace window_messages {

// The main window's ids above, made from the same rows.
inline constexpr std::array kMainWindowIds{
#define LC_WINDOW_MESSAGE(name, id) name,
#include "protocol/MainWindowMessages.def"
#undef LC_WINDOW_MESSAGE
};

template <typename T, size_t... N>
constexpr auto Concatenate(const std::array<T, N>&... parts) {
  std::array<T, (N + ...)> all{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
  return all;
}

// Every id of the system, so that the checks below see each of them.
inline constexpr auto kAllIds = Concatenate(kMainWindowIds, streams_messages::kIds, shadeworks_messages::kIds);

struct Range {
  UINT first;
  UINT last;
};
inline constexpr std::array kReservedRanges{Range{UWM_UI_THREAD_HELPER_FIRST, UWM_UI_THREAD_HELPER_LAST},
                                            Range{UWM_COMPANION_PRIVATE_FIRST, UWM_COMPANION_PRIVATE_LAST}};

// No two ids are equal, every id is an application id (WM_USER or above, never one of the windowing
// layer's own), and none lies in a reserved range; the reserved ranges do not overlap each other.
constexpr bool IdsApart() {
  for (size_t i = 0; i < kAllIds.size(); ++i) {
    if (kAllIds[i] < WM_USER) return false;
    for (size_t j = i + 1; j < kAllIds.size(); ++j) {
      if (kAllIds[i] == kAllIds[j]) return false;
    }
    for (const Range& range : kReservedRanges) {
      if (kAllIds[i] >= range.first && kAllIds[i] <= range.last) return false;
    }
  }
  for (size_t i = 0; i < kReservedRanges.size(); ++i) {
    if (kReservedRanges[i].first < WM_USER || kReservedRanges[i].first > kReservedRanges[i].last) return false;
    for (size_t j = i + 1; j < kReservedRanges.size(); ++j) {
      if (kReservedRanges[i].first <= kReservedRanges[j].last && kReservedRanges[j].first <= kReservedRanges[i].last)
        return false;
    }
  }
  return true;
}
static_assert(IdsApart(), "two window message ids are equal, or an id lies in a reserved range");

// The companion windows' private ids, made from their rows: each in its range, no two equal.
inline constexpr std::array kCompanionPrivateIds{
#define LC_WINDOW_MESSAGE(name, id) name,
#include "protocol/CompanionMessages.def"
#undef LC_WINDOW_MESSAGE
};

constexpr bool PrivateIdsApart() {
  for (size_t i = 0; i < kCompanionPrivateIds.size(); ++i) {
    if (kCompanionPrivateIds[i] < UWM_COMPANION_PRIVATE_FIRST || kCompanionPrivateIds[i] > UWM_COMPANION_PRIVATE_LAST)
      return false;
    for (size_t j = i + 1; j < kCompanionPrivateIds.size(); ++j) {
      if (kCompanionPrivateIds[i] == kCompanionPrivateIds[j]) return false;
    }
  }
  return true;
}
static_assert(PrivateIdsApart(), "a companion window's private id is outside its range, or two are equal");

}  // namespace window_messages
