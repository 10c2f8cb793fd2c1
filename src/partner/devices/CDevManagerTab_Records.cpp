// The device tab's video and picture pages: one tile per recording or snapshot of the data folder,
// kept current as recordings start and end and snapshots are taken; a tile's open and delete
// buttons show while the pointer is over it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>

#include "core/ShellUtilities.h"
#include "devices/CDevManagerTab.h"
#include "devices/CFindFile.h"
#include "devices/RecordingThumbnail.h"
#include "duilib/CButtonUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/CTileLayoutUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "edition.h"
#include "kit/ControlLookup.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/files.h"
#include "win32/shell.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr int kVideoPage = 1, kPicturePage = 2;

std::wstring BaseOf(const std::wstring& path) {
  // Only the file name's last dot counts: folders may hold dots (a user named john.doe).
  const size_t slash = path.find_last_of(L"/\\");
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::wstring ExtOf(const std::wstring& path) {
  const std::wstring base = BaseOf(path);
  return base.size() < path.size() ? path.substr(base.size() + 1) : std::wstring();
}

std::wstring NameOf(const std::wstring& path) {
  std::wstring name;
  GetFileNameFromPath(path, name);
  return name;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

bool Listed(const std::vector<std::wstring>& list, const std::wstring& path) {
  return std::any_of(list.begin(), list.end(), [&](const std::wstring& p) { return SameNoCase(p, path); });
}

std::wstring DataFolder() { return Utf8ToWide(Win32UserDataDir()); }

// The file's creation time shown in UTC+8, the program's home time zone; false when the file is
// not found.
bool CreationTime(const std::wstring& path, std::tm* out) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  const uint64_t ticks =
      (static_cast<uint64_t>(entry.ftCreationTime.dwHighDateTime) << 32) | entry.ftCreationTime.dwLowDateTime;
  constexpr int64_t kEpochDifference = 11644473600LL;
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(ticks / 10000000ULL) - kEpochDifference + 8 * 3600);
  return gmtime_r(&seconds, out) != nullptr;
}

std::wstring Format(const wchar_t* format, int a, int b, int c = 0, int d = 0, int e = 0) {
  wchar_t text[64] = {};
  std::swprintf(text, 64, format, a, b, c, d, e);
  return text;
}

}  // namespace

// ---- folders -------------------------------------------------------------------------------------

bool CDevManagerTab::OutputIsPortrait(bool* known) {
  if (known) *known = m_streams != nullptr;
  if (!m_streams) return false;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  return output.cx < output.cy;
}

std::wstring CDevManagerTab::SnapshotFolder() {
  return DataFolder() + (OutputIsPortrait() ? L"/Records/ImagesV" : L"/Records/ImagesH");
}

void CDevManagerTab::ListEntries(const std::wstring& folder) {
  m_entryList.clear();
  CFindFile find;
  // The entry a search opens on is "."; ".." follows and is dropped here.
  bool more = find.FindFirst((folder + L"/*.*").c_str(), 0);
  while (more) {
    more = find.FindNext();
    if (!more) break;
    const std::wstring name = find.GetFilePath();
    if (name == L"." || name == L"..") continue;
    m_entryList.push_back(folder + L"/" + name);
  }
}

// ---- listings ------------------------------------------------------------------------------------

