// The device tab's video and picture pages: one tile per recording or snapshot of the data folder,
// kept current as recordings start and end and snapshots are taken; a tile's open and delete
// buttons show while the pointer is over it.
#include "devices/CDevManagerTab.h"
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

// Indexes of the pages in devMgrTab. ShowPicturesPage selects by them and DeleteSelectedRecord
// chooses the tile layout by them, so they must follow the order of the pages in the tab.
constexpr int kVideoPage = 1, kPicturePage = 2;

using Records = CRecordings;

}  // namespace

// ---- folders -------------------------------------------------------------------------------------

bool CDevManagerTab::OutputIsPortrait(bool* known) {
  // Without the engine the result is false, the same as for a landscape output; known lets a
  // caller tell the two apart. A square output is not portrait either, since the comparison below
  // is strict.
  if (known) *known = m_streams != nullptr;
  if (!m_streams) return false;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  return output.cx < output.cy;
}

// Asked anew on each call because the folder depends on the output's present orientation; an
// unknown orientation gives the landscape folder.
std::wstring CDevManagerTab::SnapshotFolder() { return m_records.SnapshotFolder(OutputIsPortrait()); }

// ---- listings ------------------------------------------------------------------------------------

void CDevManagerTab::LoadVideoList() {
  // Tiles and remembered paths are emptied together before the folder is read again, so neither
  // keeps entries the other lacks. m_videoCounter is not reset, so the new tiles get ids that the
  // removed ones did not use.
  if (auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo")) layout->RemoveAll();
  m_records.ClearVideos();
  LoadVideos(m_records.VideosFolder(), true);
}

void CDevManagerTab::LoadPictureList() {
  if (auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture")) layout->RemoveAll();
  m_records.ClearPictures();
  LoadPictures(SnapshotFolder());
}

void CDevManagerTab::LoadVideos(const std::wstring& folder, bool buildTiles) {
  // The thumbnails need the output size, so without the engine no video is listed at all; after
  // LoadVideoList the page then stays empty.
  if (!m_streams) return;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  for (const std::wstring& path : m_records.ListVideos(folder)) {
    // Runs before the buildTiles test: a call with false adds no tiles or paths and just makes the
    // thumbnails of the folder. The tile built below takes this thumbnail as its background.
    MakeRecordingThumbnail(Records::CoverOf(path), Records::ThumbnailOf(path), output);
    if (!buildTiles) continue;
    m_records.AddVideo(path);
    auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
    if (!layout) return;
    layout->Add(BuildVideoTile(path, false, true));
    // Counted up after the tile is built, because BuildVideoTile reads the counter for the tile's
    // id and for the names of its buttons.
    ++m_videoCounter;
  }
}

void CDevManagerTab::LoadPictures(const std::wstring& folder) {
  // Ids start at 0 for each listing, so three files get 0, 1 and 2. CreatePictureTile carries on
  // from the number of remembered pictures, which would give the next snapshot 3.
  int id = 0;
  for (const std::wstring& path : m_records.ListPictures(folder)) {
    auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture");
    if (!layout) return;
    layout->Add(BuildPictureTile(path, id++, true));
    m_records.AddPicture(path);
  }
}

// ---- tiles ---------------------------------------------------------------------------------------

CControlUI* CDevManagerTab::BuildVideoTile(const std::wstring& videoPath, bool recording, bool listed) {
  // The id ties a tile to its buttons: with the counter at 7 the tile carries videoID 7 and the
  // buttons are btnOpenVideoPath7 and btnDelVideo7. OnTileMouseEnter puts these names together
  // again from videoID, so both places must use the same prefixes.
  const std::wstring id = std::to_wstring(m_videoCounter);
  const std::wstring name = Records::NameOf(videoPath);
  auto* tile = new CHorizontalLayoutUI;
  tile->ApplyAttributeList(L"enabled=\"true\" width=\"320\" height=\"80\" ");
  // AddNewVideoTile, DeleteSelectedRecord and the hover code find the tile by this name, which
  // comes from NameOf and is not the full path.
  tile->SetName(name.c_str());
  // A marker whose value equals its key; OnTileMouseEnter compares against it to recognise a video
  // tile.
  tile->AddCustomAttribute(L"videoLayoutKeyName", L"videoLayoutKeyName");
  // OnTileMouseLeave tests whether this is set, so it must not be empty on a tile.
  tile->AddCustomAttribute(L"videoOptionKeyName", videoPath.c_str());
  tile->AddCustomAttribute(L"videoID", id.c_str());
  tile->SetPadding(RECT{0, 10, 0, 0});

  auto* cover = new COptionUI;
  cover->ApplyAttributeList(
      recording ? L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                  L"foreimage=\"img/recording.png\" selectedimage=\"img/round_corner_cover_border.png\" "
                : L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                  L"foreimage=\"img/videoLoog.png\" selectedimage=\"img/round_corner_cover_border.png\" ");
  // The cover is named by the full path, unlike the tile: OpenSelectedRecord looks it up by the
  // selected path to put the error picture on it.
  cover->SetName(videoPath.c_str());
  cover->SetPadding(RECT{10, 10, 0, 0});
  cover->SetBkImage(Records::ThumbnailOf(videoPath).c_str());
  // With the mouse disabled, the hit test passes over the cover and its labels and finds the tile,
  // whose attributes the hover handlers need.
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
  // Set on tiles that LoadVideos builds from the folder; those from CreateVideoTile go without it.
  // Nothing else in a video tile depends on listed.
  if (listed) open->AddCustomAttribute(L"videoListLayoutKeyName", name.c_str());
  open->SetPadding(RECT{0, 50, 0, 0});
  // Both buttons start hidden, and ShowTileButtons reveals them by name when the pointer enters
  // the tile.
  open->SetVisible(false);

  auto* remove = new CButtonUI;
  remove->ApplyAttributeList(
      L"width=\"15\" height=\"15\" normalimage=\"img/delete_dev_file.png\" hotimage=\"img/delete_dev_file_hot.png\" ");
  remove->SetName((L"btnDelVideo" + id).c_str());
  remove->AddCustomAttribute(L"videoListBtnKeyName", L"delVideoBtn");
  remove->AddCustomAttribute(L"videoListPath", videoPath.c_str());
  remove->SetPadding(RECT{10, 50, 0, 0});
  remove->SetVisible(false);

  // The order here is the order from left to right, and the paddings above count on it. The casts
  // give the list one element type, which the braced loop needs.
  for (CControlUI* part :
       {static_cast<CControlUI*>(cover), static_cast<CControlUI*>(date), static_cast<CControlUI*>(length),
        static_cast<CControlUI*>(open), static_cast<CControlUI*>(remove)})
    tile->Add(part);
  return tile;
}

CControlUI* CDevManagerTab::BuildPictureTile(const std::wstring& path, int id, bool listed) {
  // Without the engine the size stays 0 by 0, and the comparison below then picks the tall tile.
  SIZE output{};
  if (m_streams) m_streams->GetOutputSize(&output);
  // A square output gets the tall tiles, though it is listed from the landscape folder.
  const bool tall = output.cx <= output.cy;
  const std::wstring idText = std::to_wstring(id);
  auto* tile = new CVerticalLayoutUI;
  tile->ApplyAttributeList(tall ? L"enabled=\"true\" width=\"100\" height=\"200\" "
                                : L"enabled=\"true\" width=\"100\" height=\"130\" ");
  tile->SetName(Records::NameOf(path).c_str());
  // The same kind of marker as on video tiles, under a key of its own, so OnTileMouseEnter can
  // tell the two kinds of tile apart.
  tile->AddCustomAttribute(L"imageLayoutKeyName", L"imageLayoutKeyName");
  tile->AddCustomAttribute(L"imageOptionKeyName", path.c_str());
  tile->AddCustomAttribute(L"imageID", idText.c_str());

  // The edition macros expand to string literals that join their neighbours at compile time. The
  // tall frames are named per edition, while the landscape ones are shared.
  std::wstring attributes = tall ? L"enabled=\"true\" height=\"142\" width=\"80\" normalimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER)
                                   L"_round_corner_cover.png\" selectedimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER)
                                   L"_round_corner_cover_border.png\" "
                                 : L"enabled=\"true\" height=\"62\" width=\"80\" normalimage=\"img/round_corner_cover.png\" "
                                   L"selectedimage=\"img/round_corner_cover_border.png\" ";
  // Tiles from the folder listing also get a hot image; those that CreatePictureTile adds for a
  // new snapshot do not.
  if (listed) attributes += L"hotimage=\"img/" EDITION_WIDE(EDITION_WORD_LOWER) L"_round_corner_cover_border.png\" ";
  auto* picture = new COptionUI;
  picture->ApplyAttributeList(attributes.c_str());
  // The full path again, so that OpenSelectedRecord can find the picture of a file that is
  // missing.
  picture->SetName(path.c_str());
  picture->SetPadding(RECT{10, 10, 0, 0});
  picture->SetBkImage(path.c_str());
  picture->SetMouseEnabled(false);

  auto* open = new CButtonUI;
  open->ApplyAttributeList(L"width=\"16\" height=\"19\" ");
  // The button is 19 pixels high but the icon is drawn into its top 16, which leaves a 3 pixel gap
  // below it.
  open->SetNormalImage(L"file = 'img/open_dev_img_file.png' dest='0,0,16,16'");
  open->SetHotImage(L"file = 'img/open_dev_img_file_hot.png' dest='0,0,16,16'");
  open->SetName((L"btnOpenImagePath" + idText).c_str());
  open->AddCustomAttribute(L"imageListBtnKeyName", L"openImagePathBtn");
  open->AddCustomAttribute(L"imageListPath", path.c_str());
  // The top padding of -19 cancels the button's own height, so the button lies over the bottom of
  // the picture and takes no room in the column. In a tall tile the picture ends at 10 + 142 = 152
  // and the button covers 133 to 152; the next part starts from 152 again. The delete button does
  // the same, which puts both in one row, at 30 and 55 from the left.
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

  // Stacked from top to bottom in this order. The buttons must directly follow the picture, as
  // their negative padding is measured from its lower edge.
  for (CControlUI* part :
       {static_cast<CControlUI*>(picture), static_cast<CControlUI*>(open), static_cast<CControlUI*>(remove),
        static_cast<CControlUI*>(date), static_cast<CControlUI*>(time)})
    tile->Add(part);
  return tile;
}

void CDevManagerTab::CreateVideoTile(const std::wstring& videoPath, const std::wstring& coverPath, bool recording) {
  (void)coverPath;
  // The thumbnail is made just when AddVideo returns true; the tile further down is built either
  // way.
  if (m_records.AddVideo(videoPath)) {
    SIZE output{};
    if (m_streams) m_streams->GetOutputSize(&output);
    MakeRecordingThumbnail(Records::CoverOf(videoPath), Records::ThumbnailOf(videoPath), output);
  }
  // Marks the path as the one being recorded, even if the layout is missing and no tile appears.
  // When a recording has ended, the caller has to undo this, as AddNewVideoTile does with
  // EndRecording.
  m_records.SetRecordingPath(videoPath);
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
  if (!layout) return;
  // Position 0 puts the new recording at the front, whereas LoadVideos appends in the order of the
  // listing.
  layout->AddAt(BuildVideoTile(videoPath, recording, false), 0);
  ++m_videoCounter;
}

// Swaps the tile of a recording that has ended for one with the ordinary cover, thumbnail and
// length.
bool CDevManagerTab::AddNewVideoTile() {
  const std::wstring video = m_records.LastVideoPath();
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutVideo");
  if (layout) {
    // The old tile goes first: both share one name, so a search after the new tile is in place
    // could find and remove the wrong one.
    if (CControlUI* tile = m_manager->FindSubControlByName(layout, Records::NameOf(video).c_str()))
      layout->Remove(tile);
  }
  CreateVideoTile(video, m_recordingCover, false);
  // Must come after CreateVideoTile, which sets the recording path again; in the other order the
  // finished file would still count as being recorded.
  m_records.EndRecording();
  return true;
}

void CDevManagerTab::ShowPicturesPage() {
  // The page is switched directly and not by a click on its option, so the three options are then
  // set by hand to match it.
  if (auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab")) tab->SelectItem(kPicturePage);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevSet")) option->Selected(false, false);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevVideo")) option->Selected(false, false);
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optDevPic")) option->Selected(true, false);
}

void CDevManagerTab::CreatePictureTile(const std::wstring& snapshotPath) {
  // Read before AddPicture, so the count of pictures so far is the next free number in a fresh
  // listing that starts at 0.
  const int id = static_cast<int>(m_records.Pictures().size());
  m_records.AddPicture(snapshotPath);
  auto* layout = FindControlAs<CTileLayoutUI>(m_manager, this, L"TileLayoutPicture");
  if (!layout) return;
  layout->AddAt(BuildPictureTile(snapshotPath, id, false), 0);
}

void CDevManagerTab::ShowDevicePage() {
  // The page tab and its marker are the main window's, outside this tab.
  if (!m_manager) return;
  // These lookups leave out this tab and search the whole window, since both controls lie outside
  // it.
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, L"camMgrTab");
  auto* slider = FindControlAs<CSliderUI>(m_manager, L"camMgrTabSlider");
  // Both controls are needed before either changes, so the marker cannot end up pointing at a page
  // that is not shown.
  if (!tab || !slider) return;
  tab->SelectItem(0);
  slider->SetValue(12);
}

