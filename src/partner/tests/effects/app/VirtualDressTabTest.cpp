// The virtual dress page in the special-effects panel of the main window, with the real engine and
// face kit, the panel's my-effects list and a local HTTPS resource server:
// suite and single parts exclude each other in the engine's slots, the settings and the strip; the
// engine's AR state empties and restores the slots alone; items are downloaded and deleted; the
// dress comes back at the next start.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectCallStreams.h"
#include "HttpTestServer.h"
#include "MasterWndFixture.h"
#include "SettingsFileMerge.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CVirtualDressTab.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "models/CMyEffectList.h"
#include "nama/NamaTestControl.h"

namespace {

namespace fs = std::filesystem;

struct ListItem {
  const char* name;
  bool downloaded;
};
struct PartList {
  const char* key;
  const char* folder;  // the packages' folder below the data folder
  std::vector<ListItem> items;
};
// Eye: the second and fourth downloaded, as a store page meets them.
const std::vector<PartList> kLists = {
    {"Suite", "Effects/VirtualDress/Suite", {{"s1", true}, {"s2", false}}},
    {"Headwear", "Effects/VirtualDress/Headwear", {{"hw1", true}, {"hw2", true}}},
    {"Head", "Effects/VirtualDress/Head", {{"hd1", true}}},
    {"Face", "Effects/VirtualDress/Face", {{"f1", true}}},
    {"Eye", "Effects/VirtualDress/Eye", {{"e1", false}, {"e2", true}, {"e3", false}, {"e4", true}}},
    {"Mouth", "Effects/VirtualDress/Mouth", {{"m1", true}, {"m2", false}}},
};

std::string Package(const PartList& list, const std::string& name) {
  return Win32UserDataDir() + "/" + list.folder + "/" + name + ".bundle";
}
// Each package a size of its own, so the face kit's log tells them apart.
std::string PackageBytes(const std::string& name) {
  size_t n = 0;
  for (const PartList& part : kLists) {
    for (const ListItem& item : part.items) {
      ++n;
      if (name == item.name) return std::string(1000 + n, 'p');
    }
  }
  return "p";
}

BeautificationSettings Dress() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  return record;
}

// "category:name" of every entry of a my-effects list, in order.
std::string Text(const CMyEffectList& list) {
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    MyEffectEntry at;
    list.GetAt(i, at);
    text += (text.empty() ? "" : " ") + std::to_string(at.category) + ":" + WideToUtf8(at.name);
  }
  return text;
}

class VirtualDressTabTest : public MasterWndTest {
 protected:
  VirtualDressTabTest() : server_(true) {}

