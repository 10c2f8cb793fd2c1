// The device tab's video and picture pages with the real main window and engine: recordings and
// snapshots of the data folder listed as tiles, newest first; thumbnails from the covers; a tile's
// buttons on hover; "open" showing the folder through the shell; delete removing files and tile but
// never the recording being written; a snapshot adding its tile on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "devices/CDevManagerTab.h"
#include "duilib/CContainerUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CTabLayoutUI.h"
#include "edition.h"
#include "gdiplus/CImage.h"
#include "protocol/WindowMessages.h"
#include "win32/shell.h"

namespace {

namespace fs = std::filesystem;

const wchar_t* const kVideos[] = {L"20250101100000000", L"20250102100000000", L"20250103100000000"};

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void WriteCover(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  CImage cover;
  ASSERT_TRUE(cover.Create(width, height, 24));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) static_cast<uint8_t*>(cover.GetPixelAddress(x, y))[1] = 200;  // green
  ASSERT_EQ(cover.Save(path.wstring().c_str()), S_OK);
}

class RecordingsBrowserTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    records_ = fs::path(Win32UserDataDir()) / "Records";
    fs::remove_all(records_);
    const fs::path videos = records_ / "Videos";
    // The middle recording has no cover; the newest one has a thumbnail left from an older listing.
    WriteFile(videos / (std::wstring(kVideos[0]) + L".flv"), "flv");
    WriteCover(videos / (std::wstring(kVideos[0]) + L".jpg"), 1280, 720);
    WriteFile(videos / (std::wstring(kVideos[1]) + L".flv"), "flv");
    WriteFile(videos / (std::wstring(kVideos[2]) + L".flv"), "flv");
    WriteCover(videos / (std::wstring(kVideos[2]) + L".jpg"), 1280, 720);
    WriteFile(videos / (std::wstring(kVideos[2]) + L"-bmp.jpg"), "stale");
    WriteFile(videos / "notes.txt", "not a recording");
    for (const char* folder : {"ImagesH", "ImagesV"}) {
      WriteCover(records_ / folder / "20250101090000000.jpg", 64, 48);
      WriteCover(records_ / folder / "20250102090000000.jpg", 64, 48);
      WriteFile(records_ / folder / "20250102090000000-bmp.jpg", "skipped");
    }
  }
  void TearDown() override {
    Win32SetShellRecorder(nullptr, nullptr);
    MasterWndTest::TearDown();
  }

  CDevManagerTab* Tab() { return window_->GetDevTab(); }
  bool Portrait() {
    SIZE output{};
    window_->GetStreams()->GetOutputSize(&output);
    return output.cx < output.cy;
  }
  fs::path Videos() const { return records_ / "Videos"; }
  fs::path Snapshots() { return records_ / (Portrait() ? "ImagesV" : "ImagesH"); }
  DuiLib::CContainerUI* Layout(const wchar_t* name) {
    return driver_->FindAs<DuiLib::CContainerUI>(name, L"Container");
  }
  std::vector<std::wstring> TileNames(const wchar_t* layoutName) {
    std::vector<std::wstring> names;
    if (auto* layout = Layout(layoutName))
      for (int i = 0; i < layout->GetCount(); ++i) names.push_back(layout->GetItemAt(i)->GetName().GetData());
    return names;
  }
  DuiLib::CContainerUI* Tile(const wchar_t* layoutName, int index) {
    auto* layout = Layout(layoutName);
    if (!layout || index >= layout->GetCount()) return nullptr;
    return static_cast<DuiLib::CContainerUI*>(layout->GetItemAt(index)->GetInterface(L"Container"));
  }
  // The name of a tile's button as its custom id gives it.
  std::wstring Button(DuiLib::CContainerUI* tile, const wchar_t* prefix, const wchar_t* idKey) {
    return std::wstring(prefix) + tile->GetCustomAttribute(idKey);
  }
  void ShowPage(int page) {
    auto* tab = driver_->FindAs<DuiLib::CTabLayoutUI>(L"devMgrTab", L"TabLayout");
    ASSERT_NE(tab, nullptr);
    tab->SelectItem(page);
    ASSERT_EQ(driver_->GetCurSel(L"devMgrTab"), page);
  }
  // A recording starts as the main window starts one: its file and cover, then its tile on top.
  fs::path StartRecording() {
    const fs::path recording = Videos() / L"20250104100000000.flv";
    WriteFile(recording, "flv");
    WriteCover(Videos() / L"20250104100000000.jpg", 1280, 720);
    Tab()->SetRecordingFile((Videos() / L"20250104100000000.jpg").wstring());
    Tab()->CreateVideoTile(recording.wstring(), (Videos() / L"20250104100000000.jpg").wstring(), true);
    return recording;
  }
  // Every message posted to the window so far has run.
  void Drain() {
    constexpr UINT kSentinel = 0x7FF1;
    PostMessageW(Hwnd(), kSentinel, 0, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return !Seen()[kSentinel].empty(); }));
    Seen()[kSentinel].clear();
  }

  fs::path records_;
};

