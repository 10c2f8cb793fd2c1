// The first stage of the beauty pass: turns the camera picture by quarter turns, rescales it to
// the output size with an optional slim warp that makes the middle of the picture narrower, and
// mirrors or flips it.
//
// Owned by the processor and reached through IShadeworks::GetGeometryEffects. Threads: Init,
// Uninit, SetRotation, SetSlimLevel, SetSlimMode and SetVerticalFlip on the processor's thread
// (the engine's beauty thread, its GL context current for Init, Uninit and SetRotation once
// initialised); SetMirror on any thread (the engine calls it on the user-interface thread), taking
// effect in the next pass. When Uninit returns the filters' GL objects are gone and no pass draws
// until the next Init; the settings stay.
#pragma once

#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API IGeometryEffects {
 public:
  // Builds the rotate, slim and flip filters (the size is not used).
  virtual void Init(int width, int height) = 0;
  virtual void Uninit() = 0;
  // 0 = off; held to 0 .. 100 (the warp's strength is level / 4).
  virtual void SetSlimLevel(int level) = 0;
  // Quarter turns, 0 to 3.
  virtual void SetRotation(int quarterTurns) = 0;
  // 0 squeeze the whole picture, 1 narrow the middle strips.
  virtual void SetSlimMode(int mode) = 0;
  // An extra top-bottom flip, combined with the vertical mirror by exclusive or (1 = on).
  virtual void SetVerticalFlip(int on) = 0;
  // Left-right and top-bottom mirroring (1 = on).
  virtual void SetMirror(int horizontal, int vertical) = 0;

 protected:
  // Deleted by the processor that owns it.
  virtual ~IGeometryEffects() = default;
};
