// The beauty presets in the real main window with the real engine: creating, saving, importing
// through the open dialog, exporting through the save dialog, renaming and deleting through the
// context menu. The dialogs are answered by a script; the checks are what a user sees (the row of
// presets, the tips), the files on disk and the values the engine receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "RecordingStreams.h"
#include "beauty/CBeautify.h"
#include "beauty/CBeautifyFailedTipWnd.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CRenameTipWnd.h"
#include "beauty/CRenameWnd.h"
#include "beauty/CRightBeautifyMenu.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "beauty/CWhiteSlimTab.h"
#include "core/ShellUtilities.h"
#include "duilib/COptionUI.h"
#include "kit/MasterWndMessages.h"
#include "temp_folder.h"
#include "win32/file_dialog.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<RecordingStreams::Call>;

constexpr const wchar_t* kListFull = L"抱歉，我的美颜塑形中最多展示6条内容";
constexpr const wchar_t* kNotAPreset = L"您当前导入的文件格式不对";
constexpr const wchar_t* kNameTaken = L"此位置已经包含同名的美化效果";
constexpr const wchar_t* kNameEmpty = L"美化效果名称不能为空";

// The dialogs' answers, in order, and what each dialog was asked.
struct DialogScript {
  std::deque<Win32FileDialogAnswer> answers;
  std::vector<Win32FileDialogCall> calls;
  static Win32FileDialogAnswer Answer(const Win32FileDialogCall& call, void* context) {
    auto* self = static_cast<DialogScript*>(context);
    self->calls.push_back(call);
    if (self->answers.empty()) return {};
    Win32FileDialogAnswer answer = self->answers.front();
    self->answers.pop_front();
    return answer;
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PresetJson(int chin, const char* product = EDITION_WORD) {
  return std::string(R"({"config":{"product":")") + product + R"(","version":"1.0.0"},"face":{"chin":)" +
         std::to_string(chin) + R"(},"skin":{"color_level":30}})";
}

class BeautyPresetsTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.namaVersion = 5;
    CSettings::GetInstance()->SetGeneral(&general);
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetBeautify()->IsFaceKitChecked(); }, 60000));
    driver_->FindAs<DuiLib::COptionUI>(L"optBeautify", L"Option")->Selected(true);
    ASSERT_TRUE(driver_->PumpUntil([&] { return Tab()->IsVisible(); }, 60000));
    recorder_ = std::make_unique<RecordingStreams>(window_->GetStreams());
    window_->GetBeautify()->SetStreams(recorder_.get());
    Win32SetFileDialogAnswerer(&DialogScript::Answer, &script_);
    GetAppDataFolder(data_);
  }
  void TearDown() override {
    Win32SetFileDialogAnswerer(nullptr, nullptr);
    if (window_ && window_->GetBeautify()) window_->GetBeautify()->SetStreams(window_->GetStreams());
    MasterWndTest::TearDown();
    recorder_.reset();
  }

  CWhiteSlimTab* Tab() { return window_->GetBeautify()->GetWhiteSlimTab(); }
  Calls& Sent() { return recorder_->Calls(); }
  bool SentHas(int code, int value) {
    return std::count(Sent().begin(), Sent().end(), RecordingStreams::Call{code, value}) > 0;
  }
  static BeautificationSceneSettings Scenes() {
    BeautificationSceneSettings scenes{};
    CSettings::GetInstance()->GetBeautificationScene(&scenes);
    return scenes;
  }
  static std::vector<std::wstring> Names() {
    const BeautificationSceneSettings scenes = Scenes();
    std::vector<std::wstring> names;
    for (int i = 0; i < scenes.count; ++i) names.emplace_back(scenes.sceneInfo[i].sceneName);
    return names;
  }
  static std::wstring Selected() { return Scenes().selectedName; }
  // The row of presets as the user sees it: each option's text, and the one selected.
  std::vector<std::wstring> Row(std::wstring* selected = nullptr) {
    std::vector<std::wstring> texts;
    auto* row = driver_->FindAs<DuiLib::CContainerUI>(L"titleLayoutBeautifyEffect", L"Container");
    for (int i = 0; row && i < row->GetCount(); ++i) {
      auto* holder = static_cast<DuiLib::CContainerUI*>(row->GetItemAt(i)->GetInterface(L"Container"));
      auto* option = holder && holder->GetCount() > 0
                         ? static_cast<DuiLib::COptionUI*>(holder->GetItemAt(0)->GetInterface(L"Option"))
                         : nullptr;
      if (!option) continue;
      texts.emplace_back(option->GetText().c_str());
      if (selected && option->IsSelected()) *selected = option->GetText().c_str();
    }
    return texts;
  }
  fs::path PresetFile(const std::wstring& name) const { return fs::path(WideToUtf8(data_ + name + L".json")); }
  static BeautificationSettings ReadPreset(const fs::path& path, bool* ok = nullptr) {
    BeautificationSettings record{};
    const bool read = CSettings::GetInstance()->GetBeautificationSettings(&record, Utf8ToWide(path.string()).c_str());
    if (ok) *ok = read;
    return record;
  }
  DuiLib::COptionUI* Option(const wchar_t* name) { return driver_->FindAs<DuiLib::COptionUI>(name, L"Option"); }
  void Edit(bool on) {
    Option(L"optEditBeautify")->Selected(on);
    driver_->Pump();
  }
  // Runs every message posted so far (the pop-ups answer through posted messages).
  void Settle() { EXPECT_TRUE(NoQuitPending()); }
  // The context menu of the option at index, and a click on one of its entries.
  void Menu(int index, const wchar_t* entry) {
    ASSERT_TRUE(driver_->Inject((L"optBeautifyScene" + std::to_wstring(index)).c_str(), L"rhclick"));
    CRightBeautifyMenu* menu = Tab()->GetMenuWnd();
    ASSERT_TRUE(driver_->WaitMapped(menu->GetHWND()));
    DuiLib::CUITestDriver menuDriver(&menu->GetPaintManager());
    ASSERT_TRUE(menuDriver.Click(entry));
    ASSERT_TRUE(driver_->WaitMapped(menu->GetHWND(), false));
    Settle();
  }
  void Import(const std::string& folder, std::vector<std::wstring> names) {
    Win32FileDialogAnswer answer;
    answer.chosen = true;
    answer.folder = Utf8ToWide(folder);
    answer.names = std::move(names);
    script_.answers.push_back(answer);
    ASSERT_TRUE(driver_->Inject(L"importFileBtn", L"click"));
  }
  // The refusal tip's text once it is shown.
  std::wstring Refusal() {
    CBeautifyFailedTipWnd* tip = Tab()->GetFailedTipWnd();
    if (!driver_->WaitMapped(tip->GetHWND())) return L"(not shown)";
    return tip->GetText();
  }
  // The rename tip's text once it is shown; its button closes it again.
  std::wstring RenameTip() {
    CRenameTipWnd* tip = Tab()->GetRenameTipWnd();
    if (!driver_->WaitMapped(tip->GetHWND())) return L"(not shown)";
    const std::wstring text = tip->GetText();
    DuiLib::CUITestDriver tipDriver(&tip->GetPaintManager());
    EXPECT_TRUE(tipDriver.Click(L"btnMakeSure"));
    EXPECT_TRUE(driver_->WaitMapped(tip->GetHWND(), false));
    EXPECT_TRUE(IsWindowEnabled(Hwnd()));
    return text;
  }

  std::unique_ptr<RecordingStreams> recorder_;
  DialogScript script_;
  std::wstring data_;
  TempFolder temp_;
};