void CDevManagerTab::LoadVideoList() {
  if (auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo")) layout->RemoveAll();
  m_videoList.clear();
  LoadVideos(DataFolder() + L"/Records/Videos", true);
}

void CDevManagerTab::LoadPictureList() {
  if (auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture")) layout->RemoveAll();
  m_pictureList.clear();
  LoadPictures(SnapshotFolder());
}

void CDevManagerTab::LoadVideos(const std::wstring& folder, bool buildTiles) {
  if (!m_streams) return;
  ListEntries(folder);
  SIZE output{};
  m_streams->GetOutputSize(&output);
  // Names come oldest first: walking them backwards puts the newest recording on top.
  for (auto it = m_entryList.rbegin(); it != m_entryList.rend(); ++it) {
    const std::wstring path = *it;
    if (ExtOf(path) != L"flv") continue;
    const std::wstring base = BaseOf(path);
    MakeRecordingThumbnail(base + L".jpg", base + L"-bmp.jpg", output);
    if (!buildTiles) continue;
    m_videoList.push_back(path);
    auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
    if (!layout) return;
    layout->Add(BuildVideoTile(path, false, true));
    ++m_videoCounter;
  }
}

void CDevManagerTab::LoadPictures(const std::wstring& folder) {
  ListEntries(folder);
  int id = 0;
  for (auto it = m_entryList.rbegin(); it != m_entryList.rend(); ++it) {
    const std::wstring path = *it;
    if (path.find(L"-bmp.jpg") != std::wstring::npos) continue;
    auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture");
    if (!layout) return;
    layout->Add(BuildPictureTile(path, id++, true));
    m_pictureList.push_back(path);
  }
}

// ---- tiles ---------------------------------------------------------------------------------------

CControlUI* CDevManagerTab::BuildVideoTile(const std::wstring& videoPath, bool recording, bool listed) {
  const std::wstring id = std::to_wstring(m_videoCounter);
  const std::wstring name = NameOf(videoPath);
  auto* tile = new CHorizontalLayoutUI;
  tile->ApplyAttributeList(L"enabled=\"true\" width=\"320\" height=\"80\" ");
  tile->SetName(name.c_str());
  tile->AddCustomAttribute(L"videoLayoutKeyName", L"videoLayoutKeyName");
  tile->AddCustomAttribute(L"videoOptionKeyName", videoPath.c_str());
  tile->AddCustomAttribute(L"videoID", id.c_str());
  tile->SetPadding(RECT{0, 10, 0, 0});

  auto* cover = new COptionUI;
  cover->ApplyAttributeList(
      recording ? L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                  L"foreimage=\"img/recording.png\" selectedimage=\"img/round_corner_cover_border.png\" "
                : L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                  L"foreimage=\"img/videoLoog.png\" selectedimage=\"img/round_corner_cover_border.png\" ");
  cover->SetName(videoPath.c_str());
  cover->SetPadding(RECT{10, 10, 0, 0});
  cover->SetBkImage((BaseOf(videoPath) + L"-bmp.jpg").c_str());
  cover->SetMouseEnabled(false);

  auto* date = new CLabelUI;
  date->ApplyAttributeList(L"width=\"130\" height=\"15\" ");
  date->SetPadding(RECT{20, 20, 0, 0});
  date->SetText(GetVideoDateText(videoPath).c_str());
  date->SetMouseEnabled(false);

  auto* length = new CLabelUI;
  length->ApplyAttributeList(L"width=\"130\" height=\"15\" ");
  length->SetPadding(RECT{-110, 40, 0, 0});
  length->SetText(GetVideoLengthText(videoPath).c_str());
  length->SetMouseEnabled(false);

  auto* open = new CButtonUI;
  open->ApplyAttributeList(
      L"width=\"15\" height=\"15\" normalimage=\"img/open_dev_file.png\" hotimage=\"img/open_dev_file_hot.png\" ");
  open->SetName((L"btnOpenVideoPath" + id).c_str());
  open->AddCustomAttribute(L"videoListBtnKeyName", L"openVideoPathBtn");
  open->AddCustomAttribute(L"videoListPath", videoPath.c_str());
  if (listed) open->AddCustomAttribute(L"videoListLayoutKeyName", name.c_str());
  open->SetPadding(RECT{0, 50, 0, 0});
  open->SetVisible(false);

  auto* remove = new CButtonUI;
  remove->ApplyAttributeList(
      L"width=\"15\" height=\"15\" normalimage=\"img/delete_dev_file.png\" hotimage=\"img/delete_dev_file_hot.png\" ");
  remove->SetName((L"btnDelVideo" + id).c_str());
  remove->AddCustomAttribute(L"videoListBtnKeyName", L"delVideoBtn");
  remove->AddCustomAttribute(L"videoListPath", videoPath.c_str());
  remove->SetPadding(RECT{10, 50, 0, 0});
  remove->SetVisible(false);

  for (CControlUI* part :
       {static_cast<CControlUI*>(cover), static_cast<CControlUI*>(date), static_cast<CControlUI*>(length),
        static_cast<CControlUI*>(open), static_cast<CControlUI*>(remove)})
    tile->Add(part);
  return tile;
}

CControlUI* CDevManagerTab::BuildPictureTile(const std::wstring& path, int id, bool listed) {
  SIZE output{};
  if (m_streams) m_streams->GetOutputSize(&output);
  // A square output gets the tall tiles, though it is listed from the landscape folder.
  const bool tall = output.cx <= output.cy;
  const std::wstring idText = std::to_wstring(id);
  auto* tile = new CVerticalLayoutUI;
  tile->ApplyAttributeList(tall ? L"enabled=\"true\" width=\"100\" height=\"200\" "
                                : L"enabled=\"true\" width=\"100\" height=\"130\" ");
  tile->SetName(NameOf(path).c_str());
  tile->AddCustomAttribute(L"imageLayoutKeyName", L"imageLayoutKeyName");
  tile->AddCustomAttribute(L"imageOptionKeyName", path.c_str());
  tile->AddCustomAttribute(L"imageID", idText.c_str());

  std::wstring attributes = tall ? L"enabled=\"true\" height=\"142\" width=\"80\" normalimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER)
                                   L"_round_corner_cover.png\" selectedimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER)
                                   L"_round_corner_cover_border.png\" "
                                 : L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                                   L"selectedimage=\"img/round_corner_cover_border.png\" ";
  if (listed) attributes += L"hotimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER) L"_round_corner_cover_border.png\" ";
  auto* picture = new COptionUI;
  picture->ApplyAttributeList(attributes.c_str());
  picture->SetName(path.c_str());
  picture->SetPadding(RECT{10, 10, 0, 0});
  picture->SetBkImage(path.c_str());
  picture->SetMouseEnabled(false);

  auto* open = new CButtonUI;
  open->ApplyAttributeList(L"width=\"16\" height=\"19\" ");
  open->SetNormalImage(L"file = 'img/open_dev_img_file.png' dest='0,0,16,16'");
  open->SetHotImage(L"file = 'img/open_dev_img_file_hot.png' dest='0,0,16,16'");
  open->SetName((L"btnOpenImagePath" + idText).c_str());
  open->AddCustomAttribute(L"imageListBtnKeyName", L"openImagePathBtn");
  open->AddCustomAttribute(L"imageListPath", path.c_str());
  open->SetPadding(RECT{30, -19, 0, 0});
  open->SetVisible(false);

  auto* remove = new CButtonUI;
  remove->ApplyAttributeList(L"width=\"16\" height=\"19\" ");
  remove->SetNormalImage(L"file = 'img/delete_dev_img_file.png' dest='0,0,16,16'");
  remove->SetHotImage(L"file = 'img/delete_dev_img_file_hot.png' dest='0,0,16,16'");
  remove->SetName((L"btnDelImage" + idText).c_str());
  remove->AddCustomAttribute(L"imageListBtnKeyName", L"delImageBtn");
  remove->AddCustomAttribute(L"imageListPath", path.c_str());
  remove->SetPadding(RECT{55, -19, 0, 0});
  remove->SetVisible(false);

  auto* date = new CLabelUI;
  date->ApplyAttributeList(L"width=\"80\" height=\"15\" align=\"center\" ");
  date->SetPadding(RECT{8, 5, 0, 0});
  date->SetText(GetPictureDateText(path).c_str());

  auto* time = new CLabelUI;
  time->ApplyAttributeList(L"width=\"80\" height=\"15\" align=\"center\" ");
  time->SetPadding(RECT{10, 0, 0, 0});
  time->SetText(GetPictureTimeText(path).c_str());

  for (CControlUI* part :
       {static_cast<CControlUI*>(picture), static_cast<CControlUI*>(open), static_cast<CControlUI*>(remove),
        static_cast<CControlUI*>(date), static_cast<CControlUI*>(time)})
    tile->Add(part);
  return tile;
}

void CDevManagerTab::CreateVideoTile(const std::wstring& videoPath, const std::wstring& coverPath, bool recording) {
  (void)coverPath;
  if (!Listed(m_videoList, videoPath)) {
    m_videoList.push_back(videoPath);
    SIZE output{};
    if (m_streams) m_streams->GetOutputSize(&output);
    const std::wstring base = BaseOf(videoPath);
    MakeRecordingThumbnail(base + L".jpg", base + L"-bmp.jpg", output);
  }
  m_recordingPath = videoPath;
  m_lastVideoPath = videoPath;
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
  if (!layout) return;
  layout->AddAt(BuildVideoTile(videoPath, recording, false), 0);
  ++m_videoCounter;
}

bool CDevManagerTab::AddNewVideoTile() {
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
  if (layout) {
    if (CControlUI* tile = m_manager->FindSubControlByName(layout, NameOf(m_lastVideoPath).c_str()))
      layout->Remove(tile);
  }
  CreateVideoTile(m_lastVideoPath, m_recordingCover, false);
  m_recordingPath.clear();
  return true;
}

void CDevManagerTab::ShowPicturesPage() {
  if (auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab")) tab->SelectItem(kPicturePage);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevSet")) option->Selected(false, false);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevVideo")) option->Selected(false, false);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevPic")) option->Selected(true, false);
}

