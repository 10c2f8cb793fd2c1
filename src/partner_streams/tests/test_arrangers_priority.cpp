// Source priority lists of every layout mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/layouts/CStreamsPriorityManager.h"

namespace {

std::vector<int> ListOf(const CStreamsPriorityManager& p, int mode) {
  std::vector<int> list;
  for (int i = 0; i < p.GetCount(mode); ++i) list.push_back(p.GetType(mode, i));
  return list;
}

}  // namespace

TEST(StreamsPriorityManager, ListOfEveryMode) {
  const std::vector<int> normal{8, 1, 3, 2, 4}, half{1, 3, 2, 4}, screenPip{3, 1}, gamePortrait{1, 16, 9},
      game{16, 13, 14, 3, 15}, full{8, 16, 1, 13, 14, 15, 3, 2, 4};
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, normal}, {5, normal}, {6, normal}, {2, half}, {3, half},  {4, half},  {7, screenPip}, {8, gamePortrait},
      {9, game},   {10, game},  {11, game},  {0, full}, {12, full}, {13, full}, {-1, full},     {1000, full},
  };
  CStreamsPriorityManager p;
  for (const auto& [mode, list] : cases) {
    EXPECT_EQ(ListOf(p, mode), list) << "mode " << mode;
    for (int type = 0; type <= 21; ++type) {
      const bool listed = std::find(list.begin(), list.end(), type) != list.end();
      EXPECT_EQ(p.Contains(mode, type), listed) << "mode " << mode << " type " << type;
    }
  }
  // Positions outside a list name no type.
  EXPECT_EQ(p.GetType(7, 2), 0);
  EXPECT_EQ(p.GetType(7, -1), 0);
  EXPECT_EQ(p.GetType(12, 9), 0);
}

TEST(StreamsPriorityManager, EdgeCases) {
  CStreamsPriorityManager p;
  EXPECT_EQ(p.GetCount(12), 9);
  EXPECT_EQ(p.GetType(12, 0), 8);
  EXPECT_TRUE(p.Contains(7, 1));
  EXPECT_TRUE(p.Contains(7, 3));
  EXPECT_FALSE(p.Contains(7, 8));
  EXPECT_FALSE(p.Contains(2, 8));  // the phone stream cannot be the current source in the half modes
  EXPECT_FALSE(p.Contains(9, 1));  // nor the camera a source place of the game modes
}
