#include "engine/COutputPacer.h"

#include <algorithm>

int64_t COutputPacer::IntervalUs(int fps, int64_t defaultUs) { return fps > 0 ? 1000000 / fps : defaultUs; }

int64_t COutputPacer::Next(int64_t passStart, int64_t now, int64_t intervalUs, int64_t picture) {
  int64_t next = passStart + intervalUs;
  // A picture older than a few intervals tells nothing of the source's phase any more (the source
  // stopped, or runs far slower than the output).
  if (picture != kNoPicture && intervalUs > 0 && picture <= now && now - picture < 4 * intervalUs) {
    // Where the next pass falls between two pictures, from -interval/2 (just after one) to
    // +interval/2; zero is halfway.
    const int64_t halfway = picture + intervalUs / 2;
    int64_t offset = (next - halfway) % intervalUs;
    if (offset < 0) offset += intervalUs;
    if (offset > intervalUs / 2) offset -= intervalUs;
    const int64_t step = intervalUs / 16;
    next -= std::clamp(offset, -step, step);
  }
  return std::max(next, now);
}