void CDevManagerTab::CreatePictureTile(const std::wstring& snapshotPath) {
  const int id = static_cast<int>(m_pictureList.size());
  if (!Listed(m_pictureList, snapshotPath)) m_pictureList.push_back(snapshotPath);
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture");
  if (!layout) return;
  layout->AddAt(BuildPictureTile(snapshotPath, id, false), 0);
}

void CDevManagerTab::ShowDevicePage() {
  // The page tab and its marker are the main window's, outside this tab.
  if (!m_manager) return;
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, L"camMgrTab");
  auto* slider = FindControlAs<CSliderUI>(m_manager, L"camMgrTabSlider");
  if (!tab || !slider) return;
  tab->SelectItem(0);
  slider->SetValue(12);
}

// ---- tile texts ----------------------------------------------------------------------------------

std::wstring CDevManagerTab::GetVideoDateText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::wstring CDevManagerTab::GetPictureDateText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::wstring CDevManagerTab::GetPictureTimeText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d:%02d", t.tm_hour, t.tm_min);
}

std::wstring CDevManagerTab::GetVideoLengthText(const std::wstring& path) {
  int64_t duration = m_streams ? m_streams->GetMediaDuration(WideToUtf8(path).c_str()) : 0;
  if (duration < 0) duration = 0;
  const int64_t seconds = duration / 1000000;
  wchar_t text[64] = {};
  std::swprintf(text, 64, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}

// ---- buttons and hover ---------------------------------------------------------------------------

void CDevManagerTab::OnOpenVideoButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_selectedPath = msg.pSender->GetCustomAttribute(L"videoListPath");
  PostMessageW(m_master, UWM_RECORD_OPEN, 0, 0);
}

