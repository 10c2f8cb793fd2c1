// The live effects panel beside the hot-key board: browsing by group, a download from the local
// HTTPS resource server at the first click, deleting, importing the user's own sounds through the
// open dialog, keys typed in the panel, and effects dragged onto the board's keys with the real X
// pointer.
#include "LiveEffectFixtures.h"

#include <map>

#include "ZipWriter.h"
#include "edition.h"
#include "win32/file_dialog.h"

namespace {

using namespace liveeffect_test;
namespace fs = std::filesystem;

constexpr int kArrowCursor = 32512, kNoCursor = 32648;

// The board with its panel open, both well inside the screen.
class LiveEffectPanelTest : public HotKeyBoardTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HotKeyBoardTest::SetUp());
    panel_ = board_.GetPanel();
    ASSERT_NE(panel_, nullptr);
    ASSERT_TRUE(clickDriver_->Click(L"btn_selection_open"));
    ASSERT_TRUE(boardDriver_->PumpUntil([&] { return IsWindowVisible(panel_->GetHWND()); }));
    // The panel follows the board.
    SetWindowPos(board_.GetHWND(), HWND_TOPMOST, 700, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    panelDriver_ = std::make_unique<DuiLib::CUITestDriver>(&panel_->GetPaintManager());
    ASSERT_TRUE(panelDriver_->WaitMapped(panel_->GetHWND()));
    RECT panel{}, board{};
    GetWindowRect(panel_->GetHWND(), &panel);
    GetWindowRect(board_.GetHWND(), &board);
    ASSERT_EQ(panel.left, board.left - 320);
    ASSERT_EQ(panel.top, board.top);
    ASSERT_TRUE(panelDriver_->PumpUntil([&] { return LaidOut(Cell(kCategoryAmbience, L"rain")); }));
    // What the panel posts to the main window is kept as it arrives.
    recorder_ = Win32CreateMessageTarget(&LiveEffectPanelTest::Record, this);
    ASSERT_NE(recorder_, nullptr);
    panel_->SetMasterWnd(recorder_);
  }
  static LRESULT Record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER) {
      static_cast<LiveEffectPanelTest*>(Win32GetWindowUserData(hwnd))->posted_.push_back({msg, wParam});
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  void TearDown() override {
    Win32SetFileDialogAnswerer(nullptr, nullptr);
    if (recorder_) DestroyWindow(recorder_);
    panelDriver_.reset();
    if (display_) XCloseDisplay(display_);
    HotKeyBoardTest::TearDown();
  }

  CButtonLayoutUI* Cell(EffectCategory category, const wchar_t* name) { return panel_->FindCell(category, name); }
  bool LaidOut(CButtonLayoutUI* cell) {
    return cell && cell->GetButton()->GetPos().right > cell->GetButton()->GetPos().left;
  }
  // The centre of a cell's button on the screen.
  POINT ScreenCentre(HWND window, DuiLib::CControlUI* control) {
    const RECT r = control->GetPos();
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window, &pt);
    return pt;
  }
  POINT ClientCentre(DuiLib::CControlUI* control) {
    const RECT r = control->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The wParams of the messages of one kind that reached the main window since the last look.
  std::vector<WPARAM> Posted(UINT message) {
    panelDriver_->Pump();
    std::vector<WPARAM> values;
    for (auto it = posted_.begin(); it != posted_.end();) {
      if (it->first == message) {
        values.push_back(it->second);
        it = posted_.erase(it);
      } else {
        ++it;
      }
    }
    return values;
  }
  int IndexOf(EffectCategory category, CButtonLayoutUI* cell) {
    return panel_->GetListLayout(category)->GetItemIndex(cell);
  }
  // Shows a cell's remove button by hovering it, then clicks it.
  bool ClickRemove(CButtonLayoutUI* cell) {
    if (!panelDriver_->MoveTo(ClientCentre(cell->GetButton()))) return false;
    DuiLib::CControlUI* remove = nullptr;
    if (!panelDriver_->PumpUntil([&] {
          for (int i = 0; i < cell->GetCount(); ++i) {
            DuiLib::CControlUI* c = cell->GetItemAt(i);
            if (std::wstring(c->GetCustomAttribute(L"controltype")) == L"closebutton" && c->IsVisible() &&
                c->GetPos().right > c->GetPos().left)
              remove = c;
          }
          return remove != nullptr;
        }))
      return false;
    return panelDriver_->ClickAt(ClientCentre(remove));
  }

  // The real pointer.
  Display* X() {
    if (!display_) display_ = XOpenDisplay(nullptr);
    return display_;
  }
  void PointerTo(POINT screen) {
    XTestFakeMotionEvent(X(), -1, screen.x, screen.y, CurrentTime);
    XSync(X(), False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(X(), 1, down ? True : False, CurrentTime);
    XSync(X(), False);
  }
  bool PointerAt(POINT screen) {
    return boardDriver_->PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == screen.x && now.y == screen.y;
    });
  }

  CLiveEffectWnd* panel_ = nullptr;
  std::unique_ptr<DuiLib::CUITestDriver> panelDriver_;
  Display* display_ = nullptr;
  HWND recorder_ = nullptr;
  std::vector<std::pair<UINT, WPARAM>> posted_;
};

