// When the output thread starts its next pass. Times are microseconds of one steady clock.
//
// A pass every interval, where a late pass is followed at once and its lateness forgotten. Beside
// that, the passes are kept halfway between the main source's pictures: a pass that reads the
// source just before or just after a new picture arrives delivers one picture twice and skips the
// next when the two clocks jitter. The phase moves by at most interval / 16 per pass, so a single
// late picture hardly moves it, yet a drift between the two clocks is followed.
//
// Pure logic, no clock or state of its own.
#pragma once

#include <cstdint>

class COutputPacer {
 public:
  static constexpr int64_t kNoPicture = -1;

  // The interval of a frame rate in microseconds; fps of 0 or less gives defaultUs.
  static int64_t IntervalUs(int fps, int64_t defaultUs);

  // passStart: when the pass that just ended began; now: its end; picture: when the newest
  // source picture became ready (kNoPicture while there is none). Returns the start of the next
  // pass (now or later).
  static int64_t Next(int64_t passStart, int64_t now, int64_t intervalUs, int64_t picture);
};
