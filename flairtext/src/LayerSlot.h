// The GL objects one drawn layer of a subtitle is uploaded through; reused frame after frame.
#pragma once

#include <vector>

class IPBO;

struct LayerSlot {
  IPBO* pbo = nullptr;
  unsigned texture = 0;
};

using LayerSlotList = std::vector<LayerSlot>;