// The sound tab starts on Ambience with the sounds on disk first and the others marked; groups and
// tabs switch the shown list and ask for their tours, and the sound tab returns to its group.
TEST_F(LiveEffectPanelTest, GroupsAndTabsSwitchTheShownList) {
  EXPECT_EQ(panel_->GetCurrentCategory(), kCategoryAmbience);
  EXPECT_EQ(panelDriver_->GetCurSel(L"liveEffectTab"), 0);
  EXPECT_EQ(panelDriver_->GetCurSel(L"liveEffectAudioTab"), 0);
  CButtonLayoutUI* rain = Cell(kCategoryAmbience, L"rain");
  CButtonLayoutUI* wind = Cell(kCategoryAmbience, L"wind");
  ASSERT_TRUE(rain && wind);
  EXPECT_EQ(IndexOf(kCategoryAmbience, rain), 0);
  EXPECT_EQ(IndexOf(kCategoryAmbience, wind), 1);
  EXPECT_EQ(std::wstring(wind->GetButton()->GetForeImage().GetData()), panel_->GetNoDownloadImage());
  EXPECT_TRUE(rain->GetButton()->GetForeImage().IsEmpty());
  EXPECT_EQ(std::wstring(rain->GetButton()->GetText().GetData()), L"Rain");
  EXPECT_EQ(std::wstring(rain->GetCustomAttribute(L"EffectCategory")), L"14");
  EXPECT_FALSE(panelDriver_->IsVisible(L"btn_open_store"));

  ASSERT_TRUE(panelDriver_->Click(L"optMusic"));
  EXPECT_EQ(panel_->GetCurrentCategory(), kCategoryMusic);
  EXPECT_EQ(panelDriver_->GetCurSel(L"liveEffectAudioTab"), 3);
  EXPECT_EQ(Posted(UWM_START_GUIDE), std::vector<WPARAM>{0x8000000});
  ASSERT_TRUE(panelDriver_->Click(L"opt_flash_effect"));
  EXPECT_EQ(panel_->GetCurrentCategory(), kCategoryAiranimation);
  EXPECT_EQ(panelDriver_->GetCurSel(L"liveEffectTab"), 1);
  EXPECT_EQ(panelDriver_->GetValue(L"liveEffectSlider"), 100);
  EXPECT_EQ(Posted(UWM_START_GUIDE), std::vector<WPARAM>{0x1000000});
  ASSERT_TRUE(panelDriver_->Click(L"opt_audio_effect"));
  EXPECT_EQ(panel_->GetCurrentCategory(), kCategoryMusic);
  EXPECT_EQ(panelDriver_->GetCurSel(L"liveEffectTab"), 0);
  EXPECT_EQ(panelDriver_->GetValue(L"liveEffectSlider"), 0);
  EXPECT_TRUE(Posted(UWM_START_GUIDE).empty());

  // The hot-key board's change note is answered with the shown group.
  SendMessageW(panel_->GetHWND(), UWM_LIVE_EFFECT_HOTKEY_CHANGED, 0, 0);
  EXPECT_EQ(Posted(UWM_PANEL_EVENT), std::vector<WPARAM>{static_cast<WPARAM>(kCategoryMusic)});
}

