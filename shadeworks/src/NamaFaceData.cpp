/*
 * Capture queries the kit for face 0 and stores the answers under a lock, and the getters copy
 * them out under the same lock. Each getter returns one whole array, but two getter calls in a row
 * may see different captures.
 */
#include "src/NamaFaceData.h"

#include <algorithm>
#include <mutex>

#include "src/NamaBinding.h"

void NamaFaceData::Capture(bool landmarks) {
  const NamaFunctions& kit = Nama();
  if (!kit.fuGetFaceInfo) return;
  // The kit is asked outside the lock; the lock only covers the copy.
  float rotation[4] = {}, rect[4] = {}, points[kLandmarkFloats] = {};
  // A failed query may have written part of the array, so it is zeroed again.
  if (kit.fuGetFaceInfo(0, "rotation", rotation, 4) != 1) std::fill(rotation, rotation + 4, 0.0f);
  if (kit.fuGetFaceInfo(0, "face_rect", rect, 4) != 1) std::fill(rect, rect + 4, 0.0f);
  bool havePoints = false;
  if (landmarks) {
    havePoints = kit.fuGetFaceInfo(0, "landmarks", points, kLandmarkFloats) == 1;
    if (!havePoints) std::fill(points, points + kLandmarkFloats, 0.0f);
  }
  std::lock_guard<Utils::CCritSec> guard(lock_);
  std::copy(rotation, rotation + 4, rotation_);
  std::copy(rect, rect + 4, rect_);
  if (landmarks) {
    std::copy(points, points + kLandmarkFloats, landmarks_);
    // The snapshot keeps the last landmarks that were really found, whereas landmarks_ turns to
    // zeros when the query fails.
    if (havePoints) std::copy(points + kSnapshotFirst, points + kSnapshotFirst + kSnapshotFloats, snapshot_);
  }
}

void NamaFaceData::GetRotation(float out[4]) {
  std::lock_guard<Utils::CCritSec> guard(lock_);
  std::copy(rotation_, rotation_ + 4, out);
}

void NamaFaceData::GetRect(float out[4]) {
  std::lock_guard<Utils::CCritSec> guard(lock_);
  std::copy(rect_, rect_ + 4, out);
}

// The caller's array must hold kSnapshotFloats values.
void NamaFaceData::GetSnapshot(float* out) {
  std::lock_guard<Utils::CCritSec> guard(lock_);
  std::copy(snapshot_, snapshot_ + kSnapshotFloats, out);
}
