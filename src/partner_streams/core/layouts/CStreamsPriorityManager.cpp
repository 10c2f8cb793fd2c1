#include "core/layouts/CStreamsPriorityManager.h"

#include <algorithm>
#include <span>

namespace {

// Stream types: 1 camera, 2 picture, 3 desktop region, 8 and 16 the local RTMP server's two
// streams, 13 display, 14 window, 15 game. 4 and 9 are listed but never reported running.
constexpr int kNormalList[] = {8, 1, 3, 2, 4};                // modes 1, 5, 6
constexpr int kHalfList[] = {1, 3, 2, 4};                     // modes 2, 3, 4
constexpr int kScreenPipList[] = {3, 1};                      // mode 7
constexpr int kGamePortraitList[] = {1, 16, 9};               // mode 8
constexpr int kGameList[] = {16, 13, 14, 3, 15};              // modes 9, 10, 11
constexpr int kFullList[] = {8, 16, 1, 13, 14, 15, 3, 2, 4};  // every other mode; the collection order

std::span<const int> ListOf(int mode) {
  switch (mode) {
    case 1:
    case 5:
    case 6:
      return kNormalList;
    case 2:
    case 3:
    case 4:
      return kHalfList;
    case 7:
      return kScreenPipList;
    case 8:
      return kGamePortraitList;
    case 9:
    case 10:
    case 11:
      return kGameList;
    default:
      return kFullList;
  }
}

}  // namespace

CStreamsPriorityManager::CStreamsPriorityManager() = default;
CStreamsPriorityManager::~CStreamsPriorityManager() = default;

int CStreamsPriorityManager::GetCount(int mode) const { return static_cast<int>(ListOf(mode).size()); }

int CStreamsPriorityManager::GetType(int mode, int index) const {
  const std::span<const int> list = ListOf(mode);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
  return list[static_cast<size_t>(index)];
}

bool CStreamsPriorityManager::Contains(int mode, int type) const {
  const std::span<const int> list = ListOf(mode);
  return std::find(list.begin(), list.end(), type) != list.end();
}
