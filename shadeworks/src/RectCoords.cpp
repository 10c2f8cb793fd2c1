/*
 * Stores a pixel rectangle's corners in a quad as GL coordinates; DrawCorners then draws whatever
 * positions the quad holds.
 */
#include "src/RectCoords.h"

#include <GL/glew.h>

#include "texelcore/IVBO.h"

namespace RectCoords {

void SetCorners(IVBO* quad, const RECT& rect, int width, int height, const Corner (&order)[4]) {
  for (int i = 0; i < 4; ++i) {
    const bool right = order[i] == Corner::BottomRight || order[i] == Corner::TopRight;
    const bool top = order[i] == Corner::TopLeft || order[i] == Corner::TopRight;
    quad->SetPosition(i, NdcX(right ? rect.right : rect.left, width), NdcY(top ? rect.top : rect.bottom, height), 0.0f,
                      1.0f);
  }
}

void DrawCorners(IVBO* quad, unsigned mode) {
  glBegin(mode);
  for (int i = 0; i < 4; ++i) {
    const GLVertex* vertex = quad->GetVertex(i);
    // glVertex2f implies z 0 and w 1, matching what SetCorners stores.
    glVertex2f(vertex->position[0], vertex->position[1]);
  }
  glEnd();
}

}  // namespace RectCoords
