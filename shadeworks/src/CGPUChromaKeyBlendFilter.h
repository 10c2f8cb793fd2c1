// The chroma-key blend: pixels whose chroma (Cr, Cb) lies near the key colour's show the background
// (inputImageTexture2, stretched over the picture), with a soft edge of width "smoothing" beyond
// "thresholdSensitivity". With "colorMatch" exactly 1, strongly green or magenta pixels are their
// own key. The background is a picture file, or for an animated (".swf") background a texture that
// its player fills.
//
// The buffer operation keys in integers: the chroma distance is compared squared, and its soft
// edge read from a table over the squared distances between the threshold and its end. Its
// background is kept apart from the texture pass's: a picture decoded into main memory, or the
// animated background's texture read back at every buffer operation (so it follows the player).
// Threads: as CGPUBase. Pictures are kept in the base cache for the filter's life and bound again
// by each Init. The buffer side needs a current GL context only for a texture background.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/BgrPicture.h"
#include "src/CGPUBase.h"

class CGPUChromaKeyBlendFilter : public CGPUBase {
 public:
  CGPUChromaKeyBlendFilter();

  void Init() override;

  void SetColor(float r, float g, float b);
  void SetThreshold(float value);
  void SetSmoothing(float value);
  void SetColorMatch(float value);
  // A path whose file name has the extension ".swf" (compared case-sensitively) takes the texture;
  // any other path is loaded as a picture.
  void SetBackground(const std::string& path, unsigned texture);
  void SetBackgroundTexture(unsigned texture);
  // The picture at path becomes the background; one that cannot be loaded is logged and leaves
  // the filter without a background.
  void LoadResources(const std::string& path) override;
  // A picture decoded elsewhere (off this thread) becomes the background, as the file at path would
  // by LoadResources: its texture is made once and kept under path. Null leaves no background.
  void SetBackgroundPicture(const std::string& path, const BgrPicture* picture);
  // Whether the last background given is there to draw (a loaded picture or a texture not 0).
  bool HasBackground() const { return m_hasBackground; }

  // The buffer side's background, chosen as SetBackground chooses: a ".swf" path takes the texture,
  // any other path is decoded (one that cannot be is logged and leaves no background).
  void SetBufferBackground(const std::string& path, unsigned texture);
  // The buffer side's background as a picture decoded elsewhere (null: none).
  void SetBufferBackgroundPicture(std::shared_ptr<const BgrPicture> picture);
  // Whether the buffer side has a background to key with (a decoded picture or a texture not 0).
  bool HasBufferBackground() const;
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;

  static bool IsFlashPath(const std::string& path);

 private:
  void ApplyBackground();

  float m_red = 0.0f;
  float m_green = 0.8f;
  float m_blue = 0.0f;
  float m_threshold = 0.3f;
  float m_smoothing = 0.1f;
  float m_colorMatch = 0.0f;
  enum class Background { kNone, kPicture, kTexture };
  Background m_background = Background::kNone;
  std::string m_backgroundPath;
  unsigned m_backgroundTexture = 0;
  bool m_hasBackground = false;

  // What the buffer operation's integer form was built for, and that form.
  struct KeyForm {
    bool built = false;
    float red = 0, green = 0, blue = 0, threshold = 0, smoothing = 0, colorMatch = 0;
    int64_t keyCr = 0, keyCb = 0;
    int64_t low = 0, high = 0;  // squared distances where the soft edge starts and ends
    int lowAlpha = 256;         // the background's share (of 256) at or below low
    bool hard = false;          // no soft edge: the background below low, the picture from it up
    // The share across (low, high), by octaves of the squared distance past low (lowBit to topBit),
    // each in 1024 steps.
    std::vector<uint16_t> edge;
    int lowBit = 0, topBit = 0;
  };
  void BuildKeyForm();
  void ReadBufferBackground();

  Background m_bufferKind = Background::kNone;
  unsigned m_bufferTexture = 0;
  std::shared_ptr<const BgrPicture> m_bufferPicture;  // null: none
  std::vector<uint8_t> m_bufferPlace;                 // the background over the frame, for the size below
  int m_bufferPlaceWidth = 0;
  int m_bufferPlaceHeight = 0;
  KeyForm m_key;
};
