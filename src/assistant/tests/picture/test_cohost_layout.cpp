// Co-host layout tables and the relayout of the per-user rectangles, table-driven.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/CoHostLayoutTable.h"
#include "core/UserRectLayout.h"
#include "protocol/LayoutCodes.h"

namespace {

using Rects = std::vector<std::tuple<int, int, int, int>>;

// Turns each RECT into a tuple of its edges, not sizes, so that whole lists can be compared with
// ==.
Rects Of(const std::vector<RECT>& rects) {
  Rects out;
  for (const RECT& r : rects) out.emplace_back(r.left, r.top, r.right, r.bottom);
  return out;
}

// The full, custom and unknown layouts all give one rectangle over the whole frame, whatever the
// number of users asked for.
TEST(CoHostLayoutTableTest, LookupGivesTheTablesForEveryLayoutAndSize) {
  struct Case {
    int layout, users, w, h;
    Rects expected;
  };
  // Each column tile is a quarter of the frame each way. At 540x960 that is 135x240, with 22 left
  // free on the right (540 - 135 - 22 = 383) and 6 between tiles (6 + 240 + 6 = 252). At 640x480
  // the right gap is 6: 640 - 160 - 6 = 474.
  const std::vector<Case> cases = {
      {COHOST_LAYOUT_PIP,
       4,
       540,
       960,
       {{0, 0, 540, 960}, {383, 6, 518, 246}, {383, 252, 518, 492}, {383, 498, 518, 738}}},
      {COHOST_LAYOUT_PIP,
       4,
       640,
       480,
       {{0, 0, 640, 480}, {474, 6, 634, 126}, {474, 132, 634, 252}, {474, 258, 634, 378}}},
      {COHOST_LAYOUT_SPLIT, 2, 540, 960, {{0, 376, 270, 856}, {270, 376, 540, 856}}},
      {COHOST_LAYOUT_SPLIT_V2, 2, 540, 960, {{0, 376, 270, 856}, {270, 376, 540, 856}}},
      {COHOST_LAYOUT_SPLIT, 2, 640, 480, {{0, 0, 320, 480}, {320, 0, 640, 480}}},
      {COHOST_LAYOUT_SPLIT_V2, 2, 640, 480, {{0, 0, 320, 480}, {320, 0, 640, 480}}},
      {COHOST_LAYOUT_SPLIT,
       4,
       540,
       960,
       {{0, 480, 270, 960}, {270, 480, 540, 960}, {0, 0, 270, 480}, {270, 0, 540, 480}}},
      {COHOST_LAYOUT_SPLIT,
       4,
       640,
       480,
       {{0, 240, 320, 480}, {320, 240, 640, 480}, {0, 0, 320, 240}, {320, 0, 640, 240}}},
      {COHOST_LAYOUT_FULL, 4, 540, 960, {{0, 0, 540, 960}}},
      {COHOST_LAYOUT_CUSTOM, 2, 640, 480, {{0, 0, 640, 480}}},
      {7, 1, 1920, 1080, {{0, 0, 1920, 1080}}},  // a number no layout has
      // Square counts as landscape: the column sits W - W/4 - 6 from the left.
      {COHOST_LAYOUT_PIP,
       4,
       400,
       400,
       {{0, 0, 400, 400}, {294, 6, 394, 106}, {294, 112, 394, 212}, {294, 218, 394, 318}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << "/" << c.users << " " << c.w << "x" << c.h);
    EXPECT_EQ(Of(CoHostLayoutTable::Lookup(c.layout, c.users, c.w, c.h)), c.expected);
  }
}

using Entry = std::tuple<uint32_t, int, int, int, int, int, int>;  // uid, x, y, w, h, border, kind

// Leaves out the visible flag, so a wrong one would not fail the comparison.
std::vector<Entry> Entries(const std::vector<UserRect>& rects) {
  std::vector<Entry> out;
  for (const UserRect& r : rects) out.emplace_back(r.uid, r.x, r.y, r.w, r.h, r.border, r.kind);
  return out;
}

UserRect Given(uint32_t uid, int x, int y, int w, int h, bool visible = true) {
  UserRect r;
  r.uid = uid, r.x = x, r.y = y, r.w = w, r.h = h, r.visible = visible ? 1 : 0;
  r.kind = 9;  // whatever a caller put there is replaced
  return r;
}

// The table-driven rows stop at `local`; the defaults leave guidance off and both rectangle lists
// empty.
UserRectLayoutInput In(int layout, int users, int w, int h, std::vector<uint32_t> order, uint32_t local,
                       bool guidance = false, std::vector<UserRect> guidanceRects = {},
                       std::vector<UserRect> customRects = {}) {
  UserRectLayoutInput in;
  in.layout = layout, in.layoutUsers = users, in.width = w, in.height = h;
  in.displayOrder = std::move(order), in.localUid = local, in.guidance = guidance;
  in.guidanceRects = std::move(guidanceRects), in.customRects = std::move(customRects);
  return in;
}

// In the expected entries kind 2 goes with the local user, 3 with another member and 0 with an
// entry that has no picture to show. The order of the entries is checked too. When the local
// picture fills the frame alone, its uid is 0 rather than the local uid.
TEST(UserRectLayoutTest, RelayoutPlacesUsersAsTheLayoutsSay) {
  struct Case {
    const char* name;
    UserRectLayoutInput in;
    std::vector<Entry> expected;
  };
  // Layout tiles keep the table's y, with edges turned into sizes: {383, 252, 518, 492} becomes
  // 383, 252, 135, 240. Custom and guidance rectangles have y flipped to height - y - h: 960 - 200
  // - 300 = 460 for uid 7, and 960 - 20 - 200 = 740 for uid 22. An empty one at 0 therefore lands
  // on 960. Only the column's small tiles carry a border of 1.
  const std::vector<Case> cases = {
      {"column, three members",
       In(COHOST_LAYOUT_PIP, 4, 540, 960, {11, 22, 33}, 11),
       {{11, 0, 0, 540, 960, 0, 2},
        {22, 383, 6, 135, 240, 1, 3},
        {33, 383, 252, 135, 240, 1, 3},
        {0, 383, 498, 135, 240, 1, 0}}},
      {"column, two members, portrait: A and B change places",
       In(COHOST_LAYOUT_PIP, 4, 540, 960, {11, 22}, 11),
       {{11, 0, 0, 540, 960, 0, 2},
        {22, 383, 252, 135, 240, 1, 3},
        {0, 383, 6, 135, 240, 1, 0},
        {0, 383, 498, 135, 240, 1, 0}}},
      {"split, portrait, swapped",
       In(COHOST_LAYOUT_SPLIT, 2, 540, 960, {11, 22}, 11),
       {{22, 270, 376, 270, 480, 0, 3}, {11, 0, 376, 270, 480, 0, 2}}},
      {"split_v_2, landscape, swapped",
       In(COHOST_LAYOUT_SPLIT_V2, 2, 640, 480, {11, 22}, 11),
       {{22, 320, 0, 320, 480, 0, 3}, {11, 0, 0, 320, 480, 0, 2}}},
      {"grid of four",
       In(COHOST_LAYOUT_SPLIT, 4, 540, 960, {11, 22, 33}, 11),
       {{11, 0, 480, 270, 480, 0, 2},
        {22, 270, 480, 270, 480, 0, 3},
        {33, 0, 0, 270, 480, 0, 3},
        {0, 270, 0, 270, 480, 0, 0}}},
      {"full", In(COHOST_LAYOUT_FULL, 4, 540, 960, {11, 22}, 11), {{0, 0, 0, 540, 960, 0, 2}}},
      {"one member", In(COHOST_LAYOUT_PIP, 4, 540, 960, {11}, 11), {{0, 0, 0, 540, 960, 0, 2}}},
      {"custom rectangles keep their uids, y from the top",
       In(COHOST_LAYOUT_CUSTOM, 0, 540, 960, {5, 7}, 5, false, {},
          {Given(5, 0, 0, 270, 100), Given(7, 270, 200, 270, 300)}),
       {{5, 0, 860, 270, 100, 0, 2}, {7, 270, 460, 270, 300, 0, 3}}},
      {"guidance wins; unreported entries stay dark",
       In(COHOST_LAYOUT_PIP, 4, 540, 960, {11, 22, 33, 44}, 11, true,
          {Given(0, 0, 0, 540, 960), Given(0, 10, 20, 100, 200), Given(0, 0, 0, 0, 0, false),
           Given(0, 0, 0, 0, 0, false)}),
       {{11, 0, 0, 540, 960, 0, 2}, {22, 10, 740, 100, 200, 0, 3}, {33, 0, 960, 0, 0, 0, 0}, {44, 0, 960, 0, 0, 0, 0}}},
      {"guidance with the full layout: local alone",
       In(COHOST_LAYOUT_FULL, 4, 540, 960, {11, 22}, 11, true, {Given(0, 0, 0, 10, 10)}),
       {{0, 0, 0, 540, 960, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Entries(LayoutUserRects(c.in)), c.expected);
  }
}

// Clipping works in place and answers whether anything is left to draw; the rectangle's values are
// checked just when it is true.
TEST(UserRectLayoutTest, ClipKeepsEveryRectangleInsideTheFrame) {
  struct Case {
    UserRect in;
    bool drawn;
    int x = 0, y = 0, w = 0, h = 0;
  };
  // In the second row 20 columns are cut on the left (100 - 20 = 80) and the height ends at the
  // frame (960 - 900 = 60). The row with 2147483000 twice has a right edge beyond a 32-bit int, so
  // adding x and w as int would overflow. The last row ends at -100 + 50 = -50, wholly outside.
  const std::vector<Case> cases = {
      {Given(1, 10, 10, 100, 100), true, 10, 10, 100, 100},
      {Given(1, -20, 900, 100, 100), true, 0, 900, 80, 60},
      {Given(1, 600, 0, 100, 100), false},  // right of the frame: w would be negative
      {Given(1, 0, 0, -50, -50), false},    // negative sizes never draw
      {Given(1, 100, 100, 1080, 1920), true, 100, 100, 440, 860},
      {Given(1, 2147483000, 0, 2147483000, 10), false},
      {Given(1, 0, -100, 540, 50), false},
  };
  for (const Case& c : cases) {
    // A copy, because the clip changes its argument while the failure message needs the values
    // given.
    UserRect r = c.in;
    ASSERT_EQ(ClipUserRect(&r, 540, 960), c.drawn) << c.in.x << "," << c.in.y;
    if (c.drawn) {
      EXPECT_EQ(std::make_tuple(r.x, r.y, r.w, r.h), std::make_tuple(c.x, c.y, c.w, c.h));
    }
  }
  // A frame without width leaves nothing to draw, even for a rectangle that starts at its origin.
  UserRect r = Given(1, 0, 0, 10, 10);
  EXPECT_FALSE(ClipUserRect(&r, 0, 960));
}

}  // namespace
