// The colour style page of the special-effects window: ready-made looks, each a face-kit filter and
// the four makeup parts (lip colour, blush, eyebrow, eyeshadow) at fixed maximum strengths, scaled by
// one slider per style. The rows come from "ColorStyles.json"; what a style sends comes from the
// page's own table of four styles. Nothing is restored at start-up and nothing is reported to the
// applied-effects list; a style stays until the filter page, the makeup page or another style sends
// something else (the last call wins).
//
// Threads: the UI thread only.
#pragma once

#include <string>

#include "effects/CColourRowsTab.h"

struct ColorStyleRecord {
  const wchar_t* lipFile;
  int32_t lipMax;
  const wchar_t* blush;
  int32_t blushMax;
  const wchar_t* eyebrow;
  int32_t eyebrowMax;
  const wchar_t* eyeshadow;
  int32_t eyeshadowMax;
  const wchar_t* filter;
  int32_t filterMax;
};

class CCamStyleTab : public CColourRowsTab {
 public:
  static constexpr int kStyles = 4;
  static const ColorStyleRecord kColorStyleTable[kStyles];

  explicit CCamStyleTab(DuiLib::CPaintManagerUI* manager);

  void Notify(DuiLib::TNotifyUI& msg) override;

  // Sends record recordIndex at its row's slider value; withTextures also hands the kit the pictures.
  void ApplyStyle(int recordIndex, bool withTextures);
  // The record a style's "effect" names; -1 for an unknown name.
  static int RecordOfEffect(const char* effect);

 private:
  void OnOptionClick(DuiLib::TNotifyUI& msg);
  void OnSliderValueChanged(DuiLib::TNotifyUI& msg);
};