TEST_F(RecordingsBrowserTest, RecordingsAndSnapshotsAreListedNewestFirstWithThumbnailsFromTheCovers) {
  EXPECT_EQ(TileNames(L"TileLayoutVideo"),
            (std::vector<std::wstring>{std::wstring(kVideos[2]) + L".flv", std::wstring(kVideos[1]) + L".flv",
                                       std::wstring(kVideos[0]) + L".flv"}));
  const bool portrait = Portrait();
  for (int i = 0; i < 3; ++i) {
    const fs::path thumb = Videos() / (std::wstring(kVideos[i]) + L"-bmp.jpg");
    CImage picture;
    ASSERT_EQ(picture.Load(thumb.wstring().c_str()), S_OK) << thumb;  // the stale one rewritten too
    EXPECT_EQ(picture.GetWidth(), portrait ? 80 : 96);
    EXPECT_EQ(picture.GetHeight(), portrait ? 104 : 72);
    // The middle of the thumbnail: the green cover, or black without one.
    const auto* p =
        static_cast<const uint8_t*>(picture.GetPixelAddress(picture.GetWidth() / 2, picture.GetHeight() / 2));
    if (i == 1)
      EXPECT_LT(p[1], 30);
    else
      EXPECT_GT(p[1], 150);
    // The tile's cover option shows the thumbnail; the length of an unreadable video is zero.
    DuiLib::CContainerUI* tile = Tile(L"TileLayoutVideo", 2 - i);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->GetCount(), 5);
    EXPECT_EQ(tile->GetItemAt(0)->GetName().GetData(), (Videos() / (std::wstring(kVideos[i]) + L".flv")).wstring());
    EXPECT_EQ(tile->GetItemAt(0)->GetBkImage().GetData(), thumb.wstring());
    EXPECT_EQ(tile->GetItemAt(2)->GetText().GetData(), std::wstring(L"00:00:00"));
  }
  // The date is the file's creation in UTC+8: the files were made moments ago.
  const std::wstring date = Tile(L"TileLayoutVideo", 0)->GetItemAt(1)->GetText().GetData();
  auto format = [](time_t at) {
    at += 8 * 3600;
    std::tm t{};
    gmtime_r(&at, &t);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    return std::wstring(text);
  };
  const time_t now = std::time(nullptr);
  EXPECT_TRUE(date == format(now) || date == format(now - 60) || date == format(now - 120)) << WideToUtf8(date);

  // Snapshots of the output's orientation only, without thumbnails; the tall tiles on a portrait output.
  EXPECT_EQ(TileNames(L"TileLayoutPicture"),
            (std::vector<std::wstring>{L"20250102090000000.jpg", L"20250101090000000.jpg"}));
  DuiLib::CContainerUI* picture = Tile(L"TileLayoutPicture", 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetItemAt(0)->GetBkImage().GetData(), (Snapshots() / L"20250102090000000.jpg").wstring());
  EXPECT_EQ(picture->GetFixedHeight(), portrait ? 200 : 130);
}