// A sound not on disk is fetched from the resource server at the first click, not played; its cell
// then stands among the downloaded in list order without its mark, and the next click plays it.
TEST_F(LiveEffectPanelTest, TheFirstClickDownloadsAndTheNextPlays) {
  CButtonLayoutUI* wind = Cell(kCategoryAmbience, L"wind");
  ASSERT_TRUE(LaidOut(wind));
  const std::string file = GetWorld()->UserFolder() + "/Effects/Ambience/wind.wav";
  ASSERT_TRUE(panelDriver_->ClickAt(ClientCentre(wind->GetButton())));
  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return IndexOf(kCategoryAmbience, wind) == 0; }));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(std::wstring(wind->GetButton()->GetForeImage().GetData()), L" ");
  EXPECT_EQ(GetWorld()->server->Requests("/qnv2/lensfeed/Effects/Sounds/wind.wav"), 1);
  EXPECT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), nullptr);

  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return LaidOut(wind) && wind->GetButton()->GetPos().left < 60; }));
  ASSERT_TRUE(panelDriver_->ClickAt(ClientCentre(wind->GetButton())));
  EXPECT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), wind->GetButton());
  EXPECT_TRUE(panelDriver_->IsVisible(L"audioAmbienceEffectCover"));
  double level = 0;
  EXPECT_TRUE(LevelReaches(64.0 / 128.0, 0.02, &level)) << level;
}

// Several files come in at once and stand at the end of the shown group; a title the group holds
// already is refused with the tip, and a name whose path does not fit its field adds nothing.
// Deleting an imported sound leaves the user's file where it is.
TEST_F(LiveEffectPanelTest, ImportAddsSeveralFilesAndDeletingOneKeepsTheUsersFile) {
  struct Answer {
    std::string folder;
    Win32FileDialogCall call;
  } answer{GetWorld()->UserFiles(), {}};
  Win32SetFileDialogAnswerer(
      [](const Win32FileDialogCall& call, void* context) {
        auto* a = static_cast<Answer*>(context);
        a->call = call;
        Win32FileDialogAnswer result;
        result.chosen = true;
        result.folder = Utf8ToWide(a->folder);
        result.names = {L"mine.wav", L"rain.wav", std::wstring(240, L'x') + L".wav"};
        return result;
      },
      &answer);
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(kCategoryAmbience);
  const int before = list->GetCount();
  PostMessageW(panel_->GetHWND(), UWM_IMPORT_LIVE_AUDIO, 0, 0);
  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return LaidOut(Cell(kCategoryAmbience, L"mine")); }));
  EXPECT_TRUE(answer.call.flags & OFN_ALLOWMULTISELECT);
  ASSERT_EQ(answer.call.filters.size(), 1u);
  EXPECT_EQ(answer.call.filters[0].second, L"*.mp3;*.wma;*.wav");
  EXPECT_EQ(list->GetCount(), before + 1);
  CButtonLayoutUI* mine = Cell(kCategoryAmbience, L"mine");
  EXPECT_EQ(IndexOf(kCategoryAmbience, mine), panel_->GetListLayout(kCategoryAmbience)->GetCount() - 1);
  EXPECT_EQ(Posted(UWM_TIP_NAME_EXISTS_IN_GROUP).size(), 1u);
  EffectItem item{};
  ASSERT_TRUE(list->GetItemByName(L"mine", item));
  EXPECT_EQ(WideToUtf8(item.effectPath), GetWorld()->UserFiles() + "/mine.wav");
  EXPECT_EQ(std::wstring(mine->GetButton()->GetText().GetData()), L"mine");

  // It plays from where it lies, and deleting it leaves the file.
  ASSERT_TRUE(panelDriver_->ClickAt(ClientCentre(mine->GetButton())));
  EXPECT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), mine->GetButton());
  ASSERT_TRUE(ClickRemove(mine));
  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return Cell(kCategoryAmbience, L"mine") == nullptr; }));
  EXPECT_FALSE(GetLiveEffectPlayer()->GetCover()->IsRunning());
  EXPECT_TRUE(fs::exists(GetWorld()->UserFiles() + "/mine.wav"));
  EXPECT_EQ(list->GetCount(), before);
}

