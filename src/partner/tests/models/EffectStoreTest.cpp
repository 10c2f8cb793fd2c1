// The store downloader on a test page of option cells against a local HTTPS resource server:
// thumbnails and packages arrive in the background, cells move among the downloaded ones, failures
// mark the cell and leave no file, and a stop during a stalled transfer returns at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "SettingsTestSupport.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CPaintManagerUI.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "win32/messages.h"

namespace {

using settings_test::WriteJson;
namespace fs = std::filesystem;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 120000 && !done(); ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

constexpr wchar_t kList[] = L"titleLayoutScene";

// The scene list A..E (plus hostile entries the loader refuses), on a page of option cells with the
// downloaded cells first, as a store page builds it.
class EffectStoreTest : public settings_test::SettingsTest {
 protected:
  EffectStoreTest() : server_(true) {
    fs::create_directories(DataDir() + "/EffectList");
    Json::Value settings;
    settings["effects"]["resourceServer"] = server_.Url("");
    settings["tls"]["caBundle"] = server_.WriteCertificate(root_path("server.pem"));
    WriteJson(SettingsPath(), settings);
    Json::Value list;
    list["config"]["version"] = "1";
    for (const char* name : {"A", "B", "C", "D", "E"}) list["Scenes"]["data"].append(Entry(name, "Effects\\Scenes\\"));
    list["Scenes"]["data"].append(Entry("climber", "..\\..\\"));
    list["Scenes"]["data"].append(Entry("rooted", "/tmp/"));
    WriteJson(DataDir() + "/EffectList/Scenes.json", list);
    fs::create_directories(Packages());
  }
  ~EffectStoreTest() override { tools_.reset(); }

  std::string root_path(const std::string& name) const { return DataDir() + "/" + name; }
  static Json::Value Entry(const std::string& name, const std::string& path) {
    Json::Value entry;
    entry["name"] = name;
    entry["showName"] = name;
    entry["path"] = path;
    entry["effect"] = name + ".zip";
    entry["thumbnail"] = name + ".png";
    return entry;
  }
  std::string Packages() const { return DataDir() + "/Effects/Scenes"; }
  std::string Package(const std::string& name) const { return Packages() + "/" + name + ".zip"; }
  std::string PackageRoute(const std::string& name) const { return "/qnv2/lensfeed/Effects/Scenes/" + name + ".zip"; }
  std::string ThumbRoute(const std::string& name) const { return "/qnv2/lensfeed/Effects/Scenes/" + name + ".png"; }

  // Builds the page: downloaded cells first, the others marked, each group in list order.
  void BuildPage(const std::vector<std::string>& downloaded) {
    for (const std::string& name : downloaded) settings_test::WriteText(Package(name), "zip " + name);
    loader_ = CEffectsDepository::GetInstance()->GetLoader(kCategoryScenes);
    ASSERT_NE(loader_, nullptr);
    ASSERT_EQ(loader_->GetCount(), 5) << "hostile entries are refused";
    ASSERT_EQ(WideToUtf8(Item(L"A").effectPath), Package("A"))
        << "the process's depository holds another test's lists: each test runs in a process of its own (ctest)";
    auto* root = new DuiLib::CHorizontalLayoutUI();
    list_ = new DuiLib::CHorizontalLayoutUI();
    list_->SetName(kList);
    root->Add(list_);
    tools_ = std::make_unique<CEffectTools>(nullptr, &page_, kList, L"Scenes", L"/qnv2/lensfeed/EffectList/Scenes.json",
                                            L"EffectList/Scenes.json", kCategoryScenes);
    for (bool on : {true, false}) {
      for (int i = 0; i < loader_->GetCount(); ++i) {
        EffectItem item{};
        loader_->GetItemByIndex(i, item);
        if (fs::exists(WideToUtf8(item.effectPath)) != on) continue;
        auto* cell = new COptionLayoutUI(60, 60);
        cell->BuildElement();
        cell->SetName(item.name);
        if (!on) cell->SetForeImage(tools_->GetNoDownloadMark().c_str());
        list_->Add(cell);
      }
    }
    page_.AttachDialog(root);
  }
  std::string Order() const {
    std::string order;
    for (int i = 0; i < list_->GetCount(); ++i) order += WideToUtf8(list_->GetItemAt(i)->GetName().GetData());
    return order;
  }
  COptionLayoutUI* Cell(const wchar_t* name) const {
    for (int i = 0; i < list_->GetCount(); ++i) {
      if (list_->GetItemAt(i)->GetName() == name) return static_cast<COptionLayoutUI*>(list_->GetItemAt(i));
    }
    return nullptr;
  }
  std::wstring Cover(const wchar_t* name) const { return Cell(name)->GetOption()->GetBkImage().GetData(); }
  std::wstring Mark(const wchar_t* name) const { return Cell(name)->GetOption()->GetForeImage().GetData(); }
  EffectItem Item(const wchar_t* name) const {
    EffectItem item{};
    loader_->GetItemByName(name, item);
    return item;
  }
  bool StrayFiles() const {
    for (const auto& entry : fs::recursive_directory_iterator(root_path(""))) {
      if (entry.path().filename().string().rfind('.', 0) == 0) return true;  // a temporary download
    }
    return false;
  }