TEST_F(RecordingsBrowserTest, DeleteRemovesTheFilesAndTileButNeverTheRecordingBeingWritten) {
  TapMessages();
  ShowPage(1);
  // A recording starts: its tile comes on top with the recording picture.
  const fs::path recording = StartRecording();
  ASSERT_EQ(TileNames(L"TileLayoutVideo").front(), L"20250104100000000.flv");
  auto* cover = static_cast<DuiLib::COptionUI*>(Tile(L"TileLayoutVideo", 0)->GetItemAt(0));
  EXPECT_EQ(cover->GetForeImage().GetData(), std::wstring(L"img/recording.png"));
  EXPECT_TRUE(fs::exists(Videos() / L"20250104100000000-bmp.jpg"));

  // Its delete button gives the cue and keeps file and tile.
  ASSERT_TRUE(
      driver_->Inject(Button(Tile(L"TileLayoutVideo", 0), L"btnDelVideo", L"videoID").c_str(), DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Seen()[UWM_TIP_FILE_RECORDING].empty(); }));
  Drain();
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_EQ(TileNames(L"TileLayoutVideo").size(), 4u);

  // The recording ends: its tile is rebuilt as a finished one, still on top.
  EXPECT_TRUE(Tab()->AddNewVideoTile());
  ASSERT_EQ(TileNames(L"TileLayoutVideo").size(), 4u);
  cover = static_cast<DuiLib::COptionUI*>(Tile(L"TileLayoutVideo", 0)->GetItemAt(0));
  EXPECT_EQ(cover->GetForeImage().GetData(), std::wstring(L"img/videoLoog.png"));
  EXPECT_TRUE(Tab()->GetRecordingPath().empty());

  // An older recording goes with its cover and thumbnail; nothing else in the folder is touched.
  const std::wstring oldest = std::wstring(kVideos[0]) + L".flv";
  DuiLib::CContainerUI* tile = Tile(L"TileLayoutVideo", 3);
  ASSERT_EQ(tile->GetName().GetData(), oldest);
  ASSERT_TRUE(driver_->Inject(Button(tile, L"btnDelVideo", L"videoID").c_str(), DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !fs::exists(Videos() / oldest); }));
  Drain();
  EXPECT_FALSE(fs::exists(Videos() / (std::wstring(kVideos[0]) + L".jpg")));
  EXPECT_FALSE(fs::exists(Videos() / (std::wstring(kVideos[0]) + L"-bmp.jpg")));
  EXPECT_TRUE(fs::exists(Videos() / "notes.txt"));
  EXPECT_TRUE(fs::exists(Videos() / (std::wstring(kVideos[1]) + L".flv")));
  const std::vector<std::wstring> names = TileNames(L"TileLayoutVideo");
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(std::find(names.begin(), names.end(), oldest), names.end());

  // The same button on the device settings page deletes nothing.
  ShowPage(0);
  ASSERT_TRUE(
      driver_->Inject(Button(Tile(L"TileLayoutVideo", 2), L"btnDelVideo", L"videoID").c_str(), DUI_MSGTYPE_CLICK));
  Drain();
  EXPECT_TRUE(fs::exists(Videos() / (std::wstring(kVideos[1]) + L".flv")));
  EXPECT_EQ(TileNames(L"TileLayoutVideo").size(), 3u);

  // A snapshot is deleted from the picture page.
  ShowPage(2);
  DuiLib::CContainerUI* picture = Tile(L"TileLayoutPicture", 1);
  ASSERT_TRUE(driver_->Inject(Button(picture, L"btnDelImage", L"imageID").c_str(), DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !fs::exists(Snapshots() / "20250101090000000.jpg"); }));
  Drain();
  EXPECT_EQ(TileNames(L"TileLayoutPicture"), (std::vector<std::wstring>{L"20250102090000000.jpg"}));
}

