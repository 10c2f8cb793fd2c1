// Turns a texture by quarter turns: the pass-through program over a quad whose texture
// coordinates run round by the rotation. The target must already have the turned size (width and
// height exchanged for 1 and 3).
//
// Threads: the thread whose GL context is current (SetRotation rebuilds the quad once it exists;
// before Init it only keeps the value). When Uninit or the destructor returns, the program and the
// quad are gone.
#pragma once

#include "src/CGPUBase.h"

class CGPUImageRotateFilter : public CGPUBase {
 public:
  CGPUImageRotateFilter() = default;

  // Builds the program and a quad of the quarter turn last set.
  void Init() override;
  // 0 to 3 quarter turns; another value is kept as the rotation but leaves the quad's turn as it was.
  void SetRotation(int quarterTurns);
  int GetRotation() const { return m_rotation; }
  // The quarter turn (0 to 3) the quad draws.
  int GetQuadTurn() const { return m_quadTurn; }

  // The same turn on a 24-bit picture in main memory (rows padded to four bytes, counted from the
  // first row in memory as texture rows are): dst gets the turned picture, srcHeight x srcWidth for
  // 1 and 3, srcWidth x srcHeight for 2, a plain copy for any other value. No context needed.
  static void TurnPicture(int quarterTurns, const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst);

 private:
  void UpdateQuad();

  int m_rotation = 0;
  int m_quadTurn = 0;
};