  HttpTestServer server_;
  DuiLib::CPaintManagerUI page_;
  DuiLib::CHorizontalLayoutUI* list_ = nullptr;
  CEffectLoaderXML* loader_ = nullptr;
  std::unique_ptr<CEffectTools> tools_;
};

TEST_F(EffectStoreTest, ThumbnailsAndPackagesArriveAndCellsMoveAmongTheDownloaded) {
  ASSERT_TRUE(server_.ok());
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    server_.Route(ThumbRoute(name), {200, std::string("png ") + name});
    server_.Route(PackageRoute(name), {200, std::string("zip ") + name});
  }
  server_.Route(ThumbRoute("C"), {404, "<html>missing</html>"});
  server_.Route(PackageRoute("E"), {503, "<html>busy</html>"});
  BuildPage({"A", "C"});
  settings_test::WriteText(DataDir() + "/Effects/Scenes/A.png", "png on disk");
  ASSERT_EQ(Order(), "ACBDE");

  // Thumbnails: every missing one is fetched once and covers its cell; a failed one leaves no file.
  tools_->StartThumbnailThread();
  tools_->StartDownloadThread();
  ASSERT_TRUE(PumpUntil([&] { return Cover(L"E") == Item(L"E").thumbnailPath; }));
  ASSERT_TRUE(PumpUntil([&] { return Cover(L"D") == Item(L"D").thumbnailPath; }));
  EXPECT_EQ(server_.Requests(ThumbRoute("A")), 0);
  EXPECT_FALSE(fs::exists(DataDir() + "/Effects/Scenes/C.png"));

  // D: no downloaded item follows it, so it goes after the downloaded cells.
  tools_->QueueDownload(Item(L"D"));
  tools_->QueueDownload(Item(L"D"));  // picked twice: fetched once
  ASSERT_TRUE(PumpUntil([&] { return Order() == "ACDBE"; })) << Order();
  EXPECT_EQ(Mark(L"D"), L" ");
  EXPECT_FALSE(Cell(L"D")->IsSelected());
  // B: just before the next downloaded item in list order.
  server_.Route(PackageRoute("B"), {200, "zip B"});
  tools_->QueueDownload(Item(L"B"));
  ASSERT_TRUE(PumpUntil([&] { return Order() == "ABCDE"; })) << Order();
  EXPECT_EQ(server_.Requests(PackageRoute("D")), 1);
  EXPECT_EQ(settings_test::ReadText(Package("B")), "zip B");
  // E: an error status is no package; the cell is marked and stays among the undownloaded.
  tools_->QueueDownload(Item(L"E"));
  ASSERT_TRUE(PumpUntil([&] { return Mark(L"E") == tools_->GetDownloadErrorMark(); }));
  EXPECT_EQ(Order(), "ABCDE");
  EXPECT_FALSE(fs::exists(Package("E")));
  EXPECT_FALSE(StrayFiles());
}

TEST_F(EffectStoreTest, ACutOffOrUntrustedPackageIsMarkedAndLeavesNoFile) {
  ASSERT_TRUE(server_.ok());
  server_.Route(PackageRoute("B"), {200, std::string(5000, 'b'), "", 100});  // the server hangs up early
  server_.Route(PackageRoute("D"), {200, "zip D"});
  BuildPage({});
  tools_->StartDownloadThread();
  tools_->QueueDownload(Item(L"B"));
  ASSERT_TRUE(PumpUntil([&] { return Mark(L"B") == tools_->GetDownloadErrorMark(); }));
  EXPECT_FALSE(fs::exists(Package("B")));
  // Without the bundle the server's certificate is nobody's.
  WriteJson(SettingsPath(), [&] {
    Json::Value settings;
    settings["effects"]["resourceServer"] = server_.Url("");
    return settings;
  }());
  tools_->QueueDownload(Item(L"D"));
  ASSERT_TRUE(PumpUntil([&] { return Mark(L"D") == tools_->GetDownloadErrorMark(); }));
  EXPECT_FALSE(fs::exists(Package("D")));
  EXPECT_EQ(server_.Requests(PackageRoute("D")), 0) << "refused at the handshake";
  EXPECT_EQ(Order(), "ABCDE");
  EXPECT_FALSE(StrayFiles());
  // A file name that would read as a query, a fragment or another folder stays one file name.
  EXPECT_EQ(tools_->ResourceAddress(L"/d/Effects/Scenes/a b#?%.zip", true),
            server_.Url("/qnv2/lensfeed/Effects/Scenes/a%20b%23%3F%25.zip"));
}

TEST_F(EffectStoreTest, RebuildingTheStoreDuringStalledTransfersReturnsAtOnce) {
  ASSERT_TRUE(server_.ok());
  server_.Route(ThumbRoute("A"), {200, std::string(5000, 't'), "", 10, true});
  server_.Route(PackageRoute("B"), {200, std::string(5000, 'p'), "", 10, true});
  BuildPage({});
  tools_->StartThumbnailThread();
  tools_->StartDownloadThread();
  tools_->QueueDownload(Item(L"B"));
  ASSERT_TRUE(
      PumpUntil([&] { return server_.Stalled(ThumbRoute("A")) == 1 && server_.Stalled(PackageRoute("B")) == 1; }));
  tools_.reset();  // as a page does when it rebuilds its store or closes
  EXPECT_TRUE(PumpUntil([&] { return server_.ClosedByClient(ThumbRoute("A")) == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return server_.ClosedByClient(PackageRoute("B")) == 1; }));
  EXPECT_FALSE(fs::exists(Package("B")));
  EXPECT_FALSE(fs::exists(DataDir() + "/Effects/Scenes/A.png"));
  EXPECT_FALSE(StrayFiles());
  Pump();  // changes left for the gone downloader go nowhere
}

}  // namespace