// Keys typed while the panel has the focus: digits of either block fire the board's keys, Escape
// asks the main window to hide the board.
TEST_F(LiveEffectPanelTest, DigitsInThePanelFireTheBoardsKeysAndEscapeHidesTheBoard) {
  Display* d = X();
  ASSERT_NE(d, nullptr);
  const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
  XSetInputFocus(d, Win32GetXWindow(panel_->GetHWND()), RevertToParent, CurrentTime);
  XSync(d, False);
  auto type = [&](KeySym sym) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, CurrentTime);
    XSync(d, False);
  };
  type(XK_2);
  EXPECT_TRUE(
      panelDriver_->PumpUntil([&] { return GetLiveEffectPlayer()->GetCoverOwner() == board_.GetKey(1)->GetButton(); }));
  type(XK_KP_1);
  EXPECT_TRUE(
      panelDriver_->PumpUntil([&] { return GetLiveEffectPlayer()->GetCoverOwner() == board_.GetKey(0)->GetButton(); }));
  type(XK_Escape);
  EXPECT_TRUE(panelDriver_->PumpUntil([&] { return !Posted(UWM_HIDE_LIVE_EFFECT_BOARD).empty(); }));
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
  XSync(d, False);
}

// The real pointer drags a counting-down sound of the panel onto key 3: the copy appears over the
// button with the same countdown, the pointer shows the "no" sign away from the keys and the arrow
// over one, and the drop gives key 3 a copy stored under its own name. Deleting the sound then stops
// it, clears the key and marks its cell as not downloaded.
TEST_F(LiveEffectPanelTest, ASoundDraggedOntoAKeyAndDeletedAgain) {
  CButtonLayoutUI* rain = Cell(kCategoryAmbience, L"rain");
  ASSERT_TRUE(panelDriver_->ClickAt(ClientCentre(rain->GetButton())));
  CControlCover* cover = GetLiveEffectPlayer()->GetCover();
  ASSERT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), rain->GetButton());
  CDragAudioEffectManager* manager = CDragAudioEffectManager::GetInstance();

  const POINT start = ScreenCentre(panel_->GetHWND(), rain->GetButton());
  PointerTo(start);
  ASSERT_TRUE(PointerAt(start));
  // The press below is the first the panel hears from now on (the click above was one too).
  panelDriver_->ClearRecords();
  Button(true);
  ASSERT_TRUE(
      boardDriver_->PumpUntil([&] { return GetKeyState(VK_LBUTTON) < 0 && panelDriver_->CountOf(L"buttondown") > 0; }));
  // A first small move begins the drag: the copy lies exactly over the button.
  PointerTo(POINT{start.x + 4, start.y + 3});
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return manager->IsDragging(); }));
  CDragAudioEffectFloatWnd* floating = manager->GetFloatWnd();
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(boardDriver_->WaitMapped(floating->GetHWND()));
  RECT copy{};
  GetWindowRect(floating->GetHWND(), &copy);
  const RECT button = rain->GetButton()->GetPos();
  POINT corner{button.left, button.top};
  ClientToScreen(panel_->GetHWND(), &corner);
  EXPECT_EQ(copy.left, corner.x);
  EXPECT_EQ(copy.top, corner.y);
  EXPECT_EQ(std::wstring(floating->GetFloatButton()->GetText().GetData()), L"Rain");
  EXPECT_FALSE(manager->IsMoved());
  // The copy counts the same sound down, from the steps it had left (8 s: 160 at the most).
  EXPECT_TRUE(floating->GetCover()->IsRunning());
  EXPECT_GT(floating->GetCover()->GetSteps(), 0);
  EXPECT_LE(floating->GetCover()->GetSteps(), 160);

  // Away from the keys the pointer says no; over key 3 it is the arrow.
  const POINT away{start.x, start.y + 80};
  PointerTo(away);
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return manager->IsMoved() && Win32CursorId(GetCursor()) == kNoCursor; }));
  const POINT key3 = ScreenCentre(board_.GetHWND(), board_.GetKey(2)->GetButton());
  PointerTo(POINT{key3.x - 20, key3.y});
  PointerTo(key3);
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return Win32CursorId(GetCursor()) == kArrowCursor; }));
  GetWindowRect(floating->GetHWND(), &copy);
  EXPECT_EQ(copy.left, corner.x + key3.x - start.x);
  Button(false);
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return KeyName(2) == L"rain_common"; }));
  EXPECT_TRUE(boardDriver_->WaitMapped(floating->GetHWND(), false));
  EXPECT_FALSE(manager->IsDragging());
  EXPECT_EQ(std::wstring(board_.GetKey(2)->GetButton()->GetText().GetData()), L"Rain");
  {
    // The list file holds the copy under the key's name at position 2.
    CEffectsDepository restarted;
    restarted.Load();
    EffectItem stored{};
    ASSERT_TRUE(restarted.GetLoader(kCategoryLiveEffectHotKey)->GetItemByIndex(2, stored));
    EXPECT_EQ(std::wstring(stored.name), L"rain_common");
    EXPECT_EQ(std::wstring(stored.showName), L"Rain");
  }
  // Key 3 now plays the same sound.
  board_.FireKey(2);
  EXPECT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), board_.GetKey(2)->GetButton());
  ASSERT_TRUE(panelDriver_->ClickAt(ClientCentre(rain->GetButton())));
  ASSERT_EQ(GetLiveEffectPlayer()->GetCoverOwner(), rain->GetButton());

  ASSERT_TRUE(ClickRemove(rain));
  ASSERT_TRUE(
      panelDriver_->PumpUntil([&] { return !fs::exists(GetWorld()->UserFolder() + "/Effects/Ambience/rain.wav"); }));
  EXPECT_FALSE(cover->IsRunning());
  EXPECT_FALSE(panelDriver_->IsVisible(L"audioAmbienceEffectCover"));
  EXPECT_EQ(KeyName(2), L"");
  EXPECT_EQ(std::wstring(board_.GetKey(2)->GetButton()->GetText().GetData()), L"（空白）");
  rain = Cell(kCategoryAmbience, L"rain");
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(IndexOf(kCategoryAmbience, rain), panel_->GetListLayout(kCategoryAmbience)->GetCount() - 1);
  EXPECT_EQ(std::wstring(rain->GetButton()->GetForeImage().GetData()), panel_->GetNoDownloadImage());
  double level = 0;
  EXPECT_TRUE(LevelReaches(0.0, 0.005, &level)) << level;
}

