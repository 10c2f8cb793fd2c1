// The device page of the main window's left panel: the camera and output-size combos, the
// orientation options (mirror, vertical flip, double mirror, 90-degree turn), the camera's property
// values, the OBS input buttons, the guidance PK buttons and the region-capture windows. It builds
// its content from "DevManager.xml" (and "DevSet.xml", "PlayVideoMgr.xml", "PlayPicMgr.xml" for its
// three pages) and acts on the main window's notifications while it is visible.
//
// It never draws or captures itself: it calls the engine, the device tables (CPeripheralsManager)
// and the settings, and posts the main window's messages.
//
// Threads: the UI thread only. The main window's camera worker hands the combo work of its commands
// to the UI thread (PostToUiThread) instead of touching the combos or the device tables itself.
#pragma once

#include <string>
#include <vector>

#include "core/CPropertyPagesSettings.h"
#include "core/GuidanceLayout.h"
#include "core/SettingsRecords.h"
#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"
#include "models/CRecordings.h"
#include "win32/base.h"

namespace DuiLib {
class CComboUI;
class COptionUI;
class CPaintManagerUI;
}  // namespace DuiLib
class CMessageRoutes;
class ISorvelStreams;
class CCaptureArea;
class CCaptureFrame;
class CCaptureTip;
class CGuidanceEditInfoWnd;

// One guidance source's element as the guidance page's row knows it.
struct GuidanceElement {
  unsigned id = 0;
  int type = 0;
  std::wstring name;
};

// A copy of a notification record, as the recording menu reads it back.
using RecordFileItem = DuiLib::TNotifyUI;

class CDevManagerTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  CDevManagerTab(DuiLib::CPaintManagerUI* manager, HWND mainWnd);
  // Removes the tab from its paint manager's notifiers and closes the region-capture windows.
  ~CDevManagerTab() override;

  // The edit window of the guidance sources follows the same engine.
  void SetStreams(ISorvelStreams* streams);
  // Finds the controls, fills the combos, makes the region-capture windows and restores the
  // orientation options. A skin without "titleLayoutGuidance" stops after the page options.
  void InitControls(HWND master, HWND preview);
  // The main window's messages and timers this page handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);

  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // The cursor lies over the panel area "devVerLayout" (left and top edges inside).
  bool IsCursorInPanel();

  // ---- camera and output-size combos ----
  void FillCameraCombo();
  void FillFormatCombo();
  // The format items anew, none selected, text padding untouched.
  void RefillFormatItems();
  void EnableDeviceCombos(bool enable);
  void EnableComboEvents(bool enable) { m_comboEventsEnabled = enable; }
  void SetCameraComboMouseEnabled(bool enable);
  void OnCameraChosen();
  void OnOutputSizeChanged(int width, int height, int fps);
  // Camera refresh of the worker's command 2, on the UI thread: the format list anew, then the
  // format matching the output.
  void RefreshFormats(int slimValue);

  // ---- orientation, format matching and property values ----
  void ApplyFlipSettings();
  void ClearDoubleMirror();
  void RestoreFlipState(bool gameRunning);
  void MatchCameraFormat(int slimValue);
  void SavePropertyPageValues();
  void UpdateDoubleMirrorOption();
  // The size MatchCameraFormat asks the device tables for: (0, 0) when it asks for nothing.
  SIZE WantedFormatSize(int slimValue);

  // ---- OBS input ----
  void StartObsInput();
  void StopObsInput();

  // ---- region capture ----
  void BeginAreaCapture();
  void EnableAreaReports();
  void ShowAreaSelection();
  void SetAreaCaptureActive(bool active) { m_areaCaptureActive = active; }
  bool IsAreaCaptureActive() const { return m_areaCaptureActive; }
  void StopAreaReports();
  void EndAreaCapture();
  bool IsAreaWindowAlive();
  CCaptureArea* GetAreaWnd() const { return m_area; }
  CCaptureFrame* GetFrameWnd() const { return m_frame; }
  DuiLib::CControlUI* GetPanel() const { return m_panel; }

  // ---- recordings and snapshots (CDevManagerTab_Records.cpp) ----
  // The video page anew from the videos folder, newest first; every thumbnail is rewritten.
  void LoadVideoList();
  // The picture page anew from the snapshot folder of the output's orientation.
  void LoadPictureList();
  void LoadVideos(const std::wstring& folder, bool buildTiles);
  void LoadPictures(const std::wstring& folder);
  // A recording that started (recording true) or ended gets its tile at the top of the video page.
  void CreateVideoTile(const std::wstring& videoPath, const std::wstring& coverPath, bool recording);
  // The tile of the recording that ended is rebuilt as a finished one.
  bool AddNewVideoTile();
  void SetRecordingFile(const std::wstring& coverPath) { m_recordingCover = coverPath; }
  void SetRecording(bool recording) { m_recording = recording; }
  void ShowPicturesPage();
  void CreatePictureTile(const std::wstring& snapshotPath);
  void ShowDevicePage();
  void OnOpenVideoButton(DuiLib::TNotifyUI& msg);
  void OnDeleteVideoButton(DuiLib::TNotifyUI& msg);
  void OnOpenPictureButton(DuiLib::TNotifyUI& msg);
  void OnDeletePictureButton(DuiLib::TNotifyUI& msg);
  void OnTileMouseEnter(DuiLib::TNotifyUI& msg);
  void OnTileMouseLeave(DuiLib::TNotifyUI& msg);
  // Shows the folder of the selected recording or snapshot in the file manager.
  void OpenSelectedRecord();
  // Deletes the selected recording (with its cover and thumbnail) or snapshot and its tile; the
  // recording being written is refused.
  void DeleteSelectedRecord();
  int GetHoverRecordTime() const { return m_hoverTime; }
  int GetHoverRecordDate() const { return m_hoverDate; }
  RecordFileItem GetSelectedRecord() const { return m_selectedRecord; }
  void PostRecordMenu();
  std::wstring GetVideoDateText(const std::wstring& path);
  std::wstring GetVideoLengthText(const std::wstring& path);
  std::wstring GetPictureDateText(const std::wstring& path);
  std::wstring GetPictureTimeText(const std::wstring& path);
  const std::wstring& GetSelectedPath() const { return m_records.SelectedPath(); }
  const std::wstring& GetRecordingPath() const { return m_records.RecordingPath(); }
  const std::wstring& GetErrorImage() const { return m_errorImage; }
  const std::wstring& GetHoverImage() const { return m_hoverImage; }
  // ---- guidance (co-host PK) layouts ----
  // Into or out of the custom layout with the guidance sources; nothing without the engine or the
  // page options.
  void SetGuidanceMode(bool on);
  void InitGuidancePages();
  void BuildGuidanceRows();
  void AddGuidanceRow(const GuidanceElement& element, int row);
  void SyncGuidancePage();
  void SyncGuidanceRows();
  // The engine moved an element of the custom layout: a guidance source's place goes to the
  // assistant.
  void SendGuidanceRect(unsigned elementId);
  // The whole output, then every guidance source, to the assistant.
  void SendMsgAssistantLayout();
  void SaveGuidanceSources(unsigned page);
  // Page 0's sources into the settings, the custom layout emptied, the plain layout back.
  void ReloadGuidanceSources();
  void OnElementShown(unsigned elementId, bool visible);
  const std::vector<unsigned>& GetGuidanceElementIds() const { return m_guidanceElementIds; }
  int GetEditedGuidanceIndex() const { return m_editedGuidanceIndex; }
  CGuidanceEditInfoWnd* GetGuidanceEditWnd() const { return m_guidanceEdit; }

  int GetCurrentGuidancePage() const { return m_currentGuidancePage; }
  unsigned GetObsElementId() const { return m_obsElementId; }

 private:
  DuiLib::CControlUI* BuildPage(const wchar_t* skin, int width, int height);
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnDbClick(DuiLib::TNotifyUI& msg);
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnItemSelect(DuiLib::TNotifyUI& msg);
  void OnOutputSizeKillFocus();
  // "ratationOpt", "verticalFlipBtn" and "optDoubleMirror": one stored flip turned over, the engine
  // told, the settings written.
  void ToggleFlip(int32_t FlipSettings::*field);
  void ToggleRotation();
  void SetComboItems(DuiLib::CComboUI* combo, bool cameras);
  // The combos' select-closes-drop-down flags, which tell a user's pick from the program's selection.
  void SetPickFlags(bool pick);
  void Post(UINT message, WPARAM wParam = 0);
  void CreateAreaWindows();
  // Records folder helpers: the data folder's "Records/..." paths and the output's orientation.
  bool OutputIsPortrait(bool* known = nullptr);
  std::wstring SnapshotFolder();
  DuiLib::CControlUI* BuildVideoTile(const std::wstring& videoPath, bool recording, bool listed);
  DuiLib::CControlUI* BuildPictureTile(const std::wstring& path, int id, bool listed);
  // Shows or hides the two buttons of a tile and remembers them as the hovered ones.
  void ShowTileButtons(const std::wstring& openName, const std::wstring& deleteName, bool visible);
  void CreateGuidanceEditWindow();
  void OnGuidanceControlClick(DuiLib::TNotifyUI& msg);
  void OnGuidanceEditClick(DuiLib::TNotifyUI& msg);
  void OnGuidanceShowToggle(DuiLib::TNotifyUI& msg);
  // A stored source with no place of its own gets its row's default place.
  void ApplyDefaultRect(int source);
  void SendGuidanceRecord(int index, bool visible, const RECT& rect);
  void ClearGuidanceRows();

  DuiLib::CPaintManagerUI* m_manager;
  HWND m_mainWnd;
  HWND m_master = nullptr;
  HWND m_preview = nullptr;
  ISorvelStreams* m_streams = nullptr;

  DuiLib::CComboUI* m_cameraCombo = nullptr;
  DuiLib::CComboUI* m_formatCombo = nullptr;
  DuiLib::CControlUI* m_panel = nullptr;  // "devVerLayout"
  DuiLib::CControlUI* m_partnerTab = nullptr;
  DuiLib::CControlUI* m_guidanceTab = nullptr;
  DuiLib::CControlUI* m_guidancePkTab = nullptr;
  DuiLib::CControlUI* m_adjustBtn = nullptr;
  DuiLib::COptionUI* m_mirrorOpt = nullptr;  // "ratationOpt"
  DuiLib::COptionUI* m_mirrorFlipBtn = nullptr;
  DuiLib::COptionUI* m_verticalFlipOpt = nullptr;  // "verticalFlipBtn"
  DuiLib::COptionUI* m_doubleMirrorOpt = nullptr;
  DuiLib::COptionUI* m_rotationOpt = nullptr;  // "optFlip90Degrees"
  DuiLib::CControlUI* m_startObsBtn = nullptr;
  DuiLib::CControlUI* m_stopObsBtn = nullptr;
  DuiLib::CControlUI* m_guidanceCommandBtn = nullptr;  // "beautifyTwoBtn"
  DuiLib::CControlUI* m_pkOnBtn = nullptr;             // "recorderVideoBtn"
  DuiLib::CControlUI* m_pkOffBtn = nullptr;            // "StopRecVideoBtn"

  CCaptureFrame* m_frame = nullptr;
  CCaptureArea* m_area = nullptr;
  CCaptureTip* m_tip = nullptr;
  CGuidanceEditInfoWnd* m_guidanceEdit = nullptr;

  CPropertyPagesSettings m_propertyPages;
  std::wstring m_lastOutputSizeText;
  bool m_comboEventsEnabled = true;
  bool m_areaCaptureActive = false;
  bool m_notifierAdded = false;
  int m_currentGuidancePage = -1;

  // Recordings browser: the files, lists and paths in the model, the tiles' hover state here.
  CRecordings m_records;
  std::wstring m_shownOpenButton, m_shownDeleteButton, m_hoveredTile;
  std::wstring m_errorImage, m_hoverImage;
  int m_videoCounter = 0;
  bool m_recording = false;
  std::wstring m_recordingCover;
  RecordFileItem m_selectedRecord;
  int m_hoverTime = 0, m_hoverDate = 0;
  int m_editedGuidanceIndex = 0;
  GuidanceLayout m_guidance;                   // refilled from the settings before each use
  std::vector<unsigned> m_guidanceElementIds;  // page 0's elements in row order
  unsigned m_obsElementId = 0;
};