TEST_F(BeautyPresetsTest, NewPresetsTakeTheSmallestFreeNumberHoldTheValuesAndStopAtTheLimit) {
  // Save as another, from edit mode: the new preset holds the edited value, the common one does not.
  Edit(true);
  ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"saveAnotherBeautifyBtn", L"click"));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
  std::wstring selected;
  EXPECT_EQ(Row(&selected), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
  EXPECT_EQ(selected, L"美化效果1");
  EXPECT_EQ(Selected(), L"美化效果1");
  EXPECT_EQ(ReadPreset(PresetFile(L"美化效果1")).nose, 1);
  EXPECT_EQ(ReadPreset(PresetFile(L"通用效果")).nose, 0);
  EXPECT_TRUE(SentHas(15, 1)) << "the new preset's values go to the engine";
  EXPECT_FALSE(Option(L"optEditBeautify")->IsSelected()) << "save as ends edit mode";
  EXPECT_TRUE(driver_->IsEnabled(L"optBeautifyScene0"));

  // The next number, the number a deletion frees, then the list's limit.
  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  Menu(1, L"deleteFileBtn");
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果2"}));
  EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
  EXPECT_EQ(Selected(), L"美化效果2") << "deleting another preset keeps the selection";
  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  EXPECT_EQ(Names().back(), L"美化效果1");
  Menu(2, L"deleteFileBtn");
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果2"}));
  EXPECT_EQ(Selected(), L"通用效果") << "deleting the selected preset selects the first";
  Row(&selected);
  EXPECT_EQ(selected, L"通用效果");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  ASSERT_EQ(Names().size(), 6u);
  EXPECT_EQ(Names().back(), L"美化效果5");
  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  EXPECT_EQ(Refusal(), kListFull);
  EXPECT_EQ(Names().size(), 6u);
  EXPECT_EQ(Row().size(), 6u);
  // The main window's tip timer takes the tip away again.
  EXPECT_TRUE(driver_->WaitMapped(Tab()->GetFailedTipWnd()->GetHWND(), false));

  // A limit above what the list record holds: full at the record's 50 entries.
  BeautificationSceneSettings scenes = Scenes();
  scenes.showMaxNum = 60;
  for (int i = scenes.count; i < BeautificationSceneSettings::kMaxScenes; ++i) {
    const std::wstring name = L"p" + std::to_wstring(i);
    std::wcscpy(scenes.sceneInfo[i].sceneName, name.c_str());
    std::wcscpy(scenes.sceneInfo[i].sceneText, name.c_str());
    std::wcscpy(scenes.sceneInfo[i].scenePath, (data_ + name + L".json").c_str());
  }
  scenes.count = BeautificationSceneSettings::kMaxScenes;
  CSettings::GetInstance()->SetBeautificationScene(&scenes);
  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  EXPECT_EQ(Refusal(), kListFull);
  EXPECT_EQ(Scenes().count, BeautificationSceneSettings::kMaxScenes);
}

