// The sixteen slider values of the whitening and slimming page and what they mean without the
// page: the field of the beauty record each one is kept in, the code the engine takes it by (the
// beauty parameter table), the group it is sent with, and the two sends. Values travel as the sliders
// hold them, 0 to 100; the engine's side scales them.
//
// Threads: a value type; the sends call the engine on the caller's thread (the UI thread).
#pragma once

#include <array>
#include <cstdint>

#include "core/SettingsRecords.h"

class ISorvelStreams;

class CBeautyValues {
 public:
  enum Family {
    kWhitening,
    kBlur,
    kRedLevel,
    kSliming,
    kCheekThinning,
    kCheekV,
    kCheekNarrow,
    kCheekSmall,
    kCheekOval,
    kEyeEnlarging,
    kForehead,
    kNose,
    kMouth,
    kChin,
    kEyeBright,
    kToothWhiten,
    kFamilies
  };

  // Whitening, blur and red level: a change sends both groups; any other sends the face group.
  static bool IsSkin(int family);

  int& operator[](int family) { return m_values[family]; }
  int operator[](int family) const { return m_values[family]; }

  static CBeautyValues Of(const BeautificationSettings& record);
  // The values into their fields; the record's other fields stay.
  void Store(BeautificationSettings* record) const;
  // True when any value differs from its field.
  bool Differs(const BeautificationSettings& record) const;

  // The skin group, the companion values, then the face group: the values while on, else each code's
  // rest. faceShape goes while on, 0 while off.
  void SendAll(ISorvelStreams* streams, bool on, int faceShape, bool newFaceKit) const;
  // Face shaping on or off, the face shape (faceShape while on, restShape while off), then the face
  // group.
  void SendFace(ISorvelStreams* streams, bool on, int faceShape, int restShape, bool newFaceKit) const;

 private:
  // From cheek thinning on; the four fine cheek values only with the new face kit.
  void SendFaceGroup(ISorvelStreams* streams, bool on, bool newFaceKit) const;

  std::array<int, kFamilies> m_values{};
};