  void BeforeCreate() override {
    ASSERT_TRUE(server_.ok());
    Json::Value settings;
    settings["effects"]["resourceServer"] = server_.Url("");
    settings["tls"]["caBundle"] = server_.WriteCertificate(Win32UserDataDir() + "/server.pem");
    MergeSettings(settings);
    fs::create_directories(Win32UserDataDir() + "/EffectList");
    for (const PartList& part : kLists) {
      Json::Value list;
      list["config"]["version"] = "1";
      list[part.key]["data"] = Json::Value(Json::arrayValue);
      for (const ListItem& item : part.items) {
        Json::Value entry;
        entry["name"] = item.name;
        entry["showName"] = std::string("show ") + item.name;
        entry["path"] = std::string(part.folder) + "/";
        entry["effect"] = std::string(item.name) + ".bundle";
        entry["thumbnail"] = std::string(item.name) + ".png";
        list[part.key]["data"].append(entry);
        fs::create_directories(Win32UserDataDir() + "/" + part.folder);
        if (item.downloaded && !fs::exists(Package(part, item.name))) {
          std::ofstream(Package(part, item.name), std::ios::binary) << PackageBytes(item.name);
        }
      }
      std::ofstream(Win32UserDataDir() + "/EffectList/" + part.key + ".json") << list;
    }
    WriteFaceKitData();
  }

  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Panel(), nullptr);
    tab_ = Panel()->GetVirtualDressTab();
    ASSERT_NE(tab_, nullptr);
    streams_ = std::make_unique<EffectCallStreams>(window_->GetStreams());
    tab_->SetStreams(streams_.get());
    driver_->FindAs<DuiLib::COptionUI>(L"optSpecialEffects", L"Option")->Selected(true);
    ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->IsVisible(); }));
    DuiLib::CControlUI* option = window_->GetPaintManager().FindSubControlByName(Panel(), L"optVirtualDress");
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(option->Activate());
    ASSERT_TRUE(driver_->PumpUntil([&] { return tab_->IsVisible() && OptionOf(L"s1") && Laid(L"s1"); }));
  }
  void TearDown() override {
    if (window_ && tab_) tab_->SetStreams(window_->GetStreams());
    MasterWndTest::TearDown();  // the page goes with the window, its downloaders first
    tab_ = nullptr;
    streams_.reset();
  }
  CSpecialEffectsWnd* Panel() const { return window_->GetSpecialEffects(); }
  std::string Strip() const { return Text(Panel()->GetMyEffects()); }

  const PartList& ListOf(const char* key) const {
    for (const PartList& part : kLists) {
      if (std::string(part.key) == key) return part;
    }
    return kLists.front();
  }
  std::wstring PackagePath(const char* key, const char* name) const { return Utf8ToWide(Package(ListOf(key), name)); }
  COptionLayoutUI* Cell(const wchar_t* name) const {
    for (EffectCategory c = kCategorySuite; c <= kCategoryMouth; ++c) {
      DuiLib::CContainerUI* list = tab_->GetPartList(c);
      for (int i = 0; list && i < list->GetCount(); ++i) {
        if (list->GetItemAt(i)->GetName() == name) return static_cast<COptionLayoutUI*>(list->GetItemAt(i));
      }
    }
    return nullptr;
  }
  DuiLib::COptionUI* OptionOf(const wchar_t* name) const {
    COptionLayoutUI* cell = Cell(name);
    return cell ? cell->GetOption() : nullptr;
  }
  bool Laid(const wchar_t* name) const {
    const RECT r = OptionOf(name)->GetPos();
    return r.right > r.left && r.bottom > r.top;
  }
  bool Selected(const wchar_t* name) const { return Cell(name) && Cell(name)->IsSelected(); }
  // A click of the user on the cell's picture, once the page is laid out.
  void ClickCell(const wchar_t* name) {
    ASSERT_NE(OptionOf(name), nullptr) << WideToUtf8(name);
    ASSERT_TRUE(driver_->PumpUntil([&] { return OptionOf(name)->IsVisible() && Laid(name); })) << WideToUtf8(name);
    const RECT r = OptionOf(name)->GetPos();
    ASSERT_TRUE(driver_->ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    driver_->Pump();
  }
  void ShowPart(const wchar_t* option) {
    ASSERT_TRUE(driver_->Click(option));
    driver_->Pump();
  }
  std::string Order(EffectCategory category) const {
    std::string order;
    DuiLib::CContainerUI* list = tab_->GetPartList(category);
    for (int i = 0; list && i < list->GetCount(); ++i)
      order += WideToUtf8(list->GetItemAt(i)->GetName().GetData()) + " ";
    return order;
  }
  std::wstring Mark(const wchar_t* name) const { return OptionOf(name)->GetForeImage().GetData(); }

  HttpTestServer server_;
  std::unique_ptr<EffectCallStreams> streams_;
  CVirtualDressTab* tab_ = nullptr;
};

