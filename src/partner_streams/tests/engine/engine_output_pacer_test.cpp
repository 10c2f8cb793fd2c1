// The output pacer, fed with made-up times: a source whose pictures arrive with jitter right where
// the output would read them, at the output's rate and at rates a little off it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/COutputPacer.h"

namespace {

constexpr int64_t kInterval30 = 1000000 / 30;

struct SourceRun {
  const char* name;
  int64_t periodUs;  // the source's picture period
  int64_t jitterUs;  // each picture is ready up to this much before or after its slot
  int64_t passUs;    // how long a pass runs
  int latePass;      // this pass takes two and a half intervals (-1: none)
};

// The index of the source picture read by each pass: the newest one ready at the pass's start.
std::vector<int64_t> Simulate(const SourceRun& run, int passes) {
  std::vector<int64_t> ready;  // picture k is ready at ready[k]
  uint32_t seed = 12345;
  const auto jitter = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int64_t>(seed >> 8) % (2 * run.jitterUs + 1) - run.jitterUs;
  };
  const int64_t horizon = static_cast<int64_t>(passes + 4) * kInterval30 * 2;
  for (int64_t k = 0; k * run.periodUs < horizon; ++k) ready.push_back(k * run.periodUs + jitter());
  const auto newest = [&](int64_t t) {
    int64_t found = -1;
    for (size_t k = 0; k < ready.size() && ready[k] - run.jitterUs <= t; ++k)
      if (ready[k] <= t) found = static_cast<int64_t>(k);
    return found;
  };

  std::vector<int64_t> read;
  int64_t start = 1;  // the output starts right when the first picture arrives: the worst phase
  for (int n = 0; n < passes; ++n) {
    read.push_back(newest(start));
    const int64_t now = start + (n == run.latePass ? kInterval30 * 5 / 2 : run.passUs);
    const int64_t picture = newest(now);
    start = COutputPacer::Next(start, now, kInterval30, picture < 0 ? COutputPacer::kNoPicture : ready[picture]);
  }
  return read;
}

// Between passes from and to, each pass reads the picture after the previous pass's one.
void ExpectEachPictureOnce(const std::vector<int64_t>& read, size_t from, size_t to, const char* name) {
  int repeats = 0, skips = 0;
  for (size_t n = from + 1; n < to; ++n) {
    if (read[n] == read[n - 1]) ++repeats;
    if (read[n] > read[n - 1] + 1) ++skips;
  }
  EXPECT_EQ(repeats, 0) << name;
  EXPECT_EQ(skips, 0) << name;
}

TEST(OutputPacerTest, IntervalsInMicroseconds) {
  EXPECT_EQ(COutputPacer::IntervalUs(30, 66000), 33333);
  EXPECT_EQ(COutputPacer::IntervalUs(15, 66000), 66666);
  EXPECT_EQ(COutputPacer::IntervalUs(0, 66000), 66000);
  EXPECT_EQ(COutputPacer::IntervalUs(-5, 66000), 66000);
}

TEST(OutputPacerTest, WithoutAPictureKeepsTheIntervalAndForgetsLateness) {
  // On time: one interval after the pass began.
  EXPECT_EQ(COutputPacer::Next(1000, 11000, kInterval30, COutputPacer::kNoPicture), 1000 + kInterval30);
  // Late: at once, the lateness is not made up.
  EXPECT_EQ(COutputPacer::Next(1000, 90000, kInterval30, COutputPacer::kNoPicture), 90000);
  // A picture older than a few intervals says nothing of the source's phase.
  EXPECT_EQ(COutputPacer::Next(1000000, 1010000, kInterval30, 1000000 - 10 * kInterval30), 1000000 + kInterval30);
}

TEST(OutputPacerTest, MovesThePhaseBySixteenthsTowardsHalfway) {
  const int64_t step = kInterval30 / 16, half = kInterval30 / 2;
  const int64_t start = 1000000, nominal = start + kInterval30;
  struct Case {
    int64_t phase;         // how long after a picture's slot the next pass would start
    int64_t expectedMove;  // of the next start from one interval after this one
  };
  const Case cases[] = {
      {1000, step},                 // just after a picture: later, by one step only
      {half - 500, 500},            // close to halfway: the rest of the way at once
      {half, 0},                    // halfway already
      {half + 500, -500},           // the same from the other side
      {kInterval30 - 1000, -step},  // just before the next picture: earlier, by one step only
  };
  for (const Case& c : cases) {
    const int64_t picture = start - c.phase;  // the slot one interval before the nominal start's
    EXPECT_EQ(COutputPacer::Next(start, start + 5000, kInterval30, picture) - nominal, c.expectedMove)
        << "phase " << c.phase;
  }
}

TEST(OutputPacerTest, ReadsEverySourcePictureOnceOnceSettled) {
  const SourceRun runs[] = {
      {"same rate", kInterval30, 3000, 12000, -1},
      {"source a little fast", kInterval30 - 40, 3000, 12000, -1},
      {"source a little slow", kInterval30 + 40, 3000, 12000, -1},
      {"long passes", kInterval30, 3000, 30000, -1},
      {"one late pass", kInterval30, 3000, 12000, 300},
  };
  for (const SourceRun& run : runs) {
    const std::vector<int64_t> read = Simulate(run, 600);
    if (run.latePass < 0) {
      ExpectEachPictureOnce(read, 40, read.size(), run.name);
    } else {
      ExpectEachPictureOnce(read, 40, static_cast<size_t>(run.latePass), run.name);
      ExpectEachPictureOnce(read, static_cast<size_t>(run.latePass) + 40, read.size(), run.name);
    }
  }
}

}  // namespace
