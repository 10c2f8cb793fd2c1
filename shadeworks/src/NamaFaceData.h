// The face-tracking results the face-effects adapter captures after each render: the head rotation
// (a quaternion), the face rectangle, the 150 landmark floats and the 36-float landmark snapshot
// (the 18 points from float 92 on). Guarded by the face-data lock.
// Threads: Capture on the rendering thread; the getters on any thread, each reading a consistent
// copy of one capture.
#pragma once

#include "src/CCritSec.h"

class NamaFaceData {
 public:
  static constexpr int kLandmarkFloats = 150;
  static constexpr int kSnapshotFloats = 36;
  static constexpr int kSnapshotFirst = 92;

  // Asks the bound kit for the first face's rotation and rectangle (each zero when the kit does not
  // deliver it) and, with landmarks, its landmarks: delivered ones refresh the snapshot, otherwise
  // the landmarks are zeroed and the snapshot keeps its previous contents.
  void Capture(bool landmarks);
  void GetRotation(float out[4]);
  void GetRect(float out[4]);
  // 36 floats.
  void GetSnapshot(float* out);

 private:
  Utils::CCritSec lock_;
  float rotation_[4] = {};
  float rect_[4] = {};
  float landmarks_[kLandmarkFloats] = {};
  float snapshot_[kSnapshotFloats] = {};
};
