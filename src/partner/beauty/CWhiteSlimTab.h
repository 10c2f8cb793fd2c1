// The whitening and slimming page of the beauty panel: skin whitening, smoothing and rosiness, the
// face sliders and shapes, the face-warp version, the quick presets, and the row of the user's beauty
// presets. It builds its content from "WhiteSlim.xml" and acts on the main window's notifications
// while it is visible.
//
// Values reach the engine only through ApplyControlsToEngine / ApplySettingsToEngine and the two
// single sends (face shape, face-warp version); moving a slider writes nothing to the settings.
// View mode (after start, after choosing a preset) disables every value control; edit mode
// ("optEditBeautify" selected) enables them and disables the preset row. The preset list and the
// preset files are a model's (CBeautyPresets), and so are the values' fields and codes
// (CBeautyValues); the page shows them and asks the questions.
//
// Threads: the UI thread only; the engine takes its calls synchronously.
#pragma once

#include <memory>
#include <string>

#include "core/SettingsRecords.h"
#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"
#include "models/CBeautyPresets.h"
#include "models/CBeautyValues.h"
#include "shadeworks/BeautyParams.h"
#include "win32/base.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
class COptionUI;
class CPaintManagerUI;
class CSliderUI;
}  // namespace DuiLib
class ISorvelStreams;
class CBeautyTipWnd;
class CBeautifyFailedTipWnd;
class CRightBeautifyMenu;
class CRenameWnd;
class CRenameTipWnd;
class CSaveBeautifyTipWnd;

class CWhiteSlimTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr int kFamilies = 16;
  static constexpr int kFaceShapes = 5;
  static constexpr int kNewLayouts = 10;

  explicit CWhiteSlimTab(DuiLib::CPaintManagerUI* manager);
  ~CWhiteSlimTab() override;

  void SetOwnerWindow(HWND owner);
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }

  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // ---- the page (view and edit modes, sliders, face-warp version, built-in presets) ----
  void EnableEditing(bool on);
  void SetSliderValue(int value, bool mouseEnabled, DuiLib::CSliderUI* slider, DuiLib::CLabelUI* label);
  void UpdateValueLabels();
  void SetFacewarpVersion(bool newVersion);
  void ApplyLogitechWhitening();
  void ApplyBdbaWhitening();
  void ApplyCameraModelPreset();
  void RepaintOnce();

  // ---- values to the engine ----
  void ApplyControlsToEngine(bool enable);
  void ApplySettingsToEngine(bool enable);
  bool IsNewFacewarpVersion();

  // ---- the selected preset ----
  void ShowSettings();
  void LoadSelectedPreset();
  void OnPresetSelected(DuiLib::TNotifyUI& msg);

  // ---- the preset row and the face-kit check ----
  void BuildPresetOptions();
  void SelectPresetOption();
  // Position of the entry named "selectedName"; -1 when none is (GetSelectedPresetIndex: 0).
  int FindSelectedPreset();
  int GetSelectedPresetIndex();
  void EnablePresetOptions(bool enable);
  bool IsPresetModified();
  void AskDiscardChanges();
  void OnTipAnswer2(int answer);
  // The current values into the preset file at path (the settings section alone without one), and
  // always into the settings section.
  void SaveControlsToPreset(const wchar_t* path);
  // False while editing: the save prompt is shown and the quit waits for its answer.
  bool CanClose();
  void OnSaveAnswer(int answer);
  void HideTipWindows();
  CBeautyTipWnd* GetTipWnd() const { return m_tip.get(); }
  CBeautifyFailedTipWnd* GetFailedTipWnd() const { return m_failedTip.get(); }
  CRightBeautifyMenu* GetMenuWnd() const { return m_menu.get(); }
  CRenameWnd* GetRenameWnd() const { return m_rename.get(); }
  CRenameTipWnd* GetRenameTipWnd() const { return m_renameTip.get(); }
  CSaveBeautifyTipWnd* GetSaveTipWnd() const { return m_saveTip.get(); }

  // ---- the preset operations (buttons, the tip's answers, the context menu) ----
  void CreateNewPreset();
  void SavePresetAsNew();
  void AskSavePreset();
  void OnTipConfirm();
  void ImportPreset();
  void OnImportReplaceAnswer(int answer);
  void RenamePreset();
  void RenameBeautifyOK();
  void ExportPreset();
  void DelBeautifyFile();
  void ShowPresetFullTip(bool show);
  // The list holds as many presets as it may show (never more than the list record holds).
  bool IsPresetListFull();
  bool PresetTextExists(const std::wstring& text);
  bool PresetPathExists(const std::wstring& path);
  int NextPresetNumber();
  void AddNewPresetEntry();
  bool AddImportedPreset(const std::wstring& source);
  bool ReplaceImportedPreset(const std::wstring& source);
  void SetPresetFullTipText(const wchar_t* text);
  const std::wstring& GetContextPreset() const { return m_contextPreset; }
  void CheckFaceKitVersion();
  int GetSlimValue() const;
  bool HasNewFaceKit() const { return m_newFaceKit; }
  // True once CheckFaceKitVersion ran with the engine.
  bool IsFaceKitChecked() const { return m_faceKitChecked; }

 private:
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnValueChanged(DuiLib::TNotifyUI& msg);
  void OnKillFocus(DuiLib::TNotifyUI& msg);
  void OnRightClick(DuiLib::TNotifyUI& msg);
  void OnMouseEnter(DuiLib::TNotifyUI& msg);

  // The family whose slider, minus or plus button is the given control; -1 when none.
  int FamilyOfSlider(const DuiLib::CControlUI* control) const;
  int FamilyOfStep(const DuiLib::CControlUI* control, int* delta) const;
  int SliderValue(int family) const;
  void SetFamily(int family, int value);
  // The three skin values, then both groups to the engine.
  void ApplySkin(int whitening, int blur, int red);
  int FaceShapeCode() const;
  int SelectedFaceIndex() const;
  bool IsShown(const DuiLib::CControlUI* control) const { return control && control->IsVisible(); }
  void Send(BeautyParamId code, int value);
  CBeautyValues SliderValues() const;
  template <class T>
  T* PresetOption(int index);
  // The entry's option at the end of the row; selected (without a notification) when select.
  void WritePresetOption(const SceneInfo& scene, int index, bool shortTip = false, bool select = false);
  // View mode with the preset row enabled and "optEditBeautify" unselected.
  void EndEditMode();
  // Shows the pop-up topmost at the owner's right edge minus dx, top plus dy; the owner takes no
  // input meanwhile unless keepOwner.
  void PlaceBesideOwner(HWND popup, int dx, int dy, bool keepOwner = false);
  // The refusal tip with its text, hidden again by the main window's tip timer; nothing for an empty
  // text.
  void ShowRefusal(const std::wstring& text);
  // Nothing for an empty text.
  void ShowRenameTip(const std::wstring& text);

  struct Family {
    DuiLib::CSliderUI* slider = nullptr;
    DuiLib::CLabelUI* label = nullptr;
    DuiLib::CButtonUI* minus = nullptr;
    DuiLib::CButtonUI* plus = nullptr;
  };

  DuiLib::COptionUI* m_useWhitening = nullptr;
  DuiLib::CControlUI* m_faceLayout = nullptr;
  DuiLib::COptionUI* m_faces[kFaceShapes] = {};
  DuiLib::COptionUI* m_useNama = nullptr;
  DuiLib::COptionUI* m_editBeautify = nullptr;
  Family m_families[kFamilies];
  DuiLib::CButtonUI* m_reductionWhiten = nullptr;
  DuiLib::CButtonUI* m_reductionFace = nullptr;
  DuiLib::CButtonUI* m_severeWhiten = nullptr;
  DuiLib::CButtonUI* m_logitechWhiten = nullptr;
  DuiLib::CButtonUI* m_bdbaWhiten = nullptr;
  DuiLib::CButtonUI* m_switchNew = nullptr;
  DuiLib::CButtonUI* m_switchOld = nullptr;
  DuiLib::CButtonUI* m_saveBtn = nullptr;
  DuiLib::CButtonUI* m_saveAnotherBtn = nullptr;
  DuiLib::CButtonUI* m_createNewBtn = nullptr;
  DuiLib::CButtonUI* m_importBtn = nullptr;
  DuiLib::CControlUI* m_newLayouts[kNewLayouts] = {};
  DuiLib::CPaintManagerUI* m_manager;
  HWND m_owner = nullptr;
  ISorvelStreams* m_streams = nullptr;
  bool m_notifierAdded = false;
  CBeautyPresets m_presets;
  std::wstring m_contextPreset;  // the preset last right-clicked
  bool m_newFaceKit = false;
  bool m_faceKitChecked = false;
  std::wstring m_pendingImport;  // the file waiting for the replace question's answer
  // The preset pop-ups, made hidden with the page.
  std::unique_ptr<CBeautyTipWnd> m_tip;
  std::unique_ptr<CBeautifyFailedTipWnd> m_failedTip;
  std::unique_ptr<CRightBeautifyMenu> m_menu;
  std::unique_ptr<CRenameWnd> m_rename;
  std::unique_ptr<CRenameTipWnd> m_renameTip;
  std::unique_ptr<CSaveBeautifyTipWnd> m_saveTip;
};
