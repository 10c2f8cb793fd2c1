// The value ranges of the web page's camera and publishing requests. The REST routes refuse a body
// outside them, and the control thread refuses a queue record outside them again: any program of the
// same user can write to the queue, and the publisher and the camera size their buffers from these
// values. Any thread; no state.
#pragma once

#include "protocol/QueueMessages.h"

// ERROR "invalid: %s is %d ,but scope:[%d,%d]" when value lies outside low..high.
bool CheckRange(const char* label, int value, int low, int high);

// Width and height 120 to 3000, frame rate 5 to 45 ("cfg.*"); the first failure is logged.
bool CheckCameraRequest(const CameraOpenRecord& record);
// Width and height 120 to 3000, frame rate 10 to 45, 3D switch 0 or 1, video bitrate 200 to 3000 and
// audio bitrate 24 to 128 kbit/s ("stream_cfg.*"); the first failure is logged.
bool CheckPushStreamRequest(const PushStreamRecord& record);

// The key-frame interval the publisher is given: at least one picture (a smaller one is no interval);
// a long one is the page's choice and is passed on as it is.
constexpr int kMinGop = 1;
// The watermark's position is held to -3000..3000 (the largest picture side either way): farther
// out nothing of it shows anyway, and the positions of its lines, a few pixels off the logo's, stay
// within int.
constexpr int kMaxLogoOffset = 3000;