// A preset picked in the row becomes the stored choice in the settings file, its values show on the
// sliders and go to the engine; picking the other one back does the same with its values.
TEST_F(BeautyPresetsTest, APresetPickedInTheRowIsStoredShownAndSent) {
  Edit(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  const int nose = driver_->GetValue(L"noseSlider");
  ASSERT_TRUE(driver_->Inject(L"saveAnotherBeautifyBtn", L"click"));
  ASSERT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
  const int common = ReadPreset(PresetFile(L"通用效果")).nose;
  ASSERT_NE(common, nose);
  struct Pick {
    const wchar_t* option;
    const wchar_t* name;
    int nose;
  };
  for (const Pick& pick :
       {Pick{L"optBeautifyScene0", L"通用效果", common}, Pick{L"optBeautifyScene1", L"美化效果1", nose}}) {
    SCOPED_TRACE(WideToUtf8(pick.name));
    Sent().clear();
    Option(pick.option)->Selected(true);
    driver_->Pump();
    CSettings::GetInstance()->LoadSettings();
    EXPECT_EQ(Selected(), pick.name);
    EXPECT_EQ(driver_->GetValue(L"noseSlider"), pick.nose);
    EXPECT_EQ(driver_->GetText(L"noseLabel"), std::to_wstring(pick.nose));
    EXPECT_TRUE(SentHas(15, pick.nose));
    EXPECT_FALSE(Option(L"optEditBeautify")->IsSelected());
  }
}

TEST_F(BeautyPresetsTest, SaveAsksFirstAndWritesTheSelectedPreset) {
  Edit(true);
  ASSERT_TRUE(driver_->Inject(L"addchinBtn", L"click"));
  const int chin = driver_->GetValue(L"chinSlider");
  ASSERT_TRUE(driver_->Inject(L"saveBeautifyBtn", L"click"));
  CBeautyTipWnd* tip = Tab()->GetTipWnd();
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
  DuiLib::CUITestDriver tipDriver(&tip->GetPaintManager());
  EXPECT_EQ(tipDriver.GetText(L"saveBeautifyLabel"), L"是否对通用效果进行修改");
  ASSERT_TRUE(tipDriver.Click(L"concelBtn"));
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND(), false));
  Settle();
  EXPECT_NE(ReadPreset(PresetFile(L"通用效果")).chin, chin) << "cancel saves nothing";
  EXPECT_TRUE(Option(L"optEditBeautify")->IsSelected());
  ASSERT_TRUE(driver_->Inject(L"saveBeautifyBtn", L"click"));
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
  ASSERT_TRUE(tipDriver.Click(L"makeSureBtnCue"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Option(L"optEditBeautify")->IsSelected(); }, 60000));
  EXPECT_EQ(ReadPreset(PresetFile(L"通用效果")).chin, chin);
  EXPECT_FALSE(driver_->IsEnabled(L"chinSlider"));
}

