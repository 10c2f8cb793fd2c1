// The engine's view of its own output picture, handed to the snapshot writer. The engine object
// derives from it first; the three slots keep their order.
//
// Threads: any thread; the output frame channel's mutex keeps each read whole.
#pragma once

class IVideoDataGetter {
 public:
  // The engine keeps no ready state: false.
  virtual bool IsVideoReady() = 0;
  // Reads the newest output picture into `buffer` at *width x *height, 24 bits, bottom-up rows at
  // the padded stride; the caller's buffer holds stride x height bytes. *sizeOut becomes
  // width x height x 3. Does nothing without an output channel.
  virtual void GetVideoData(void* buffer, unsigned* sizeOut, unsigned* width, unsigned* height) = 0;
  // GetVideoData with width and height both 0.
  virtual void GetVideoDataAnySize(void* buffer, unsigned* sizeOut) = 0;

 protected:
  ~IVideoDataGetter() = default;
};
