// One play source: a picture or a Flash movie laid over the assistant's picture, moving in one of
// four directions and wrapping around the frame's edges. The capture library draws its pixels; this
// class decides where, how large and whether.
// Threads: created, configured and destroyed on the control thread, drawn on the frame thread; the
// owning PlaySourceList serialises both under its lock. The drawing call into the capture object
// runs under the source's own lock.
#pragma once

#include <cstdint>

#include "capture/capture.h"
#include "core/CLock.h"
#include "protocol/QueueMessages.h"

class CPlayDataBase {
 public:
  CPlayDataBase(const FlashOperationRecord& record, int32_t fps, int32_t sourceKind);
  // Releases the capture object if it is still held.
  virtual ~CPlayDataBase();
  CPlayDataBase(const CPlayDataBase&) = delete;
  CPlayDataBase& operator=(const CPlayDataBase&) = delete;

  // Draws onto a 24-bit bottom-up frame of frame_w x frame_h; the base draws nothing.
  virtual bool GetVideoData(uint8_t* frame);
  // Steps 1 to 3 of a list draw: frame rate, frame size and position rescale.
  virtual void Rescale(int32_t width, int32_t height, int32_t fps);
  // Moves by one frame's step and computes the rectangles; true when part of it lies in the frame.
  bool Place();
  // Draws with the stored rectangles; true when the capture library drew.
  bool DrawToFrame(uint8_t* frame);
  // Stop and Close of the capture object (kept, so it can be released later).
  void Stop();
  // Stop, then delete the capture object and forget it: safe to call more than once.
  void Release();

  int32_t SourceWidth();
  int32_t SourceHeight();

  int32_t fps = 0;
  int32_t play_count = 0;
  char key[125] = {};
  char url[256] = {};
  wchar_t path[256] = {};
  int32_t file_type = 0;
  int32_t move_rect[4] = {};
  float x = 0;
  float y = 0;
  int32_t dst_x = 0, dst_y = 0, dst_w = 0, dst_h = 0;
  int32_t src_x = 0, src_y = 0, src_w = 0, src_h = 0;
  int32_t move_step = 0;
  int32_t move_direction = 0;
  int32_t view_to_other = 0;
  cap::Capture* capture = nullptr;
  assist::CLock lock;
  int32_t source_kind = 0;
  int32_t frame_w = 0;
  int32_t frame_h = 0;

 private:
  bool RectanglesValid();
};