TEST_F(BeautyPresetsTest, ImportTakesSeveralFilesStopsAtABadOneAsksBeforeReplacingAndNeverTouchesOtherFiles) {
  temp_.Write("a.json", PresetJson(11));
  temp_.Write("other.json", PresetJson(12, "Elsewhere"));
  temp_.Write("c.json", PresetJson(13));
  Sent().clear();
  Import(temp_.path(), {L"a.json", L"other.json", L"c.json"});
  EXPECT_EQ(Refusal(), kNotAPreset);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"a"})) << "the third file is not tried";
  std::wstring selected;
  EXPECT_EQ(Row(&selected), (std::vector<std::wstring>{L"通用效果", L"a"}));
  EXPECT_EQ(selected, L"a");
  EXPECT_EQ(ReadPreset(PresetFile(L"a")).chin, 11);
  EXPECT_EQ(driver_->GetValue(L"chinSlider"), 11);
  EXPECT_TRUE(SentHas(14, 11));
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_FALSE(script_.calls[0].save);
  EXPECT_TRUE(script_.calls[0].flags & OFN_ALLOWMULTISELECT);
  ASSERT_EQ(script_.calls[0].filters.size(), 1u);
  EXPECT_EQ(script_.calls[0].filters[0].second, L"*.json");

  // Files of the program's own folder that are no presets are never replaced.
  std::ofstream(PresetFile(L"camera")) << "{\"camera\":1}";
  const fs::path settingsFile = fs::path(WideToUtf8(data_)) / (std::string(EDITION_PROGRAM_NAME) + ".json");
  CSettings::GetInstance()->SaveSettings();
  const std::string settingsBefore = ReadAll(settingsFile);
  ASSERT_FALSE(settingsBefore.empty());
  for (const char* name : {EDITION_PROGRAM_NAME ".json", "camera.json"}) {
    SCOPED_TRACE(name);
    temp_.Write(name, PresetJson(14));
    Import(temp_.path(), {Utf8ToWide(name)});
    EXPECT_NE(Refusal().find(L"已存在"), std::wstring::npos);
    EXPECT_EQ(Names().size(), 2u);
  }
  EXPECT_EQ(ReadAll(settingsFile), settingsBefore);
  EXPECT_EQ(ReadAll(PresetFile(L"camera")), "{\"camera\":1}");

  // A listed preset's file asks first: "no" keeps it, "yes" replaces and selects it unsent.
  temp_.Write("a.json", PresetJson(22));
  Option(L"optBeautifyScene0")->Selected(true);
  Settle();
  CBeautyTipWnd* tip = Tab()->GetTipWnd();
  DuiLib::CUITestDriver tipDriver(&tip->GetPaintManager());
  for (const wchar_t* button : {L"concelBtn", L"makeSureBtnCue"}) {
    Import(temp_.path(), {L"a.json"});
    ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
    EXPECT_EQ(tipDriver.GetText(L"saveBeautifyLabel"), L"a.json已存在,是否要替换它?");
    Sent().clear();
    ASSERT_TRUE(tipDriver.Click(button));
    ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND(), false));
    Settle();
  }
  EXPECT_EQ(ReadPreset(PresetFile(L"a")).chin, 22);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"a"}));
  EXPECT_EQ(Selected(), L"a");
  EXPECT_EQ(driver_->GetValue(L"chinSlider"), 22);
  EXPECT_TRUE(Sent().empty()) << "a replaced preset is shown, not sent";

  // A file gone between the question and the answer cannot be copied: the user is told so, not
  // that its format is wrong, and the listed preset keeps its file.
  ASSERT_TRUE(driver_->WaitMapped(Tab()->GetFailedTipWnd()->GetHWND(), false));
  Import(temp_.path(), {L"a.json"});
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
  fs::remove(temp_ / "a.json");
  ASSERT_TRUE(tipDriver.Click(L"makeSureBtnCue"));
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND(), false));
  Settle();
  EXPECT_EQ(Refusal(), L"a.json无法复制,未能导入");
  EXPECT_EQ(ReadPreset(PresetFile(L"a")).chin, 22);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"a"}));

  // Into an empty list: the import is the first entry.
  BeautificationSceneSettings empty = Scenes();
  empty.count = 0;
  CSettings::GetInstance()->SetBeautificationScene(&empty);
  temp_.Write("d.json", PresetJson(33));
  Import(temp_.path(), {L"d.json"});
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"d"}));
  EXPECT_EQ(Selected(), L"d");
}

