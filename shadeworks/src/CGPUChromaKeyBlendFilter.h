// The chroma-key blend: pixels whose chroma (Cr, Cb) lies near the key colour's show the background
// (inputImageTexture2, stretched over the picture), with a soft edge of width "smoothing" beyond
// "thresholdSensitivity". With "colorMatch" exactly 1, strongly green or magenta pixels are their
// own key. The background is a picture file, or for an animated (".swf") background a texture that
// its player fills. Texture pass only.
// Threads: as CGPUBase. Pictures are kept in the base cache for the filter's life and bound again
// by each Init.
#pragma once

#include <string>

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
  // Whether the last background given is there to draw (a loaded picture or a texture not 0).
  bool HasBackground() const { return m_hasBackground; }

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
};