TEST_F(VirtualDressTabTest, SuiteAndPartsExcludeEachOtherInSlotsSettingsAndStrip) {
  // The suite: slot 1, its key, its strip entry, its cell.
  ClickCell(L"s1");
  EXPECT_EQ(streams_->slots[1], PackagePath("Suite", "s1"));
  EXPECT_STREQ(Dress().virtualDress, L"s1");
  EXPECT_EQ(Strip(), "5:s1");
  EXPECT_TRUE(Selected(L"s1"));

  // A headwear takes the suite off everywhere.
  ShowPart(L"optVirtualDressHeadwear");
  ClickCell(L"hw1");
  EXPECT_EQ(streams_->slots[2], PackagePath("Headwear", "hw1"));
  EXPECT_EQ(streams_->slots[1], L"");
  EXPECT_STREQ(Dress().virtualDress, L"");
  EXPECT_STREQ(Dress().virtualDressHeadwear, L"hw1");
  EXPECT_EQ(Strip(), "6:hw1");
  EXPECT_FALSE(Selected(L"s1"));
  EXPECT_TRUE(Selected(L"hw1"));

  // Another headwear replaces it; parts of other kinds combine.
  ClickCell(L"hw2");
  ShowPart(L"optVirtualDressFace");
  ClickCell(L"f1");
  EXPECT_EQ(streams_->slots[2], PackagePath("Headwear", "hw2"));
  EXPECT_EQ(streams_->slots[4], PackagePath("Face", "f1"));
  EXPECT_FALSE(Selected(L"hw1"));
  EXPECT_TRUE(Selected(L"hw2"));
  EXPECT_EQ(Strip(), "6:hw2 8:f1");

  // Clicked again, the face comes off: slot, key, entry and selection.
  ClickCell(L"f1");
  EXPECT_EQ(streams_->slots[4], L"");
  EXPECT_STREQ(Dress().virtualDressFace, L"");
  EXPECT_EQ(Strip(), "6:hw2");
  EXPECT_FALSE(Selected(L"f1"));

  // The suite again: every single part comes off.
  ShowPart(L"optVirtualDressSuite");
  ClickCell(L"s1");
  EXPECT_EQ(streams_->slots[1], PackagePath("Suite", "s1"));
  EXPECT_EQ(streams_->slots[2], L"");
  EXPECT_STREQ(Dress().virtualDressHeadwear, L"");
  EXPECT_EQ(Strip(), "5:s1");
  EXPECT_FALSE(Selected(L"hw2"));

  // A part's page asks for its guide by the output's shape; the mouth has none.
  TapMessages();
  SIZE output{};
  window_->GetStreams()->GetOutputSize(&output);
  ShowPart(L"optVirtualDressEye");
  ShowPart(L"optVirtualDressMouth");
  driver_->Pump();
  EXPECT_EQ(Seen()[UWM_START_GUIDE], std::vector<WPARAM>{output.cx < output.cy ? WPARAM{0x10000} : WPARAM{0x8000}});
}

TEST_F(VirtualDressTabTest, TheArStateEmptiesAndRestoresTheSlotsInTheFaceKitAlone) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady() && pointer.Click(L"openCamBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }));
  // A retouching value keeps the kit rendering while no prop is worn.
  window_->GetStreams()->SetBeautyParam(3, 50);
  // The face kit's handle of the item made from a package, and what its latest render holds in
  // the suite's slot (9) and the head's (4).
  auto handle = [&](const std::string& name) {
    const std::string prefix = "fuCreateItemFromPackage " + std::to_string(PackageBytes(name).size()) + " -> ";
    for (const std::string& line : kit.Calls(prefix)) return std::stoi(line.substr(prefix.size()));
    return 0;
  };
  auto rendered = [&](int slot) {
    const std::vector<std::string> renders = kit.Calls("fuRenderItems");
    if (renders.empty()) return -1;
    std::istringstream words(renders.back());
    std::string word;
    while (words >> word) {
      if (word.find(',') == std::string::npos) continue;
      std::vector<int> items;
      std::istringstream list(word);
      for (std::string item; std::getline(list, item, ',');) items.push_back(std::stoi(item));
      return slot < static_cast<int>(items.size()) ? items[slot] : -1;
    }
    return -1;
  };

  ClickCell(L"s1");
  ASSERT_TRUE(driver_->PumpUntil([&] { return handle("s1") > 0 && rendered(9) == handle("s1"); }))
      << "the suite in the kit's suite slot";
  const std::string stripBefore = Strip();

  // An AR gift starts: the dress leaves the kit; selection, settings and strip stay.
  PostMessageW(Hwnd(), UWM_STREAMS_AR_STATE, 1, 0);
  EXPECT_TRUE(driver_->PumpUntil([&] { return rendered(9) == 0; }));
  EXPECT_EQ(streams_->slots[1], L"");
  EXPECT_STREQ(Dress().virtualDress, L"s1");
  EXPECT_TRUE(Selected(L"s1"));
  EXPECT_EQ(Strip(), stripBefore);
  // It ends: the suite is back.
  PostMessageW(Hwnd(), UWM_STREAMS_AR_STATE, 0, 0);
  EXPECT_TRUE(driver_->PumpUntil([&] { return rendered(9) == handle("s1"); }));

  // Single parts are re-sent from their own lists, each to its own slot.
  ShowPart(L"optVirtualDressHead");
  ClickCell(L"hd1");
  // (The head goes in before the suite comes out: a render may fall between the two.)
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return handle("hd1") > 0 && rendered(4) == handle("hd1") && rendered(9) == 0; }));
  streams_->dressCalls.clear();
  PostMessageW(Hwnd(), UWM_STREAMS_AR_STATE, 1, 0);
  PostMessageW(Hwnd(), UWM_STREAMS_AR_STATE, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return streams_->dressCalls.size() >= 2; }));
  EXPECT_EQ(streams_->dressCalls,
            (std::vector<std::pair<unsigned, std::wstring>>{{3, L""}, {3, PackagePath("Head", "hd1")}}));
  EXPECT_TRUE(driver_->PumpUntil([&] { return rendered(4) == handle("hd1"); }));
}