TEST_F(BeautyPresetsTest, RenameWritesTheNewFileFirstRefusesBadNamesAndDeleteFollowsTheRenamedFile) {
  // The only preset cannot be deleted from its menu.
  ASSERT_TRUE(driver_->Inject(L"optBeautifyScene0", L"rhclick"));
  CRightBeautifyMenu* menu = Tab()->GetMenuWnd();
  ASSERT_TRUE(driver_->WaitMapped(menu->GetHWND()));
  DuiLib::CUITestDriver menuDriver(&menu->GetPaintManager());
  EXPECT_FALSE(menuDriver.IsEnabled(L"deleteFileBtn"));
  menu->ShowWindow(false);

  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  Menu(1, L"renameBtn");
  CRenameWnd* rename = Tab()->GetRenameWnd();
  ASSERT_TRUE(driver_->WaitMapped(rename->GetHWND()));
  EXPECT_EQ(rename->GetText(), L"美化效果1");
  EXPECT_FALSE(IsWindowEnabled(Hwnd()));
  // A name that is taken, empty, or no file name of its own is refused; nothing changes.
  const struct {
    const wchar_t* name;
    const wchar_t* tip;
  } refused[] = {{L"美化效果1", kNameTaken},
                 {L"通用效果", kNameTaken},
                 {L"", kNameEmpty},
                 {L"a/b", nullptr},
                 {L"..\\up", nullptr},
                 {L"x:y*", nullptr},
                 {EDITION_WIDE(EDITION_PROGRAM_NAME), kNameTaken}};
  DuiLib::CUITestDriver renameDriver(&rename->GetPaintManager());
  for (const auto& c : refused) {
    SCOPED_TRACE(WideToUtf8(c.name));
    rename->SetText(c.name);
    if (IsWindowVisible(rename->GetHWND()))
      ASSERT_TRUE(renameDriver.Click(L"btnMakeSure"));
    else
      PostMessageW(Hwnd(), UWM_BEAUTY_PRESET_RENAMED, 0, 0);
    Settle();
    const std::wstring tip = RenameTip();
    if (c.tip)
      EXPECT_EQ(tip, c.tip);
    else
      EXPECT_NE(tip.find(L"不能包含"), std::wstring::npos) << WideToUtf8(tip);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
    EXPECT_TRUE(fs::exists(PresetFile(L"美化效果1")));
  }
  EXPECT_FALSE(fs::exists(fs::path(WideToUtf8(data_)).parent_path() / "up.json"));

  // A preset whose file cannot be read keeps its file and its name.
  std::ofstream(PresetFile(L"美化效果1")) << "{broken";
  rename->SetText(L"坏的");
  PostMessageW(Hwnd(), UWM_BEAUTY_PRESET_RENAMED, 0, 0);
  Settle();
  EXPECT_NE(RenameTip(), L"(not shown)");
  EXPECT_EQ(ReadAll(PresetFile(L"美化效果1")), "{broken");
  EXPECT_FALSE(fs::exists(PresetFile(L"坏的")));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));

  // A good name, taken as typed: the values move to the new file, the old one goes, the row follows.
  std::ofstream(PresetFile(L"美化效果1")) << PresetJson(7);
  const std::wstring typed = L" 我的效果很好看";
  rename->SetText(typed.c_str());
  PostMessageW(Hwnd(), UWM_BEAUTY_PRESET_RENAMED, 0, 0);
  Settle();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", typed}));
  EXPECT_EQ(Selected(), typed);
  EXPECT_EQ(std::wstring(Scenes().sceneInfo[1].scenePath), data_ + typed + L".json");
  EXPECT_EQ(ReadPreset(PresetFile(typed)).chin, 7);
  EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
  EXPECT_EQ(Row(), (std::vector<std::wstring>{L"通用效果", L" 我的效果"}));
  EXPECT_EQ(std::wstring(driver_->Find(L"optBeautifyScene1")->GetCustomAttribute(L"beautifyPath")),
            data_ + typed + L".json");

  // The freed number is taken again; deleting the renamed preset deletes its own file only.
  ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", L"click"));
  ASSERT_EQ(Names().back(), L"美化效果1");
  Menu(1, L"deleteFileBtn");
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
  EXPECT_FALSE(fs::exists(PresetFile(typed)));
  EXPECT_TRUE(fs::exists(PresetFile(L"美化效果1")));
}