// A store update of a group: its list file gained a sound, which joins the group marked as not
// downloaded; the cells already there stay, the sound on disk first.
TEST_F(LiveEffectPanelTest, AStoreUpdateAddsTheNewSoundMarkedAndKeepsTheOthers) {
  std::ofstream(GetWorld()->UserFolder() + "/EffectList/Ambience.json", std::ios::binary)
      << R"({"config":{"version":"1"},"Ambience":{"data":[)"
         R"({"name":"wind","showName":"Wind","path":"Effects/Ambience/","effect":"wind.wav","thumbnail":"wind.png"},)"
         R"({"name":"rain","showName":"Rain","path":"Effects/Ambience/","effect":"rain.wav","thumbnail":"rain.png"},)"
         R"({"name":"storm","showName":"Storm","path":"Effects/Ambience/","effect":"storm.wav","thumbnail":"storm.png"}]}})";
  // As the main window hands it on: the list reads the update, then the board shows it.
  ASSERT_TRUE(CEffectsDepository::GetInstance()->ReadListUpdate(kCategoryAmbience));
  board_.OnStoreListUpdated(kCategoryAmbience);
  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return LaidOut(Cell(kCategoryAmbience, L"storm")); }));
  CButtonLayoutUI* storm = Cell(kCategoryAmbience, L"storm");
  EXPECT_EQ(std::wstring(storm->GetButton()->GetForeImage().GetData()), panel_->GetNoDownloadImage());
  EXPECT_EQ(IndexOf(kCategoryAmbience, Cell(kCategoryAmbience, L"rain")), 0);
  ASSERT_NE(Cell(kCategoryAmbience, L"wind"), nullptr);
  EXPECT_EQ(std::wstring(Cell(kCategoryAmbience, L"wind")->GetButton()->GetForeImage().GetData()),
            panel_->GetNoDownloadImage());
  EXPECT_EQ(panel_->GetListLayout(kCategoryAmbience)->GetCount(), 3);
}

