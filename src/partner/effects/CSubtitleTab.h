// The subtitle page of the main window: a single-line subtitle in the style of a subtitle template
// (the plain template "putong" takes the page's font and colours) and a multi-line text block, both
// drawn over the composed picture by the engine. The page keeps no state between runs: every change
// is written at once into the settings store's subtitle record, and every action reads it again.
//
// Threads: the UI thread of the main window.
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"
#include "flairtext/SubtitleRecords.h"
#include "win32/base.h"

class CDrawingBoardWnd;
class CEffectLoaderXML;
class CEffectsDepository;
class CSubtitleTemplateWnd;
class CMessageRoutes;
class ISorvelStreams;

namespace DuiLib {
class CComboUI;
class CEditUI;
class COptionUI;
}  // namespace DuiLib

// The faces the subtitle fonts are chosen from; a stored face is a row of this table.
constexpr int kSubtitleFontRows = 8;
extern const wchar_t* const kSubtitleFontTable[kSubtitleFontRows];
// The face of a stored row; a row outside the table gives the first face.
const wchar_t* SubtitleFontFace(int row);

class CSubtitleTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr const wchar_t* kPlainTemplate = L"putong";
  static constexpr const wchar_t* kSingleLineKey = L"single_line_subtitle";
  static constexpr const wchar_t* kMultiLineKey = L"mulit_line_subtitle";  // the engine's key, spelled so
  static constexpr int kSingleLineChars = 30;

  // The Subtitle list comes from the depository (the program's one when null).
  explicit CSubtitleTab(DuiLib::CPaintManagerUI* manager, CEffectsDepository* depository = nullptr);
  // Deletes the two pop-ups and frees the template package's parts.
  ~CSubtitleTab() override;

  // Builds "CamSubtitle.xml" into the tab (fixed 440 x 500), then the controls and the pop-ups.
  void DoInit() override;
  // Makes nothing: the skin holds only the toolkit's own controls.
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  // Ignored while the tab is hidden.
  void Notify(DuiLib::TNotifyUI& msg) override;

  // ---- called by the main window ----
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  // Also the owner of the template window and of the palette.
  void SetMasterWnd(HWND master);
  // The main window's messages this panel handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);
  // The page opened: the controls show the record; nothing starts.
  void LoadSettings();
  void LoadMultiLineSettings();
  // Same aspect ratio: only remembered; otherwise both subtitles are placed anew.
  void OnOutputSizeChanged(int width, int height);
  // (Re)starts the single-line subtitle with the chosen template.
  void ApplySingleLineSubtitle();
  // The palette stored a colour for target 0 to 3.
  void OnColorChanged(int target);
  // The user dragged the element of key in the preview: its base point is stored.
  void OnEffectMoved(const wchar_t* key);
  void HideDrawingBoard();
  // The effect lists were updated: the template window and the tab take the Subtitle list anew.
  void ReloadTemplates();
  // A confirmed deletion in the Subtitle list changes nothing: no screen offers to delete a
  // template, so the chosen one and its files stay as they are.
  void OnDeleteConfirmed() {}
  // The store's update mark on the page's store button (false shows it, true takes it off).
  void ShowUpdatePrompt(bool hide);
  // Asked for by the main window's list refresh; the page has no list of its own to refresh (the
  // template window rebuilds on ReloadTemplates).
  void RefreshTemplateList() {}

  // ---- the template package ----
  // Stores "putong" when no template is chosen, loads the chosen one, styles the plain template
  // with the page's font (its font controls enabled; a designed template greys them out) and shows
  // the template's thumbnail.
  void LoadChosenTemplate();
  // Unpacks and reads the named template; a template that cannot be read leaves the package as it
  // was. A template is unpacked and deleted only in a folder of its own: named after it (a plain
  // file name), in the templates' folder "Effects/Subtitle" that holds its archive and thumbnail; a
  // list entry that names any other place is refused.
  void LoadTemplatePackage(const wchar_t* name);
  // Unpacks a template archive below its own folder: only its entries in the folder of the
  // template's name are placed there, file by file; nothing the archive does not hold is replaced
  // or removed.
  void UnzipTemplatePackage(const wchar_t* zipPath, const wchar_t* name);
  void ClearTemplatePackage();
  // The stored single-line face, size and colours into the package's text and background layers.
  void ApplyPlainTemplateStyle();
  void EnableFontControls(bool enable);

  const FlashPackage& TemplatePackage() const { return m_package; }
  CDrawingBoardWnd* GetDrawingBoard() const { return m_drawingBoard; }
  CSubtitleTemplateWnd* GetTemplateWnd() const { return m_templateWnd; }

 private:
  void FindControls();
  void InitControls();
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnTextChanged(DuiLib::TNotifyUI& msg);
  void OnSetFocus(DuiLib::TNotifyUI& msg);
  void OnKillFocus(DuiLib::TNotifyUI& msg);
  void OnItemSelect(DuiLib::TNotifyUI& msg);
  void OnClick(DuiLib::TNotifyUI& msg);
  void SwitchSingleLineSubtitle();
  void UpdateSingleLineText();
  void ApplyMultiLineSubtitle();
  void UpdateMultiLineText();
  void ReloadSingleLine();
  // The controls show the record's single-line or multi-line part; start: a subtitle switched on
  // is (re)started.
  void FillSingleLine(const SubtitleSettings& record, bool start);
  void FillMultiLine(const SubtitleSettings& record);
  void ShowEditText(DuiLib::CEditUI* edit, const wchar_t* text, const wchar_t* prompt);
  void ShowColorBoard(int target);
  void ShowTemplateWindow();
  void RefreshSwatch(int target);
  // The multi-line block as one entry without animation (its parts made with new).
  void BuildMultiLineEntry(const SubtitleSettings& record, FlashPackageConfig* entry) const;
  // The portrait factors of the current output size.
  void Factors(float* fx, float* fy) const;
  // The edit's text, empty while it shows its prompt.
  std::wstring EditText(DuiLib::CEditUI* edit, const wchar_t* prompt) const;
  void ShowPrompt(DuiLib::CEditUI* edit, const wchar_t* prompt);
  void SelectFont(DuiLib::CComboUI* combo, int row, bool notify);
  void SelectSize(DuiLib::CComboUI* combo, int size, bool notify);

  DuiLib::CPaintManagerUI* m_manager;
  CEffectsDepository* m_depository;
  CEffectLoaderXML* m_templates = nullptr;  // the Subtitle list
  ISorvelStreams* m_streams = nullptr;
  HWND m_master = nullptr;
  bool m_notifierAdded = false;

  DuiLib::COptionUI* m_optSingle = nullptr;
  DuiLib::CEditUI* m_singleEdit = nullptr;
  DuiLib::CComboUI* m_fontTypeComb = nullptr;
  DuiLib::CComboUI* m_fontSizeComb = nullptr;
  DuiLib::CControlUI* m_fontColorBtn = nullptr;
  DuiLib::CControlUI* m_fontBkColorBtn = nullptr;
  DuiLib::CControlUI* m_fontSwatch = nullptr;
  DuiLib::CControlUI* m_fontBkSwatch = nullptr;
  DuiLib::CControlUI* m_selectTemplateBtn = nullptr;
  DuiLib::CControlUI* m_subtitleTemplateLabel = nullptr;
  DuiLib::COptionUI* m_rollOpt = nullptr;
  DuiLib::COptionUI* m_standstillOpt = nullptr;
  DuiLib::CControlUI* m_storeEffectBtn = nullptr;
  DuiLib::COptionUI* m_optMultiple = nullptr;
  DuiLib::CEditUI* m_multipleEdit = nullptr;
  DuiLib::CComboUI* m_multipleFontTypeComb = nullptr;
  DuiLib::CComboUI* m_multipleFontSizeComb = nullptr;
  DuiLib::CControlUI* m_multipleFontColorBtn = nullptr;
  DuiLib::CControlUI* m_multipleFontBkColorBtn = nullptr;
  DuiLib::CControlUI* m_multipleSwatch = nullptr;
  DuiLib::CControlUI* m_multipleBkSwatch = nullptr;

  bool m_singleLineOn = false;
  std::wstring m_singleFace = L"微软雅黑";
  int m_singleSize = 14;
  std::wstring m_multipleFace;
  int m_multipleSize = 0;
  int m_outputWidth = 0;
  int m_outputHeight = 0;

  CDrawingBoardWnd* m_drawingBoard = nullptr;
  CSubtitleTemplateWnd* m_templateWnd = nullptr;
  FlashPackage m_package;
};