void CDevManagerTab::OnDeleteVideoButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_selectedPath = msg.pSender->GetCustomAttribute(L"videoListPath");
  PostMessageW(m_master, UWM_RECORD_DELETE, 0, 0);
}

void CDevManagerTab::OnOpenPictureButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_selectedPath = msg.pSender->GetCustomAttribute(L"imageListPath");
  PostMessageW(m_master, UWM_RECORD_OPEN, 0, 0);
}

void CDevManagerTab::OnDeletePictureButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_selectedPath = msg.pSender->GetCustomAttribute(L"imageListPath");
  PostMessageW(m_master, UWM_RECORD_DELETE, 0, 0);
}

void CDevManagerTab::ShowTileButtons(const std::wstring& openName, const std::wstring& deleteName, bool visible) {
  // An empty name would find the first unnamed control of the tab (before any hover, nothing is
  // remembered).
  for (const std::wstring& name : {openName, deleteName})
    if (!name.empty())
      if (CControlUI* button = FindControlAs<CControlUI>(m_manager, this, name.c_str())) button->SetVisible(visible);
}

void CDevManagerTab::OnTileMouseEnter(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  // Only a tile carries its id; a sender without one (a tile's own button) would otherwise leave
  // buttons that no control has as the hovered ones and put the hover picture on the button.
  const std::wstring videoId = sender->GetCustomAttribute(L"videoID");
  if (std::wstring(sender->GetCustomAttribute(L"videoLayoutKeyName")) == L"videoLayoutKeyName" && !videoId.empty()) {
    m_shownOpenButton = L"btnOpenVideoPath" + videoId;
    m_shownDeleteButton = L"btnDelVideo" + videoId;
    ShowTileButtons(m_shownOpenButton, m_shownDeleteButton, true);
    m_hoveredTile = sender->GetName().GetData();
    if (CControlUI* tile = FindControlAs<CControlUI>(m_manager, this, m_hoveredTile.c_str()))
      tile->SetBkImage(m_hoverImage.c_str());
  }
  const std::wstring imageId = sender->GetCustomAttribute(L"imageID");
  if (std::wstring(sender->GetCustomAttribute(L"imageLayoutKeyName")) == L"imageLayoutKeyName" && !imageId.empty()) {
    m_shownOpenButton = L"btnOpenImagePath" + imageId;
    m_shownDeleteButton = L"btnDelImage" + imageId;
    ShowTileButtons(m_shownOpenButton, m_shownDeleteButton, true);
    m_hoveredTile = sender->GetName().GetData();
  }
}