// Every file below folder by path relative to it, with its text (a longer file by its size and hash,
// so that a failure reads). Hidden names are left out: the store's thumbnail passes, which run beside
// the test, fetch into hidden temporaries and remove them again.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    if (path.filename().string()[0] == '.') {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code gone;
    if (!fs::is_regular_file(path, gone)) continue;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 64)
      bytes = std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>()(bytes));
    files[path.lexically_relative(folder).string()] = bytes;
  }
  return files;
}

// Animation list entries as the store's list can bring them, whose folder would be a folder of the
// data folder that holds other things: the user's recordings, the animations' folder itself.
// Playing one, and deleting it in the panel or through the depository, changes nothing there. An
// animation laid out as the store lays its lists out is unpacked into its own folder, keeping what an
// older version left there, plays from it, and is deleted with it.
TEST_F(LiveEffectPanelTest, AnAnimationEntryNamingAFolderOfOtherFilesNeitherWritesNorDeletesThere) {
  const std::string user = GetWorld()->UserFolder();
  const std::string animations = user + "/Effects/Airanimation";
  fs::create_directories(user + "/Records/Videos");
  std::ofstream(user + "/Records/Videos/20261216-201500.flv") << "the user's recording";
  ASSERT_TRUE(ziptest::WriteZip(user + "/Records/Videos.zip", {{"config.json", kWhitePanelConfig}}));
  ASSERT_TRUE(ziptest::WriteZip(user + "/Effects/Airanimation.zip", {{"config.json", kWhitePanelConfig}}));
  ASSERT_TRUE(ziptest::WriteZip(animations + "/sparkle.zip", {{"config.json", kWhitePanelConfig}, {"s.swf", "swf"}}));
  fs::create_directories(animations + "/sparkle");
  std::ofstream(animations + "/sparkle/old.swf") << "an older version's movie";
  std::ofstream(animations + "/sparkle/config.json") << "{ an older configuration";
  std::ofstream(user + "/EffectList/Airanimation.json", std::ios::binary)
      << R"({"config":{"version":"1"},"Airanimation":{"data":[)"
         R"({"name":"hearts","path":"Effects/Airanimation/","effect":"hearts.zip","thumbnail":"hearts.png"},)"
         R"({"name":"broken","path":"Effects/Airanimation/","effect":"broken.zip","thumbnail":"broken.png"},)"
         R"({"name":"sparkle","path":"Effects\\Airanimation\\","effect":"sparkle.zip","thumbnail":"sparkle.png"},)"
         R"({"name":"Videos","path":"Records\\","effect":"Videos.zip","thumbnail":"Videos.png"},)"
         R"({"name":"Airanimation","path":"Effects\\","effect":"Airanimation.zip","thumbnail":"Airanimation.png"}]}})";
  ASSERT_TRUE(CEffectsDepository::GetInstance()->ReadListUpdate(kCategoryAiranimation));
  board_.OnStoreListUpdated(kCategoryAiranimation);
  ASSERT_TRUE(panelDriver_->Click(L"opt_flash_effect"));
  ASSERT_EQ(panel_->GetCurrentCategory(), kCategoryAiranimation);
  ASSERT_TRUE(panelDriver_->PumpUntil([&] { return Cell(kCategoryAiranimation, L"Airanimation") != nullptr; }));
  CLiveEffectPlayer* player = GetLiveEffectPlayer();

  player->Play(kCategoryAiranimation, Cell(kCategoryAiranimation, L"sparkle"), nullptr);
  EXPECT_EQ(player->GetPackage().count, 1u) << "its configuration is read from its own folder";
  std::map<std::string, std::string> unpacked = Snapshot(animations + "/sparkle");
  EXPECT_EQ(unpacked["s.swf"], "swf");
  EXPECT_EQ(unpacked["old.swf"], "an older version's movie");

  struct Entry {
    const wchar_t* name;
    const char* around;  // the folder that holds its archive and the folder it names
    const char* archive;
  };
  for (const Entry& entry : {Entry{L"Videos", "Records", "Records/Videos.zip"},
                             Entry{L"Airanimation", "Effects", "Effects/Airanimation.zip"}}) {
    SCOPED_TRACE(entry.archive);
    const std::map<std::string, std::string> before = Snapshot(user + "/" + entry.around);
    ASSERT_GT(before.size(), 1u);
    player->Play(kCategoryAiranimation, Cell(kCategoryAiranimation, entry.name), nullptr);
    EXPECT_EQ(player->GetPackage().count, 0u) << "the entry is refused";
    EXPECT_EQ(Snapshot(user + "/" + entry.around), before);
    panel_->DeleteEffect(entry.name);
    EXPECT_EQ(Snapshot(user + "/" + entry.around), before);
    CEffectsDepository::GetInstance()->DeleteEffect(entry.name, kCategoryAiranimation);
    EXPECT_EQ(Snapshot(user + "/" + entry.around), before);
  }

  panel_->DeleteEffect(L"sparkle");
  EXPECT_FALSE(fs::exists(animations + "/sparkle.zip"));
  EXPECT_FALSE(fs::exists(animations + "/sparkle"));
  EXPECT_TRUE(fs::exists(animations + "/hearts.zip"));
}

