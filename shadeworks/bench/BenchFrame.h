// The frame the GPU library's benchmarks run on: 1280 x 720, 24 bits, rows of 3840 bytes, filled
// with a pattern; and the same bytes as a texture of the current GL context.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "texelcore/CGLObjectFactory.h"

namespace benchframe {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = 3840u * 720u;

inline std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 3840);
  return frame;
}

inline GLuint Texture(const std::vector<uint8_t>& bgr) {
  const GLuint texture = CGLObjectFactory::CreateTexture();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWidth, kHeight, 0, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace benchframe
