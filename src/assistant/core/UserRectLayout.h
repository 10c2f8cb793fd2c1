// The relayout of the assistant's per-user rectangles, and their clipping to the frame. The stream
// manager calls LayoutUserRects under its own lock; both functions keep no state (any thread).
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/QueueMessages.h"

struct UserRectLayoutInput {
  int layout = 0;
  int layoutUsers = 0;
  int width = 0;  // output size
  int height = 0;
  std::vector<uint32_t> displayOrder;  // meeting members in display order
  uint32_t localUid = 0;
  bool guidance = false;
  std::vector<UserRect> guidanceRects;  // y counted from the top of the visible picture
  std::vector<UserRect> customRects;    // the custom layout; y counted from the top
};

// The rectangles the frame thread draws: y in buffer rows, uid, kind and border decided here.
std::vector<UserRect> LayoutUserRects(const UserRectLayoutInput& input);

// Cuts the rectangle to 0..width x 0..height; false (draw nothing) when nothing of it is left or the
// frame size is not positive. Negative or overflowing sizes never survive.
bool ClipUserRect(UserRect* rect, int width, int height);
