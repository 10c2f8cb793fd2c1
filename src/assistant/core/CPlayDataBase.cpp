/*
 * Positions one overlay and has the capture object draw it. The constructor copies the record into
 * fixed, zero-filled arrays, leaving capture null until one is assigned. For each draw, Rescale
 * must have set the frame size before Place moves the source and computes the clipped rectangles,
 * which DrawToFrame then checks and passes on. Positions are floats in frame pixels, so steps
 * smaller than a pixel add up between draws.
 */
#include "core/CPlayDataBase.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

CPlayDataBase::CPlayDataBase(const FlashOperationRecord& record, int32_t fpsIn, int32_t sourceKind)
    : fps(fpsIn),
      play_count(record.play_count),
      file_type(record.file_type),
      x(static_cast<float>(record.start_x)),
      move_step(record.move_step),
      move_direction(record.move_direction),
      view_to_other(record.view_to_other),
      source_kind(sourceKind) {
  // A longer key is cut here; the list's map keeps the whole text.
  std::memcpy(key, record.key, strnlen(record.key, sizeof(key) - 1));
  std::memcpy(url, record.url, strnlen(record.url, sizeof(url) - 1));
  // The record's path area holds at most 127 UTF-16 units and a terminator.
  constexpr size_t units = sizeof(record.local_path) / sizeof(record.local_path[0]);
  size_t n = 0;
  for (size_t i = 0; i + 1 < units && record.local_path[i]; ++i) {
    const uint32_t unit = record.local_path[i];
    // The last unit is reserved for the terminator, so it is not taken as the second half of a
    // pair.
    const uint32_t next = i + 2 < units ? record.local_path[i + 1] : 0;
    // Joins a UTF-16 surrogate pair into one character: D83D DE00 becomes 1F600. A half without
    // its partner is copied as it stands.
    if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      path[n++] = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
    } else {
      path[n++] = static_cast<wchar_t>(unit);
    }
  }
  std::memcpy(move_rect, record.move_rect, sizeof(move_rect));
}

CPlayDataBase::~CPlayDataBase() { Release(); }

bool CPlayDataBase::GetVideoData(uint8_t*) { return true; }

void CPlayDataBase::Rescale(int32_t width, int32_t height, int32_t newFps) {
  if (newFps > 0) fps = newFps;
  // The first call only adopts the size; there is no earlier frame to scale the position from.
  if (frame_w == 0 || frame_h == 0) {
    frame_w = width;
    frame_h = height;
  }
  if (frame_w != width || frame_h != height) {
    // Keeps the relative place: x = 100 in a frame 540 wide becomes 200 in one 1080 wide.
    x = x * (static_cast<float>(width) / static_cast<float>(frame_w));
    y = y * (static_cast<float>(height) / static_cast<float>(frame_h));
    frame_w = width;
    frame_h = height;
  }
}

int32_t CPlayDataBase::SourceWidth() { return capture ? capture->GetWidth() : 0; }
int32_t CPlayDataBase::SourceHeight() { return capture ? capture->GetHeight() : 0; }

