// The questions asked of a layout mode: for each, exactly the modes that answer yes, checked over
// every mode and the values on either side of them.
#include <gtest/gtest.h>

#include <set>

#include "partner_streams/ELayoutMode.h"

namespace {

struct Question {
  const char* name;
  bool (*asks)(int mode);
  std::set<int> yes;
};

}  // namespace

TEST(LayoutModes, EachQuestionIsAnsweredYesByItsModesOnly) {
  const Question questions[] = {
      {"game", IsGameLayoutMode, {LAYOUT_GAME_PORTRAIT, LAYOUT_GAME, LAYOUT_GAME_CAMERA, LAYOUT_GAME_CAMERA2}},
      {"game live", IsGameLiveLayoutMode, {LAYOUT_GAME, LAYOUT_GAME_CAMERA, LAYOUT_GAME_CAMERA2}},
      {"portrait game", IsPortraitGameLayoutMode, {LAYOUT_GAME_PORTRAIT}},
      {"game or custom",
       IsGameOrCustomLayoutMode,
       {LAYOUT_GAME_PORTRAIT, LAYOUT_GAME, LAYOUT_GAME_CAMERA, LAYOUT_GAME_CAMERA2, LAYOUT_CUSTOM}},
      {"split or picture in picture", IsSplitOrPipLayoutMode, {LAYOUT_SPLIT, LAYOUT_PIP}},
      {"half screen", IsHalfScreenLayoutMode, {LAYOUT_HALF, LAYOUT_HALF70, LAYOUT_HALF80}},
  };
  for (const Question& q : questions) {
    for (int mode = -1; mode <= LAYOUT_CUSTOM + 1; ++mode)
      EXPECT_EQ(q.asks(mode), q.yes.count(mode) == 1) << q.name << ", mode " << mode;
  }
}