TEST_F(RecordingsBrowserTest, OpenShowsTheFolderAndAMissingFileGivesTheCueAndTheErrorPicture) {
  struct Calls {
    std::vector<Win32ShellCall> calls;
  } seen;
  Win32SetShellRecorder(
      [](const Win32ShellCall& call, void* context) -> intptr_t {
        static_cast<Calls*>(context)->calls.push_back(call);
        return 42;
      },
      &seen);
  TapMessages();
  ASSERT_TRUE(
      driver_->Inject(Button(Tile(L"TileLayoutVideo", 0), L"btnOpenVideoPath", L"videoID").c_str(), DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return seen.calls.size() == 1; }));
  EXPECT_EQ(seen.calls[0].operation, L"explore");
  EXPECT_EQ(seen.calls[0].file, Videos().wstring());
  EXPECT_EQ(seen.calls[0].show, SW_SHOWMAXIMIZED);

  ASSERT_TRUE(driver_->Inject(Button(Tile(L"TileLayoutPicture", 0), L"btnOpenImagePath", L"imageID").c_str(),
                              DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return seen.calls.size() == 2; }));
  EXPECT_EQ(seen.calls[1].file, Snapshots().wstring());

  // A snapshot removed behind the program's back.
  const fs::path gone = Snapshots() / "20250101090000000.jpg";
  fs::remove(gone);
  DuiLib::CContainerUI* tile = Tile(L"TileLayoutPicture", 1);
  ASSERT_TRUE(driver_->Inject(Button(tile, L"btnOpenImagePath", L"imageID").c_str(), DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Seen()[UWM_SHOW_FILE_MISSING_CUE].empty(); }));
  Drain();
  EXPECT_EQ(seen.calls.size(), 2u);
  EXPECT_EQ(tile->GetItemAt(0)->GetBkImage().GetData(), Tab()->GetErrorImage());
  EXPECT_NE(Tab()->GetErrorImage().find(L"Skin/img/" EDITION_WIDE(EDITION_WORD_LOWER) L"_error_file.png"),
            std::wstring::npos);
}

TEST_F(RecordingsBrowserTest, ATilesButtonsShowWhileThePointerIsOverIt) {
  ShowPage(1);
  DuiLib::CContainerUI* tile = Tile(L"TileLayoutVideo", 1);
  ASSERT_NE(tile, nullptr);
  const std::wstring open = Button(tile, L"btnOpenVideoPath", L"videoID"),
                     remove = Button(tile, L"btnDelVideo", L"videoID");
  EXPECT_FALSE(driver_->IsVisible(open.c_str()));
  DuiLib::TNotifyUI enter;
  enter.sType = DUI_MSGTYPE_MOUSEENTER;
  enter.pSender = tile;
  Tab()->OnTileMouseEnter(enter);
  EXPECT_TRUE(driver_->IsVisible(open.c_str()));
  EXPECT_TRUE(driver_->IsVisible(remove.c_str()));
  EXPECT_EQ(tile->GetBkImage().GetData(), Tab()->GetHoverImage());

  // Entering the tile's own open button changes nothing.
  enter.pSender = driver_->Find(open.c_str());
  Tab()->OnTileMouseEnter(enter);
  EXPECT_EQ(driver_->Find(open.c_str())->GetBkImage().GetData(), std::wstring());

  // Leaving to a point inside the tile keeps the buttons; leaving it for good hides them.
  DuiLib::TNotifyUI leave;
  leave.sType = DUI_MSGTYPE_MOUSELEAVE;
  leave.pSender = driver_->Find(L"TileLayoutVideo");
  const RECT r = tile->GetPos();
  leave.ptMouse = POINT{r.left, r.bottom};
  Tab()->OnTileMouseLeave(leave);
  EXPECT_TRUE(driver_->IsVisible(open.c_str()));
  leave.ptMouse = POINT{r.right + 1, r.bottom + 1};
  Tab()->OnTileMouseLeave(leave);
  EXPECT_FALSE(driver_->IsVisible(open.c_str()));
  EXPECT_FALSE(driver_->IsVisible(remove.c_str()));
  EXPECT_EQ(tile->GetBkImage().GetData(), std::wstring(L" "));
}

