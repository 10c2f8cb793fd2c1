/*
 * Carries the slider values between a beauty record and the engine. One table, indexed by family,
 * ties a value to its record field, its engine code and two flags, so copying, comparing and
 * storing are plain loops over it. An object is filled from a record or through its index
 * operator; the two sends then pass the values to the engine stream in a fixed order and share the
 * face group. While off, they send rest values in place of the sliders'.
 */
#include "models/CBeautyValues.h"

#include "partner_streams/ISorvelStreams.h"
#include "shadeworks/BeautyParams.h"

namespace {

// The pointer to member lets a loop read or write a record's field without naming it.
struct FamilyInfo {
  int32_t BeautificationSettings::*field;
  BeautyParamId code;  // {} for the slimming level, which has a call of its own
  bool skin;
  bool newKitOnly;
};

// The family is the index, so the rows must stand in the order of the Family enum: kCheekV is 5,
// and row 5 holds cheekV. A row left out still compiles and leaves a null field pointer at the
// end.
const FamilyInfo kFamilyInfo[CBeautyValues::kFamilies] = {
    {&BeautificationSettings::colorLevel, BEAUTY_COLOR_LEVEL, true, false},
    {&BeautificationSettings::blurLevel, BEAUTY_BLUR_LEVEL, true, false},
    {&BeautificationSettings::redLevel, BEAUTY_RED_LEVEL, true, false},
    {&BeautificationSettings::slimValue, BeautyParamId{}, false, false},
    {&BeautificationSettings::cheekThinning, BEAUTY_CHEEK_THINNING, false, false},
    {&BeautificationSettings::cheekV, BEAUTY_CHEEK_V, false, true},
    {&BeautificationSettings::cheekNarrow, BEAUTY_CHEEK_NARROW, false, true},
    {&BeautificationSettings::cheekSmall, BEAUTY_CHEEK_SMALL, false, true},
    {&BeautificationSettings::cheekOval, BEAUTY_CHEEK_OVAL, false, true},
    {&BeautificationSettings::eyeEnlarging, BEAUTY_EYE_ENLARGING, false, false},
    {&BeautificationSettings::forehead, BEAUTY_FOREHEAD, false, false},
    {&BeautificationSettings::nose, BEAUTY_NOSE, false, false},
    {&BeautificationSettings::mouth, BEAUTY_MOUTH, false, false},
    {&BeautificationSettings::chin, BEAUTY_CHIN, false, false},
    {&BeautificationSettings::eyeBright, BEAUTY_EYE_BRIGHT, false, false},
    {&BeautificationSettings::toothWhiten, BEAUTY_TOOTH_WHITEN, false, false},
};

// The order in which the face group reaches the engine.
const CBeautyValues::Family kFaceSendOrder[] = {
    CBeautyValues::kCheekThinning, CBeautyValues::kCheekV,      CBeautyValues::kCheekNarrow,
    CBeautyValues::kCheekSmall,    CBeautyValues::kCheekOval,   CBeautyValues::kEyeEnlarging,
    CBeautyValues::kEyeBright,     CBeautyValues::kToothWhiten, CBeautyValues::kSliming,
    CBeautyValues::kForehead,      CBeautyValues::kNose,        CBeautyValues::kMouth,
    CBeautyValues::kChin};

// The cast turns a negative value into a huge one, so values must be 0 or more.
void Send(ISorvelStreams* streams, BeautyParamId code, int value) {
  streams->SetBeautyParam(code, static_cast<unsigned>(value));
}

// The value while on, else the code's rest.
void SendValue(ISorvelStreams* streams, BeautyParamId code, bool on, int value) {
  Send(streams, code, on ? value : BeautyParamRest(code));
}

}  // namespace

// The range test comes first, so a family outside the table gives false and does not index it.
bool CBeautyValues::IsSkin(int family) { return family >= 0 && family < kFamilies && kFamilyInfo[family].skin; }

CBeautyValues CBeautyValues::Of(const BeautificationSettings& record) {
  CBeautyValues values;
  for (int i = 0; i < kFamilies; ++i) values[i] = record.*kFamilyInfo[i].field;
  return values;
}

void CBeautyValues::Store(BeautificationSettings* record) const {
  for (int i = 0; i < kFamilies; ++i) record->*kFamilyInfo[i].field = m_values[i];
}

bool CBeautyValues::Differs(const BeautificationSettings& record) const {
  for (int i = 0; i < kFamilies; ++i)
    if (m_values[i] != record.*kFamilyInfo[i].field) return true;
  return false;
}

void CBeautyValues::SendFaceGroup(ISorvelStreams* streams, bool on, bool newFaceKit) const {
  for (Family family : kFaceSendOrder) {
    const FamilyInfo& info = kFamilyInfo[family];
    // Without the new kit these codes get no call at all, not even their rest.
    if (info.newKitOnly && !newFaceKit) continue;
    // Its row has only an empty code, so no rest can be looked up for it; 0 is its off value.
    if (family == kSliming)
      streams->SetSlimLevel(on ? m_values[kSliming] : 0);
    else
      SendValue(streams, info.code, on, m_values[family]);
  }
}

void CBeautyValues::SendAll(ISorvelStreams* streams, bool on, int faceShape, bool newFaceKit) const {
  if (!streams) return;
  // Goes out as 0 both on and off, like the heavy blur and the blend ratio below.
  Send(streams, BEAUTY_NONSKIN_BLUR_SCALE, 0);
  SendValue(streams, BEAUTY_COLOR_LEVEL, on, m_values[kWhitening]);
  SendValue(streams, BEAUTY_BLUR_LEVEL, on, m_values[kBlur]);
  SendValue(streams, BEAUTY_RED_LEVEL, on, m_values[kRedLevel]);
  Send(streams, BEAUTY_HEAVY_BLUR, 0);
  SendValue(streams, BEAUTY_SKIN_DETECT, on, 1);
  Send(streams, BEAUTY_BLUR_BLEND_RATIO, 0);
  SendValue(streams, BEAUTY_FACE_SHAPE_ON, on, 1);
  SendValue(streams, BEAUTY_FACE_SHAPE, on, faceShape);
  SendFaceGroup(streams, on, newFaceKit);
}

void CBeautyValues::SendFace(ISorvelStreams* streams, bool on, int faceShape, int restShape, bool newFaceKit) const {
  if (!streams) return;
  SendValue(streams, BEAUTY_FACE_SHAPE_ON, on, 1);
  // SendValue would fall back to the code's own rest and ignore restShape, hence the plain Send.
  Send(streams, BEAUTY_FACE_SHAPE, on ? faceShape : restShape);
  SendFaceGroup(streams, on, newFaceKit);
}