// Music entries as a store's list can bring them, naming the settings file and a recording: their
// remove, as the panel's button deletes, leaves both files as they were (the settings file's entry
// "deletes nothing"); a sound of the sounds' package folder is deleted as before.
TEST_F(LiveEffectPanelTest, DeletingMusicEntriesThatNameTheUsersFilesLeavesTheFiles) {
  const std::string user = GetWorld()->UserFolder();
  const std::string settings = user + "/" EDITION_PROGRAM_NAME ".json";
  const std::string recording = user + "/Records/Videos/20261216-201500.flv";
  const std::string song = user + "/Effects/Sounds/song.wav";
  fs::create_directories(user + "/Records/Videos");
  fs::create_directories(user + "/Effects/Sounds");
  std::ofstream(recording) << "the user's recording";
  ASSERT_TRUE(audiotest::MakeTone(song, kToneHz, 1.0));
  const std::map<std::string, std::string> before = Snapshot(user + "/Records");
  const std::string settingsText = Snapshot(user)[EDITION_PROGRAM_NAME ".json"];
  ASSERT_FALSE(settingsText.empty());
  std::ofstream(user + "/EffectList/Music.json", std::ios::binary)
      << R"({"config":{"version":"1"},"Music":{"data":[)"
         R"({"name":"settings","showName":"Settings","path":"","effect":")" EDITION_PROGRAM_NAME R"(.json"},)"
         R"({"name":"recording","showName":"Recording","path":"Records\\Videos\\","effect":"20261216-201500.flv"},)"
         R"({"name":"song","showName":"Song","path":"Effects\\Sounds\\","effect":"song.wav"}]}})";
  ASSERT_TRUE(CEffectsDepository::GetInstance()->ReadListUpdate(kCategoryMusic));
  board_.OnStoreListUpdated(kCategoryMusic);
  ASSERT_TRUE(panelDriver_->Click(L"optMusic"));
  ASSERT_EQ(panel_->GetCurrentCategory(), kCategoryMusic);

  panel_->DeleteEffect(L"settings");
  panel_->DeleteEffect(L"recording");
  EXPECT_EQ(Snapshot(user)[EDITION_PROGRAM_NAME ".json"], settingsText);
  EXPECT_EQ(Snapshot(user + "/Records"), before);
  panel_->DeleteEffect(L"song");
  EXPECT_FALSE(fs::exists(song));
  EXPECT_TRUE(fs::exists(settings));
}

}  // namespace
