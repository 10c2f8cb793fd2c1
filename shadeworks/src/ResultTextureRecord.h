// The texture that holds the finished picture of the GPU path, with its size. Written under the
// processor's lock by the chain that fills it and read under the same lock by the copy that takes
// it out.
#pragma once

struct ResultTextureRecord {
  unsigned texture = 0;
  int width = 0;
  int height = 0;
};