// What a user sees of the video page: each thumbnail inside its rounded frame, the play mark of a
// finished recording or the red dot of the one being written, and a hovered tile's two buttons.
TEST_F(RecordingsBrowserTest, TheTilesShowThumbnailsInTheirFramesWithTheirMarksAndButtons) {
  ShowPage(1);
  StartRecording();
  DuiLib::CContainerUI* running = Tile(L"TileLayoutVideo", 0);
  DuiLib::CContainerUI* finished = Tile(L"TileLayoutVideo", 1);  // the newest listed, with its green cover
  ASSERT_TRUE(running && finished);
  DuiLib::TNotifyUI enter;
  enter.sType = DUI_MSGTYPE_MOUSEENTER;
  enter.pSender = finished;
  Tab()->OnTileMouseEnter(enter);
  const std::wstring open = Button(finished, L"btnOpenVideoPath", L"videoID");
  const std::wstring remove = Button(finished, L"btnDelVideo", L"videoID");

  std::vector<uint32_t> shot;
  int w = 0, h = 0;
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h ? shot[static_cast<size_t>(y) * w + x] : 0u;
  };
  auto green = [](uint32_t p) { return ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 80; };
  auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90; };
  auto white = [](uint32_t p) { return (p & 0xF0F0F0) == 0xF0F0F0; };
  // Pixels of the buttons' grey icon inside a control.
  auto icon = [&](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += at(x, y) == 0x8A8D99u;
    return n;
  };
  RECT runningCover{}, finishedCover{};
  POINT middle{};
  ASSERT_TRUE(driver_->PumpUntil([&] {
    // Where the new tile's parts are, once the page has laid it out.
    runningCover = running->GetItemAt(0)->GetPos();
    finishedCover = finished->GetItemAt(0)->GetPos();
    middle = POINT{(finishedCover.left + finishedCover.right) / 2, (finishedCover.top + finishedCover.bottom) / 2};
    return runningCover.right > runningCover.left && driver_->SettledScreenshot(Hwnd(), &shot, &w, &h) &&
           red(at(runningCover.left + 12, runningCover.top + 12)) && white(at(middle.x, middle.y));
  })) << std::hex
      << at(runningCover.left + 12, runningCover.top + 12) << " " << at(middle.x, middle.y) << std::dec << " " << w
      << "x" << h << " cover " << runningCover.left << "," << runningCover.top << "," << runningCover.right << ","
      << runningCover.bottom;
  EXPECT_TRUE(green(at(runningCover.left + 60, runningCover.top + 40))) << "the running recording's thumbnail";
  EXPECT_TRUE(green(at(middle.x - 24, middle.y))) << "the finished recording's thumbnail beside its mark";
  EXPECT_TRUE(white(at(finishedCover.left, finishedCover.top))) << "a rounded corner";
  EXPECT_FALSE(red(at(finishedCover.left + 12, finishedCover.top + 12)));
  // The hovered tile's buttons show their icons once the page has laid them out.
  EXPECT_TRUE(driver_->PumpUntil([&] {
    return driver_->SettledScreenshot(Hwnd(), &shot, &w, &h) && icon(driver_->Find(open.c_str())->GetPos()) > 20 &&
           icon(driver_->Find(remove.c_str())->GetPos()) > 10;
  }));
}

TEST_F(RecordingsBrowserTest, ASnapshotShowsThePicturesPageWithItsTileOnTop) {
  ASSERT_TRUE(driver_->Click(L"takePhotoBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return TileNames(L"TileLayoutPicture").size() == 3; }));
  EXPECT_EQ(driver_->GetCurSel(L"devMgrTab"), 2);
  EXPECT_TRUE(driver_->IsSelected(L"optDevPic"));
  EXPECT_FALSE(driver_->IsSelected(L"optDevSet"));
  DuiLib::CContainerUI* tile = Tile(L"TileLayoutPicture", 0);
  const std::wstring path = tile->GetCustomAttribute(L"imageOptionKeyName");
  EXPECT_EQ(fs::path(path).parent_path(), Snapshots());
  EXPECT_EQ(tile->GetCustomAttribute(L"imageID"), std::wstring(L"2"));
  // The engine writes the picture on its own thread.
  ASSERT_TRUE(driver_->PumpUntil([&] { return fs::exists(path); }));
}

}  // namespace