TEST_F(VirtualDressTabTest, ItemsAreDownloadedOnAClickAndDeletedAfterTheConfirmation) {
  // Downloaded cells first, the others after them with the mark, each group in list order.
  EXPECT_EQ(Order(kCategoryEye), "e2 e4 e1 e3 ");
  CEffectTools* eyes = tab_->GetDownloader(kCategoryEye);
  ASSERT_NE(eyes, nullptr);
  EXPECT_EQ(Mark(L"e1"), eyes->GetNoDownloadMark());
  EXPECT_EQ(Mark(L"e3"), eyes->GetNoDownloadMark());
  EXPECT_EQ(tab_->GetDownloader(kCategoryMouth), nullptr);

  // A click on an undownloaded eye fetches it and puts nothing on; the next click wears it.
  const std::string route = "/qnv2/lensfeed/Effects/VirtualDress/Eye/e1.bundle";
  server_.Route(route, {200, PackageBytes("e1")});
  ShowPart(L"optVirtualDressEye");
  ClickCell(L"e1");
  EXPECT_FALSE(Selected(L"e1"));
  EXPECT_STREQ(Dress().virtualDressEye, L"");
  EXPECT_EQ(streams_->slots.count(5), 0u);
  ASSERT_TRUE(driver_->PumpUntil([&] {
    return fs::exists(Package(ListOf("Eye"), "e1")) && Order(kCategoryEye) == "e1 e2 e4 e3 ";
  })) << Order(kCategoryEye);
  EXPECT_EQ(server_.Requests(route), 1);
  ClickCell(L"e1");
  EXPECT_EQ(streams_->slots[5], PackagePath("Eye", "e1"));
  EXPECT_EQ(Strip(), "9:e1");

  // Hovering a downloaded eye shows its delete button; an undownloaded one or a mouth shows none.
  ShowPart(L"optVirtualDressEye");
  auto hover = [&](const wchar_t* name) {
    DuiLib::TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_MOUSEENTER;
    msg.pSender = OptionOf(name);
    tab_->Notify(msg);
    return Cell(name)->GetCloseButton()->IsVisible();
  };
  EXPECT_TRUE(hover(L"e1"));
  EXPECT_FALSE(hover(L"e3"));

  // Deleting the worn e1, confirmed in the main window's box: the package goes, the part comes off
  // and the cell goes back in front of e3, marked.
  TapMessages();
  ASSERT_TRUE(driver_->PumpUntil([&] { return Cell(L"e1")->GetCloseButton()->IsVisible(); }));
  DuiLib::TNotifyUI click;
  click.sType = DUI_MSGTYPE_CLICK;
  click.pSender = Cell(L"e1")->GetCloseButton();
  tab_->Notify(click);
  driver_->Pump();
  ASSERT_EQ(Seen()[UWM_ASK_DELETE_EFFECT], std::vector<WPARAM>{WPARAM{kCategoryEye}});
  ASSERT_EQ(tab_->GetDeletionCandidate(), Cell(L"e1"));
  tab_->DeleteChosenItem();
  EXPECT_FALSE(fs::exists(Package(ListOf("Eye"), "e1")));
  EXPECT_EQ(Order(kCategoryEye), "e2 e4 e1 e3 ");
  EXPECT_EQ(Mark(L"e1"), eyes->GetNoDownloadMark());
  EXPECT_EQ(streams_->slots[5], L"");
  EXPECT_STREQ(Dress().virtualDressEye, L"");
  EXPECT_EQ(Strip(), "");
  EXPECT_FALSE(Selected(L"e1"));

  // A confirmation after the cells were rebuilt finds no candidate.
  tab_->InitStores();
  EXPECT_EQ(tab_->GetDeletionCandidate(), nullptr);
  tab_->DeleteChosenItem();
  EXPECT_TRUE(fs::exists(Package(ListOf("Eye"), "e2")));
}