bool CPlayDataBase::Place() {
  if (move_step < 1) move_step = 0;
  // Source sizes are meant for a frame 960 wide in landscape, or 540 otherwise. At 1920x1080 k is
  // 2, so a source 200 wide is drawn 400 wide.
  const float R = frame_h < frame_w ? 960.0f : 540.0f;
  const float k = static_cast<float>(frame_w) / R;
  const int32_t sourceW = SourceWidth(), sourceH = SourceHeight();
  const int32_t w = static_cast<int32_t>(sourceW * k), h = static_cast<int32_t>(sourceH * k);
  if (move_step >= 1 && fps > 0) {
    // The step is in frame pixels per second and is not scaled by k: 60 at 30 frames a second
    // moves 2 pixels a draw.
    const float d = static_cast<float>(move_step) / static_cast<float>(fps);
    switch (move_direction) {
      case 0:
        x += d;
        // Wraps only once the source has left the frame entirely, and re-enters just outside the
        // opposite edge, so it slides in rather than jumping into view.
        if (x > frame_w) x = static_cast<float>(-w);
        break;
      case 1:
        x -= d;
        if (x <= -w) x = static_cast<float>(frame_w);
        break;
      case 2:
        y -= d;
        if (y < -h) y = static_cast<float>(frame_h);
        break;
      case 3:
        y += d;
        if (y > frame_h) y = static_cast<float>(-h);
        break;
      default:
        break;
    }
  }
  // A source that merely touches an edge still counts as inside. On false the rectangles keep
  // their earlier values.
  if (!(w + x >= 0 && x <= frame_w && h + y >= 0 && y <= frame_h)) return false;

  dst_x = static_cast<int32_t>(x), dst_y = static_cast<int32_t>(y), dst_w = w, dst_h = h;
  src_x = 0, src_y = 0, src_w = sourceW, src_h = sourceH;
  if (x < 0) {
    // Cuts the hidden part from both rectangles: with x = -50, k = 2 and a source 200 wide, dst_w
    // is 350, src_x 25 and src_w 175.
    dst_x = 0;
    dst_w = static_cast<int32_t>(w + x);
    src_x = static_cast<int32_t>(-x / k);
    src_w = sourceW - src_x;
  } else if (x > frame_w - w) {
    dst_w = static_cast<int32_t>(frame_w - x);
    src_w = static_cast<int32_t>(dst_w / k);
  }
  // A picture's rows are kept top-first by the capture object, a Flash movie's bottom-first, so the
  // kept part of a picture is taken from the other end.
  if (y < 0) {
    dst_y = 0;
    dst_h = static_cast<int32_t>(h + y);
    src_y = static_cast<int32_t>(-y / k);
    src_h = sourceH - src_y;
    if (source_kind == 3) src_y = 0;
  } else if (y > frame_h - h) {
    // With y = 1000, a frame height of 1080, k = 2 and a source 100 high, dst_h is 80 and src_h
    // 40; src_y is then 0, or 60 for a picture.
    dst_h = static_cast<int32_t>(frame_h - y);
    src_h = static_cast<int32_t>(dst_h / k);
    src_y = 0;
    if (source_kind == 3) src_y = sourceH - src_h;
  }
  return RectanglesValid();
}

bool CPlayDataBase::RectanglesValid() {
  return src_x >= 0 && src_y >= 0 && dst_x >= 0 && dst_y >= 0 && src_x + src_w <= SourceWidth() &&
         src_y + src_h <= SourceHeight();
}

bool CPlayDataBase::DrawToFrame(uint8_t* frame) {
  // Checked again here because a caller may ignore the result of Place, and the source size is
  // read anew from the capture object.
  if (!capture || !RectanglesValid()) return false;
  uint8_t* planes[4] = {frame, nullptr, nullptr, nullptr};
  // Rows of the 24-bit frame are padded to 4 bytes: 541 pixels take 1623 bytes, so the line size
  // is 1624.
  int lineSizes[4] = {((frame_w * 24 + 31) / 32) * 4, 0, 0, 0};
  lock.Lock();
  const int64_t result = capture->ReadFrame(planes, lineSizes, AV_PIX_FMT_BGR24, frame_w, frame_h, dst_x, dst_y, dst_w,
                                            dst_h, src_x, src_y, src_w, src_h, source_kind);
  lock.Unlock();
  return result >= 0;
}

void CPlayDataBase::Stop() {
  if (!capture) return;
  capture->Stop();
  capture->Close();
}

void CPlayDataBase::Release() {
  if (!capture) return;
  Stop();
  cap::delete_capture(capture);
  // The null makes a second call do nothing, which matters because a derived destructor may call
  // Release before the base destructor does.
  capture = nullptr;
}
