// Mirrors a picture left-right (horizontal flag), top-bottom (vertical flag) or both (a half
// turn): on a texture with the pass-through program over a quad with exchanged texture
// coordinates, or on a 24-bit picture in main memory.
//
// Threads: Init, Uninit, SetFlags and Draw on the thread whose GL context is current (SetFlags
// rebuilds the quad once it exists; before Init it only keeps the flags); ProcessBuffer needs no
// context. When Uninit or the destructor returns, the program and the quad are gone.
#pragma once

#include <cstdint>

#include "src/CGPUBase.h"

class CGPUFlipFilter : public CGPUBase {
 public:
  CGPUFlipFilter() = default;

  // Builds the program and a quad of the current flags.
  void Init() override;
  // Flags are set when not 0; the quad is rebuilt when either changed.
  void SetFlags(uint8_t horizontal, uint8_t vertical);
  uint8_t GetHorizontal() const { return m_horizontal; }
  uint8_t GetVertical() const { return m_vertical; }
  // The same mirroring in place on a 24-bit picture with rows padded to four bytes; nothing for a
  // null picture or a size below 1.
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;

 private:
  void UpdateQuad();

  uint8_t m_vertical = 0;
  uint8_t m_horizontal = 0;
};