TEST_F(BeautyPresetsTest, ExportWritesAFreshPresetFileOnlyUnderAJsonName) {
  Win32FileDialogAnswer answer;
  answer.chosen = true;
  answer.folder = Utf8ToWide(temp_.path());
  answer.names = {L"out.json"};
  script_.answers.push_back(answer);
  Menu(0, L"generateFileBtn");
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_TRUE(script_.calls[0].save);
  EXPECT_EQ(script_.calls[0].title, L"生成文件");
  EXPECT_EQ(script_.calls[0].initialName, L"通用效果.json");
  bool read = false;
  const BeautificationSettings exported = ReadPreset(temp_ / "out.json", &read);
  ASSERT_TRUE(read) << "a preset file of this edition";
  EXPECT_EQ(exported.blurLevel, ReadPreset(PresetFile(L"通用效果")).blurLevel);

  answer.names = {L"out2.JSON"};
  script_.answers.push_back(answer);
  Menu(0, L"generateFileBtn");
  EXPECT_EQ(RenameTip(), L"文件名输入错误，文件名格式为(美化效果1.json)格式");
  EXPECT_FALSE(fs::exists(temp_ / "out2.JSON"));
  // Cancelled: nothing.
  Menu(0, L"generateFileBtn");
  EXPECT_EQ(script_.calls.size(), 3u);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果"}));
}

}  // namespace

namespace {

// The save question that holds up quitting in edit mode, against the other ways a quit arrives.
class BeautyQuitTest : public BeautyPresetsTest {
 protected:
  // Edit mode with a change nobody saved, and the quit question up.
  CSaveBeautifyTipWnd* QuestionUp() {
    Edit(true);
    EXPECT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
    CSaveBeautifyTipWnd* prompt = Tab()->GetSaveTipWnd();
    PostMessageW(Hwnd(), UWM_EXIT_APP, 0, 0);
    EXPECT_TRUE(driver_->WaitMapped(prompt->GetHWND()));
    return prompt;
  }
};

TEST_F(BeautyQuitTest, AltF4AndCloseRequestsNeitherCloseTheQuestionNorQuit) {
  CSaveBeautifyTipWnd* prompt = QuestionUp();
  const HWND question = prompt->GetHWND();
  // The key as the window gets it, and the window manager's close request (its Alt+F4 on X).
  PostMessageW(question, WM_SYSKEYDOWN_MSG, VK_F4_KEY, 0);
  PostMessageW(question, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(NoQuitPending());
  EXPECT_TRUE(IsWindow(question));
  EXPECT_TRUE(IsWindowVisible(question));
  EXPECT_FALSE(IsWindowEnabled(Hwnd()));
  // The question still answers.
  DuiLib::CUITestDriver promptDriver(&prompt->GetPaintManager());
  ASSERT_TRUE(promptDriver.Inject(L"noSaveBtn", L"click"));
  EXPECT_TRUE(QuitArrives());
  EXPECT_EQ(ReadPreset(PresetFile(L"通用效果")).nose, 0);
}

// The session's end (SIGTERM reaches the window as this message) takes no question: the program
// quits with the settings and the preset as last saved.
TEST_F(BeautyQuitTest, TheSessionEndQuitsWithTheQuestionUpAndKeepsWhatWasSaved) {
  const fs::path settingsFile = fs::path(WideToUtf8(data_)) / (std::string(EDITION_PROGRAM_NAME) + ".json");
  QuestionUp();
  PostMessageW(Hwnd(), UWM_EXIT_APP, kExitAppSessionEnd, 0);
  EXPECT_TRUE(QuitArrives());
  EXPECT_FALSE(IsWindowVisible(Tab()->GetSaveTipWnd()->GetHWND()));
  EXPECT_EQ(ReadPreset(PresetFile(L"通用效果")).nose, 0);
  EXPECT_TRUE(fs::exists(settingsFile));
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  EXPECT_EQ(scenes.count, 1);
}

}  // namespace
