// One YUV-to-RGB program. Layout 0 reads packed 4:2:2 (Y0 U Y1 V) from one two-channel texture with
// one texel per pixel and needs the picture width (the uniforms "imageWidth" and "imageHeight");
// layouts 1 to 4 read Y, U and V from three one-channel textures (inputImageTexture,
// inputImageTexture2, inputImageTexture3), each stretched over the whole picture.
// With U and V relative to 0.5: R = Y + 1.403 V, G = Y - 0.344 U - 0.714 V, B = Y + 1.770 U.
// Threads: the GL thread. A decoder that was uninitialised builds its program again when it next
// draws; when Uninit returns its program and quad are gone.
#pragma once

#include "src/CGPUBase.h"

class CGPUImageYUVDecoder : public CGPUBase {
 public:
  explicit CGPUImageYUVDecoder(unsigned layout);

  // CGPUBase::Init, then the picture size into the packed layout's uniforms.
  void Init() override;
  // Records the size; the packed layout also hands it to its program.
  void SetSize(int width, int height) override;
  // textures[i] goes to sampler i + 1 (the first to inputImageTexture); nothing for a null list or a
  // count below 1.
  void DrawTextures(const unsigned* textures, int count, bool blend);

  unsigned GetLayout() const { return m_layout; }
  bool IsSingleTexture() const { return m_singleTexture; }

 private:
  void ApplySize();

  unsigned m_layout;
  bool m_singleTexture;
};