// ---- tile texts ----------------------------------------------------------------------------------

std::wstring CDevManagerTab::GetVideoDateText(const std::wstring& path) { return Records::VideoDateText(path); }

std::wstring CDevManagerTab::GetPictureDateText(const std::wstring& path) { return Records::PictureDateText(path); }

std::wstring CDevManagerTab::GetPictureTimeText(const std::wstring& path) { return Records::PictureTimeText(path); }

std::wstring CDevManagerTab::GetVideoLengthText(const std::wstring& path) {
  // The engine takes the path as UTF-8. Without an engine the text is made for a duration of 0.
  return Records::LengthText(m_streams ? m_streams->GetMediaDuration(WideToUtf8(path).c_str()) : 0);
}

// ---- buttons and hover ---------------------------------------------------------------------------

void CDevManagerTab::OnOpenVideoButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  // The handler stores the selection and leaves the work to the posted message, so the selection
  // has to be set first. A later click replaces it.
  m_records.Select(msg.pSender->GetCustomAttribute(L"videoListPath"));
  PostMessageW(m_master, UWM_RECORD_OPEN, 0, 0);
}

void CDevManagerTab::OnDeleteVideoButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_records.Select(msg.pSender->GetCustomAttribute(L"videoListPath"));
  // Posting lets this handler return before the message is handled, so the tile is not destroyed
  // while its own button is still reporting the click.
  PostMessageW(m_master, UWM_RECORD_DELETE, 0, 0);
}

