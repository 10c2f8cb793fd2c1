// The colour filter page of the special-effects window: one row per filter of "ColorFilters.json"
// (thumbnail option, name, strength slider with minus and plus). A click on a thumbnail sends the
// filter (a lookup picture, a shader filter or a face-kit filter) and records it in the host's
// applied-effects list and in the settings; a second click takes it off. The saved filter is
// restored at start-up. The strength is the face kit's filter level, sent for every kind.
//
// Threads: the UI thread only.
#pragma once

#include "core/SettingsRecords.h"
#include "effects/CColourRowsTab.h"

class CCamFilterTab : public CColourRowsTab {
 public:
  // Only these rows have a strength slot in the settings and can be applied.
  static constexpr int kStoredRows = BeautificationSettings::kFilterStrengthSlots;

  explicit CCamFilterTab(DuiLib::CPaintManagerUI* manager);

  void Notify(DuiLib::TNotifyUI& msg) override;

  // Restores the saved filter and shows the stored strengths.
  void ShowFilterValues();
  // Disables every row's slider, repaints the owner, enables them again.
  void ResetSliders();
  // Takes the filter off the picture and out of the settings; keepOption leaves the option as it is.
  void ClearFilter(int index, int unused, bool keepOption);
  // The shown name of list item index (out holds MAX_PATH characters); false without that item.
  bool GetFilterShowName(int index, wchar_t* out) const;

 private:
  void OnOptionClick(DuiLib::TNotifyUI& msg);
  void OnSliderValueChanged(DuiLib::TNotifyUI& msg);
  void ApplyFilter(const ColorItem& color, int index, bool apply);
};
