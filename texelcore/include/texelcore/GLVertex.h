// One vertex of an IVBO: four attributes of four floats each, 64 bytes.
#pragma once

struct GLVertex {
  float position[4];  // x, y, z, w
  float color[4];     // r, g, b, a
  float texCoord[4];  // s, t; the other two stay 0
  float normal[4];    // x, y, z; the fourth is 1 once SetNormal ran
};
static_assert(sizeof(GLVertex) == 64, "GLVertex is 64 bytes");