// Pictures share the selection and the messages with videos. OpenSelectedRecord later tells them
// apart by extension, and DeleteSelectedRecord by the page on show.
void CDevManagerTab::OnOpenPictureButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_records.Select(msg.pSender->GetCustomAttribute(L"imageListPath"));
  PostMessageW(m_master, UWM_RECORD_OPEN, 0, 0);
}

void CDevManagerTab::OnDeletePictureButton(TNotifyUI& msg) {
  if (!m_master || !msg.pSender) return;
  m_records.Select(msg.pSender->GetCustomAttribute(L"imageListPath"));
  PostMessageW(m_master, UWM_RECORD_DELETE, 0, 0);
}

// Buttons are looked up by name each time and no pointers are kept, so a tile removed in the
// meantime is simply not found.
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
    // The name is kept for OnTileMouseLeave, which finds the tile through it again; a stored
    // pointer could outlive the tile.
    m_hoveredTile = sender->GetName().GetData();
    if (CControlUI* tile = FindControlAs<CControlUI>(m_manager, this, m_hoveredTile.c_str()))
      tile->SetBkImage(m_hoverImage.c_str());
  }
  // The two markers are set by different builders, so one tile takes one of the two branches.
  // Picture tiles show their buttons but get no hover picture.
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
    // Catches senders the test above lets through, such as a picture's own button, which carries
    // imageListBtnKeyName. While the pointer is still within the tile the buttons stay. The edges
    // count as inside: with a right edge of 320, x = 320 keeps them and 321 hides them.
    const RECT& r = tile->GetPos();
    if (msg.ptMouse.x >= r.left && msg.ptMouse.x <= r.right && msg.ptMouse.y >= r.top && msg.ptMouse.y <= r.bottom)
      return;
  }
  // Works from the remembered names, so it also runs when the tile itself can no longer be found.
  ShowTileButtons(m_shownOpenButton, m_shownDeleteButton, false);
  if (tile) tile->SetBkImage(L" ");
}

