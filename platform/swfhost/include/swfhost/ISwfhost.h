// The Flash-movie host. No Flash player exists on this platform: the host reads the movie's header
// (stage size, frame rate, frame count, background colour), runs the movie's timeline on its own
// clock and hands out the frame the timeline stands on, of the stage size: the background colour
// (none for the clear colour of SwfHeader.h) under the lossless bitmaps that frame's display list
// places, moved, scaled and tinted as the placements say. Timing, events and bitmap placements are
// real; the movie's vector drawing, sprites and actions are not.
//
// Threads: Play, Restart, Pause, Stop and SetEventHandler from any thread; the queries and the
// render calls from any thread (RenderToTexture calls the sink on the calling thread, with the host's
// lock held: the sink must not call back into the host).
// Events arrive on the host's own timer thread, never while the host's lock is held, so an event
// may call back into the host. DeleteSwfhost must not run on the host's own thread (inside an
// event): it joins that thread. When DeleteSwfhost returns no event is running and none will follow.
#pragma once

#include <cstdint>

#include "win32/base.h"

#define SWFHOST_API __attribute__((visibility("default")))

// What kind of file an event is about; the host plays Flash movies only.
enum ENUM_FILE_TYPE { FILE_TYPE_UNKNOWN = 0, FILE_TYPE_SWF = 1 };

// Event sink; every callback does nothing by default.
class SWFHOST_API CSwfhostEventHandler {
 public:
  CSwfhostEventHandler();
  // The movie began playing (Play).
  virtual void OnStart(ENUM_FILE_TYPE type);
  // The movie has played to its end once.
  virtual void OnPlayedOnce(ENUM_FILE_TYPE type) {}
  // The movie has played every requested pass and stopped.
  virtual void OnFinish(ENUM_FILE_TYPE type);
  virtual ~CSwfhostEventHandler();
};

// Where RenderToTexture puts the current frame: the caller's own way onto the GPU (a pixel buffer of
// the GL object library in the subtitles), so that the host itself needs no GL.
class ISwfPixelSink {
 public:
  // Puts width x height pixels (32-bit BGRA, straight alpha, rows top-down, no padding) into texture.
  virtual bool Upload(unsigned texture, const uint8_t* pixels, int width, int height) = 0;

 protected:
  ~ISwfPixelSink() = default;
};

class ISwfhost {
 public:
  virtual void SetEventHandler(CSwfhostEventHandler* handler) = 0;
  // Loads path and plays it from its first frame. playCount: 0 plays without end, reporting each
  // end with OnPlayedOnce; n > 0 plays n passes, then OnFinish and the movie stops. reserved is not
  // read. false (and the previous movie keeps playing) for a missing or malformed file.
  virtual bool Play(const wchar_t* path, int playCount, int reserved) = 0;
  // Plays the loaded movie again from its first frame (also after a pause or its finish).
  virtual void Restart() = 0;
  // Holds the timeline where it is.
  virtual void Pause() = 0;
  // Ends playing; the movie stays loaded, so the host can be reused by Play.
  virtual void Stop() = 0;
  // A movie is loaded.
  virtual bool IsReady() = 0;
  // A pass is in progress (the timeline advances).
  virtual bool IsBusy() = 0;
  virtual bool IsPlaying() = 0;
  // The frame the timeline stands on (0-based); -1 without a movie.
  virtual int GetCurrentFrame() = 0;
  // The stage size in pixels; false without a movie.
  virtual bool GetFrameSize(int* width, int* height) = 0;
  // Hands the current frame to sink for texture and reports its size; false without a movie, texture
  // or sink, or when the sink refuses it.
  virtual bool RenderToTexture(unsigned texture, int* width, int* height, ISwfPixelSink* sink) = 0;
  // Draws the current frame into a 24-bit bottom-up frame of width x height at position, clipped
  // to clip (both in stage units, multiplied by scale). A transparent frame leaves it unchanged.
  virtual void RenderToBuffer(uint8_t* frame, int width, int height, const RECT* clip, const POINT* position,
                              float scale) = 0;
  virtual ~ISwfhost() = default;
};

extern "C" {
SWFHOST_API ISwfhost* CreateSwfhost();
SWFHOST_API void DeleteSwfhost(ISwfhost* host);
}
