// The text layer's movement inside its rectangle, seen through the object's bounds while it plays:
// each direction, with and without wrapping around, where a pass ends, and what does not move.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CFlairtext.h"
#include "FlairtextTestSupport.h"

namespace {

struct Owner : CFlairtextEventHandler {
  std::atomic<int> played{0};
  void OnPlayedOnce() override { ++played; }
};

constexpr RECT kArea{100, 100, 260, 200};

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct Row {
  const char* name;
  int direction;
  int speed;  // pixels a second
  bool cyclic;
  POINT start;
};

// One object and what it showed: its bounds, each different one once, and the passes they make.
struct Watched {
  Row row;
  std::unique_ptr<SubtitleInfo> text;
  Owner owner;
  CFlairtext object;
  std::vector<RECT> seen;
  std::vector<std::vector<RECT>> passes;  // a new pass begins where the text goes back

  // How far along its direction the text has come.
  long Progress(const RECT& r) const {
    switch (row.direction) {
      case 1:
        return r.left + r.right;
      case 2:
        return -(r.left + r.right);
      case 3:
        return r.top + r.bottom;
      default:
        return -(r.top + r.bottom);
    }
  }
  // The bounds touch the side the text enters by, or the one it leaves by: the side the opposite
  // direction enters by.
  bool AtSide(const RECT& r, bool entry) const {
    const int d = entry ? row.direction : row.direction % 2 ? row.direction + 1 : row.direction - 1;
    return d == 1   ? r.left == kArea.left
           : d == 2 ? r.right == kArea.right
           : d == 3 ? r.top == kArea.top
                    : r.bottom == kArea.bottom;
  }
  bool AtEntry(const RECT& r) const { return AtSide(r, true); }
  bool AtExit(const RECT& r) const { return AtSide(r, false); }
  // The text's extent across the edge it enters by.
  long Extent(const RECT& r) const { return row.direction <= 2 ? r.right - r.left : r.bottom - r.top; }
  void Look() {
    RECT r;
    if (!object.GetBounds(1.0f, &r) || Empty(r) || (!seen.empty() && Same(r, seen.back()))) return;
    if (passes.empty() || Progress(r) < Progress(passes.back().back())) passes.emplace_back();
    passes.back().push_back(r);
    seen.push_back(r);
  }
};

std::unique_ptr<Watched> Play(const Row& row, int playTimes) {
  auto w = std::make_unique<Watched>();
  w->row = row;
  w->text = flairtest::Text(L"MOVE", kArea, 0xFFFFFF, 20);
  w->text->moving_info.start_pos = row.start;
  w->text->moving_info.direction = row.direction;
  w->text->moving_info.speed_in_pixels_per_sec = row.speed;
  w->text->moving_info.is_cyclically_moving = row.cyclic;
  w->object.SetEventHandler(&w->owner);
  FlairtextItem item;
  item.subtitle = w->text.get();
  item.playTimes = playTimes;
  EXPECT_TRUE(w->object.Start(item, true));
  w->object.Signal();
  return w;
}

std::string Describe(const Watched& w) {
  std::string text;
  for (const auto& pass : w.passes) {
    text += "[";
    for (const RECT& r : pass)
      text += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
              std::to_string(r.bottom);
    text += " ]";
  }
  return text;
}

// Each direction enters its rectangle from one side and leaves by the other. Without wrapping, a pass
// ends once the text has left the rectangle whole, and the object reports after its plays; wrapping,
// the text enters again from the first side and no pass ends. Starts beyond the entry side are
// brought to it. Direction 0 or 5, or no speed, stands still.
TEST(FlairtextMovementTest, EachDirectionEntersLeavesAndWrapsAsSet) {
  // 150 pixels a second is 4 pixels a step; the text is some 60 x 28 pixels.
  const std::vector<Row> moving = {
      {"right", 1, 150, false, {-1000, kArea.top}},          {"left", 2, 150, false, {5000, kArea.top}},
      {"down", 3, 150, false, {kArea.left, -1000}},          {"up", 4, 150, false, {kArea.left, 5000}},
      {"right, wrapping", 1, 150, true, {-1000, kArea.top}}, {"left, wrapping", 2, 150, true, {5000, kArea.top}},
      {"down, wrapping", 3, 150, true, {kArea.left, -1000}}, {"up, wrapping", 4, 150, true, {kArea.left, 5000}},
  };
  const POINT inside{kArea.left + 10, kArea.top + 10};
  const std::vector<Row> still = {
      {"direction 0", 0, 150, false, inside}, {"direction 5", 5, 150, true, inside}, {"no speed", 2, 0, true, inside}};
  std::vector<std::unique_ptr<Watched>> objects;
  // Without wrapping two passes make a play; wrapping, the first pass would end the play.
  for (const Row& row : moving) objects.push_back(Play(row, row.cyclic ? 1 : 2));
  for (const Row& row : still) objects.push_back(Play(row, 1));

  auto done = [](const Watched& w) {
    if (w.row.cyclic) return w.passes.size() >= 2 || w.owner.played > 0;
    return w.owner.played > 0;
  };
  ASSERT_TRUE(flairtest::WaitFor([&] {
    bool all = true;
    for (auto& w : objects) {
      if (w->row.speed == 0 || w->row.direction == 0 || w->row.direction == 5) {
        w->Look();
        continue;
      }
      if (!done(*w)) w->Look();
      all = all && done(*w);
    }
    return all;
  })) << "a moving text never ended its play or wrapped";

  for (auto& w : objects) {
    SCOPED_TRACE(w->row.name);
    const Watched& o = *w;
    if (o.row.speed == 0 || o.row.direction == 0 || o.row.direction == 5) {
      ASSERT_EQ(o.seen.size(), 1u) << Describe(o);
      EXPECT_EQ(o.seen[0].left, inside.x);
      EXPECT_EQ(o.seen[0].top, inside.y);
      EXPECT_EQ(o.owner.played, 0);
      continue;
    }
    ASSERT_EQ(o.passes.size(), 2u) << Describe(o);
    long whole = 0;
    for (const RECT& r : o.seen) whole = std::max(whole, o.Extent(r));
    // A wrapping text is watched until it enters again: its second pass has only begun.
    for (size_t i = 0; i < o.passes.size(); ++i) {
      EXPECT_TRUE(o.AtEntry(o.passes[i].front())) << "enters elsewhere: " << Describe(o);
      EXPECT_LT(o.Extent(o.passes[i].front()), whole) << "shows whole at once: " << Describe(o);
      if (!o.row.cyclic || i == 0) {
        EXPECT_TRUE(o.AtExit(o.passes[i].back())) << "leaves elsewhere: " << Describe(o);
      }
    }
    if (o.row.cyclic) {
      EXPECT_EQ(o.owner.played, 0) << "a wrapping text ended a pass";
    } else {
      EXPECT_EQ(o.owner.played, 1);
      RECT r;
      ASSERT_TRUE(w->object.GetBounds(1.0f, &r));
      EXPECT_TRUE(Empty(r)) << "the pass ended while the text still showed: " << r.left << "," << r.top << "-"
                            << r.right << "," << r.bottom;
    }
  }
  for (auto& w : objects) w->object.Stop();
}

}  // namespace
