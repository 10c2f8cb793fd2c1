// A movie's frames as the host draws them: the stage colour (none when it is the clear colour),
// then, in depth order, each shape of the frame's display list that is filled with a lossless
// bitmap, drawn as its bounding rectangle filled with that bitmap, through the placement's matrix
// and colour transform. Each frame's placements, moves and removals change the list the frame
// before left. Vector outlines, gradients, solid fills, sprites, masks and actions are beyond the
// host. Threads: one at a time (the host's lock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SwfFile.h"

class SwfFrames {
 public:
  SwfFrames(const SwfMovieInfo& info, SwfBody body);
  ~SwfFrames();
  SwfFrames(const SwfFrames&) = delete;
  SwfFrames& operator=(const SwfFrames&) = delete;

  // Frame n (0-based; past the last frame the last one) as width x height pixels, 32-bit BGRA with
  // straight alpha, rows top-down. Moving on from the frame drawn before applies only the frames
  // between; going back replays the list from the first frame.
  void Draw(int frame, std::vector<uint8_t>* pixels);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