void CDevManagerTab::OnTileMouseLeave(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  // Leaving a tile for one of its own buttons keeps the buttons.
  if (*sender->GetCustomAttribute(L"videoOptionKeyName") || *sender->GetCustomAttribute(L"imageOptionKeyName") ||
      *sender->GetCustomAttribute(L"videoListBtnKeyName"))
    return;
  CControlUI* tile =
      m_hoveredTile.empty() ? nullptr : FindControlAs<CControlUI>(m_manager, this, m_hoveredTile.c_str());
  if (tile) {
    const RECT& r = tile->GetPos();
    if (msg.ptMouse.x >= r.left && msg.ptMouse.x <= r.right && msg.ptMouse.y >= r.top && msg.ptMouse.y <= r.bottom)
      return;
  }
  ShowTileButtons(m_shownOpenButton, m_shownDeleteButton, false);
  if (tile) tile->SetBkImage(L" ");
}

void CDevManagerTab::PostRecordMenu() {
  if (m_master) PostMessageW(m_master, UWM_SHOW_RECORD_MENU, 0, 0);
}

// ---- open and delete -----------------------------------------------------------------------------

void CDevManagerTab::OpenSelectedRecord() {
  if (!m_streams) return;
  const std::wstring data = DataFolder();
  const std::wstring snapshots = SnapshotFolder(), videos = data + L"/Records/Videos";
  for (const std::wstring& folder : {data, data + L"/Records", snapshots, videos})
    Win32CreateDirectories(WideToUtf8(folder));
  struct stat st {};
  if (stat(WideToUtf8(m_selectedPath).c_str(), &st) != 0) {
    if (m_master) PostMessageW(m_master, UWM_SHOW_FILE_MISSING_CUE, 0, 0);
    if (CControlUI* option = FindControlAs<CControlUI>(m_manager, this, m_selectedPath.c_str()))
      option->SetBkImage(m_errorImage.c_str());
    return;
  }
  if (m_selectedPath.empty()) return;
  // The file manager opens the folder, not the file.
  const std::wstring ext = L"." + ExtOf(m_selectedPath);
  if (ext == L".jpg")
    ShellExecuteW(nullptr, L"explore", snapshots.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  else if (ext == L".flv")
    ShellExecuteW(nullptr, L"explore", videos.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CDevManagerTab::DeleteSelectedRecord() {
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab");
  if (!tab) return;
  const int page = tab->GetCurSel();
  if ((page != kVideoPage && page != kPicturePage) || m_selectedPath.empty()) return;
  if (m_selectedPath == m_recordingPath) {
    if (m_master) PostMessageW(m_master, UWM_TIP_FILE_RECORDING, 0, 0);
    return;
  }
  const std::wstring base = BaseOf(m_selectedPath);
  // Results are not looked at: a file already gone still loses its tile.
  std::error_code ignored;
  namespace fs = std::filesystem;
  if (ExtOf(m_selectedPath) == L"flv") fs::remove(fs::path(WideToUtf8(base + L".jpg")), ignored);
  fs::remove(fs::path(WideToUtf8(m_selectedPath)), ignored);
  fs::remove(fs::path(WideToUtf8(base + L"-bmp.jpg")), ignored);
  auto* layout =
      FindControlAs<CTileLayoutUI>(m_manager, this, page == kVideoPage ? L"TileLayoutVideo" : L"TileLayoutPicture");
  if (!layout) return;
  if (CControlUI* tile = m_manager->FindSubControlByName(layout, NameOf(m_selectedPath).c_str())) layout->Remove(tile);
}