void CDevManagerTab::PostRecordMenu() {
  if (m_master) PostMessageW(m_master, UWM_SHOW_RECORD_MENU, 0, 0);
}

// ---- open and delete -----------------------------------------------------------------------------

void CDevManagerTab::OpenSelectedRecord() {
  if (!m_streams) return;
  const bool portrait = OutputIsPortrait();
  // Comes first so that the folder opened below exists. The orientation is read once, which makes
  // the folder created and the folder shown the same even if the output changes in between.
  m_records.MakeFolders(portrait);
  const std::wstring& selected = m_records.SelectedPath();
  if (!m_records.SelectedExists()) {
    if (m_master) PostMessageW(m_master, UWM_SHOW_FILE_MISSING_CUE, 0, 0);
    // Finds the cover or picture control, which is named by the full path, and not the tile around
    // it. The tile stays until the record is deleted.
    if (CControlUI* option = FindControlAs<CControlUI>(m_manager, this, selected.c_str()))
      option->SetBkImage(m_errorImage.c_str());
    return;
  }
  if (selected.empty()) return;
  // The file manager opens the folder, not the file.
  const std::wstring ext = L"." + Records::ExtOf(selected);
  // The extension picks the folder: a .jpg opens the snapshot folder of the present orientation, a
  // .flv the videos folder, and any other file opens nothing.
  if (ext == L".jpg")
    ShellExecuteW(nullptr, L"explore", m_records.SnapshotFolder(portrait).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  else if (ext == L".flv")
    ShellExecuteW(nullptr, L"explore", m_records.VideosFolder().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CDevManagerTab::DeleteSelectedRecord() {
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab");
  if (!tab) return;
  // The page decides which layout loses a tile, so it is checked before anything is deleted; on
  // another page the selected file is left alone.
  const int page = tab->GetCurSel();
  if (page != kVideoPage && page != kPicturePage) return;
  // A file still being recorded is kept and the main window is asked to show a tip. Of the three
  // results, kDeleted alone goes on to remove the tile.
  switch (m_records.DeleteSelected()) {
    case CRecordings::DeleteResult::kRecording:
      if (m_master) PostMessageW(m_master, UWM_TIP_FILE_RECORDING, 0, 0);
      return;
    case CRecordings::DeleteResult::kNothingSelected:
      return;
    case CRecordings::DeleteResult::kDeleted:
      break;
  }
  // A file already gone still loses its tile.
  auto* layout =
      FindControlAs<CTileLayoutUI>(m_manager, this, page == kVideoPage ? L"TileLayoutVideo" : L"TileLayoutPicture");
  if (!layout) return;
  // The selected path is still read after the deletion, so DeleteSelected must leave it in place.
  // The search is limited to one layout because a video and a picture may have the same name.
  if (CControlUI* tile = m_manager->FindSubControlByName(layout, Records::NameOf(m_records.SelectedPath()).c_str()))
    layout->Remove(tile);
}