TEST_F(VirtualDressTabTest, AStoreUpdateAddsTheNewItemsToTheirPartPage) {
  ShowPart(L"optVirtualDressEye");
  ClickCell(L"e2");
  ASSERT_EQ(Strip(), "9:e2");
  // The Eye list as the update brings it: e5 on the server with its cover, e6 already here.
  const std::string listFile = Win32UserDataDir() + "/EffectList/Eye.json";
  Json::Value list;
  std::ifstream(listFile) >> list;
  for (const char* name : {"e5", "e6"}) {
    Json::Value entry = list["Eye"]["data"][0];
    entry["name"] = name;
    entry["showName"] = std::string("show ") + name;
    entry["effect"] = std::string(name) + ".bundle";
    entry["thumbnail"] = std::string(name) + ".png";
    list["Eye"]["data"].append(entry);
  }
  std::ofstream(listFile) << list;
  std::ofstream(Package(ListOf("Eye"), "e6"), std::ios::binary) << "p";
  const std::string cover = "/qnv2/lensfeed/Effects/VirtualDress/Eye/e5.png";
  server_.Route(cover, {200, "png e5"});
  PostMessageW(Hwnd(), UWM_EFFECT_LIST_REFRESH, kCategoryEye, 0);

  // e6 joins the downloaded cells in list order, e5 the marked ones; the worn e2 stays chosen.
  ASSERT_TRUE(driver_->PumpUntil([&] { return Order(kCategoryEye) == "e2 e4 e6 e1 e3 e5 "; })) << Order(kCategoryEye);
  CEffectTools* eyes = tab_->GetDownloader(kCategoryEye);
  EXPECT_EQ(Mark(L"e5"), eyes->GetNoDownloadMark());
  EXPECT_NE(Mark(L"e6"), eyes->GetNoDownloadMark());
  EXPECT_TRUE(Selected(L"e2"));
  EXPECT_EQ(Strip(), "9:e2");
  ASSERT_TRUE(driver_->PumpUntil([&] { return fs::exists(Win32UserDataDir() + "/Effects/VirtualDress/Eye/e5.png"); }));
  EXPECT_EQ(server_.Requests(cover), 1);
  // Other parts' pages are untouched.
  EXPECT_EQ(Order(kCategorySuite), "s1 s2 ");
}

TEST_F(VirtualDressTabTest, TheDressComesBackAtTheNextStart) {
  ShowPart(L"optVirtualDressHeadwear");
  ClickCell(L"hw1");
  ShowPart(L"optVirtualDressEye");
  ClickCell(L"e2");
  ASSERT_STREQ(Dress().virtualDressEye, L"e2");

  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  // The panel restores the saved choices once the engine runs.
  // The cells are selected when their store lists are built, which may come after the strip.
  ASSERT_TRUE(driver_->PumpUntil([&] { return Strip() == "6:hw1 9:e2" && Selected(L"hw1") && Selected(L"e2"); }))
      << Strip() << " " << Selected(L"hw1") << Selected(L"e2");

  // A store reload rebuilds the cells unselected while the strip holds the dress: the restore after it
  // selects the worn cells again and sends nothing twice.
  streams_->dressCalls.clear();
  tab_->InitStores();
  ASSERT_FALSE(Selected(L"hw1") || Selected(L"e2"));
  tab_->RestoreDress();
  EXPECT_TRUE(Selected(L"hw1"));
  EXPECT_TRUE(Selected(L"e2"));
  EXPECT_TRUE(streams_->dressCalls.empty());
}

}  // namespace
