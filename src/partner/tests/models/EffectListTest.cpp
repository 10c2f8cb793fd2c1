// Effect lists on real files in a private per-user data folder: the category table and server
// paths, the loaders' reading, writing and in-memory changes, the colour lists and the depository.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "SettingsTestSupport.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "edition.h"
#include "models/CColorLoaderXML.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectsDepository.h"
#include "models/EffectPackages.h"
#include "pipe_in_place.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

using settings_test::ReadJson;
using settings_test::SettingsTest;
using settings_test::WriteJson;
namespace fs = std::filesystem;

// Returns the converted text so that it can be used inside an expression; the conversion itself
// fills an output parameter.
std::wstring W(const std::string& text) {
  std::wstring out;
  Utf8ToWide(text.c_str(), out);
  return out;
}

// One list entry as it stands in a list file, with the folder written with backslashes. The file
// names follow from the name: Entry("a") means a.zip and a.png in Effects\Scenes\.
Json::Value Entry(const std::string& name, const std::string& path = "Effects\\Scenes\\") {
  Json::Value entry;
  entry["name"] = name;
  entry["showName"] = "show " + name;
  entry["path"] = path;
  entry["effect"] = name + ".zip";
  entry["thumbnail"] = name + ".png";
  return entry;
}

class EffectListTest : public SettingsTest {
 protected:
  // The base class is complete by the time this runs, so DataDir() can be used here. The list
  // folder has to exist before PlaceList writes into it.
  EffectListTest() { fs::create_directories(ListDir()); }

  std::string ListDir() const { return DataDir() + "/EffectList"; }
  std::string ListPath(const std::string& list) const { return ListDir() + "/" + list + ".json"; }
  // Replaces the whole file, so a test may call it again to reset a list. The version defaults to
  // "7", the value looked for after a save to show that the config block was kept.
  void PlaceList(const std::string& list, const Json::Value& entries, const std::string& version = "7") const {
    Json::Value root;
    root["config"]["version"] = version;
    root["config"]["product"] = "x";
    root[list]["data"] = entries;
    WriteJson(ListPath(list), root);
  }
  // Reads the file again on each call, so it shows what Save has written and not what a loader
  // holds in memory.
  Json::Value Data(const std::string& list) const { return ReadJson(ListPath(list))[list]["data"]; }
  static Json::Value Entries(std::initializer_list<Json::Value> items) {
    // Starting from an array value makes an empty list an empty array in the file; a default
    // Json::Value would be null.
    Json::Value data(Json::arrayValue);
    for (const Json::Value& item : items) data.append(item);
    return data;
  }
  std::wstring DataPath(const char* relative) const { return W(DataDir() + "/" + relative); }
};

TEST(EffectCategoryTest, ListNamesServerPathsAndElementNames) {
  struct Case {
    EffectCategory category;
    const char* list;  // null: no list
    const char* listPath;
    const char* thumbnailPath;  // of "x/a.png"
    const char* packagePath;    // of "x/a.zip"
    const wchar_t* element;
  };
  // A list does not imply the rest: 10, 11, 16 and 21 have a list but no server path for files,
  // while 19 has an element name and no list. 12 and 15 keep thumbnails in their own folders but
  // share Sounds for packages. 0 and 22 lie just outside the range and give nothing.
  const Case cases[] = {
      {1, "ColorFilters", "/qnv2/lensfeed/EffectList/ColorFilters.json", "", "", nullptr},
      {2, nullptr, "", "", "", nullptr},
      {3, "Widgets", "/qnv2/lensfeed/EffectList/Widgets.json", "/qnv2/lensfeed/Effects/Widgets/a.png",
       "/qnv2/lensfeed/Effects/Widgets/a.zip", L"Widget"},
      {4, "Scenes", "/qnv2/lensfeed/EffectList/Scenes.json", "/qnv2/lensfeed/Effects/Scenes/a.png",
       "/qnv2/lensfeed/Effects/Scenes/a.zip", L"Scene"},
      {5, "Suite", "/qnv2/lensfeed/EffectList/Suite.json", "/qnv2/lensfeed/Effects/VirtualDress/Suite/a.png",
       "/qnv2/lensfeed/Effects/VirtualDress/Suite/a.zip", nullptr},
      {9, "Eye", "/qnv2/lensfeed/EffectList/Eye.json", "/qnv2/lensfeed/Effects/VirtualDress/Eye/a.png",
       "/qnv2/lensfeed/Effects/VirtualDress/Eye/a.zip", nullptr},
      {10, "Mouth", "/qnv2/lensfeed/EffectList/Mouth.json", "", "", nullptr},
      {11, "Gesture", "/qnv2/lensfeed/EffectList/Gesture.json", "", "", nullptr},
      {12, "Mc", "/qnv2/lensfeed/EffectList/Mc.json", "/qnv2/lensfeed/Effects/Mc/a.png",
       "/qnv2/lensfeed/Effects/Sounds/a.zip", nullptr},
      {15, "Funny", "/qnv2/lensfeed/EffectList/Funny.json", "/qnv2/lensfeed/Effects/Funny/a.png",
       "/qnv2/lensfeed/Effects/Sounds/a.zip", nullptr},
      {16, "Common", "/qnv2/lensfeed/EffectList/Common.json", "", "", nullptr},
      {17, "Game", "/qnv2/lensfeed/EffectList/Game.json", "/qnv2/lensfeed/Effects/Game/a.png",
       "/qnv2/lensfeed/Effects/Game/a.zip", nullptr},
      {18, "Subtitle", "/qnv2/lensfeed/EffectList/Subtitle.json", "/qnv2/lensfeed/Effects/Subtitle/a.png",
       "/qnv2/lensfeed/Effects/Subtitle/a.zip", L"Subtitle"},
      {19, nullptr, "", "", "", L"Multi-line Subtitle"},
      {20, "Airanimation", "/qnv2/lensfeed/EffectList/Airanimation.json", "/qnv2/lensfeed/Effects/Airanimation/a.png",
       "/qnv2/lensfeed/Effects/Airanimation/a.zip", L"Atmosphere Animation"},
      {21, "LiveEffectHotKey", "/qnv2/lensfeed/EffectList/LiveEffectHotKey.json", "", "", nullptr},
      {0, nullptr, "", "", "", nullptr},
      {22, nullptr, "", "", "", nullptr},
  };
  std::wstring folder;
  GetAppDataFolder(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    // The buffer starts with a known text because GetListKey leaves it as it is for a category
    // without a list; a caller has to fill it beforehand to tell the two apart.
    char key[64] = "untouched";
    CEffectLoaderXML::GetListKey(c.category, key);
    EXPECT_STREQ(key, c.list ? c.list : "untouched");
    wchar_t file[MAX_PATH];
    CEffectLoaderXML::GetListFilePath(c.category, file);
    // Without a list the result is the data folder itself, not an empty path. The folder text ends
    // with a separator, so names are appended to it directly.
    EXPECT_EQ(std::wstring(file), c.list ? folder + L"EffectList/" + W(c.list) + L".json" : folder);
    EXPECT_EQ(EffectListServerPath(c.category), c.listPath);
    // Only the file name of the local path counts: the folder "x" is dropped and a.png is put
    // behind the category's own server folder. The last argument chooses between the thumbnail's
    // folder and the package's.
    EXPECT_EQ(EffectFileServerPath(c.category, folder + L"x/a.png", false), c.thumbnailPath);
    EXPECT_EQ(EffectFileServerPath(c.category, folder + L"x/a.zip", true), c.packagePath);
    const wchar_t* element = GetFlashElementName(c.category);
    if (c.element) {
      ASSERT_NE(element, nullptr);
      EXPECT_STREQ(element, c.element);
    } else {
      EXPECT_EQ(element, nullptr);
    }
  }
}

TEST_F(EffectListTest, LoadsItemsInOrderWithDuplicatesAndVersion) {
  // A second entry named "a" with another text and folder. Items are held by name and positions
  // refer to names, so this one replaces the first item's data while both positions remain.
  Json::Value later = Entry("a", "Effects\\Other\\");
  later["showName"] = "later a";
  Json::Value bare;  // every member missing reads as empty text
  PlaceList("Scenes", Entries({Entry("a"), Entry("b"), later, bare}), "3.2");
  CEffectLoaderXML loader;
  loader.Load("Scenes", L"Scenes.json");
  EXPECT_STREQ(loader.GetVersion(), L"3.2");
  EXPECT_EQ(loader.GetCount(), 3);  // a, b and the empty name
  std::wstring text;
  loader.GetName(0, text);
  EXPECT_EQ(text, L"a");
  loader.GetShowName(2, text);
  EXPECT_EQ(text, L"later a");  // both positions name the later item
  loader.GetShowName(0, text);
  EXPECT_EQ(text, L"later a");
  // With the name at positions 0 and 2, the search gives the first of them.
  EXPECT_EQ(loader.FindIndex(L"a"), 0);
  EXPECT_EQ(loader.FindIndex(L"zz"), -1);
  loader.GetEffectPath(1, text);
  // The stored "Effects\Scenes\" and "b.zip" come back as one full path: data folder in front,
  // backslashes turned into forward slashes.
  EXPECT_EQ(text, DataPath("Effects/Scenes/b.zip"));
  loader.GetThumbnail(1, text);
  EXPECT_EQ(text, DataPath("Effects/Scenes/b.png"));
  // The text still holds the thumbnail path from the call before, so the empty result shows that a
  // position out of range clears the output.
  loader.GetName(9, text);
  EXPECT_EQ(text, L"");
  EffectItem item{};
  EXPECT_FALSE(loader.GetItemByIndex(9, item));
  ASSERT_TRUE(loader.GetItemByName(L"b", item));
  EXPECT_STREQ(item.showName, L"show b");
}

TEST_F(EffectListTest, MissingOrBrokenPartsGiveAnEmptyList) {
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* version;
  };
  // Version and items are read independently. The first three rows lack a usable item array and
  // still give version "5"; the fourth has an array but no config, so its version is empty.
  const Case cases[] = {
      {"no key", R"({"config":{"version":"5"}})", L"5"},
      {"no data", R"({"config":{"version":"5"},"Scenes":{}})", L"5"},
      {"data not an array", R"({"config":{"version":"5"},"Scenes":{"data":{"name":"a"}}})", L"5"},
      {"no config", R"({"Scenes":{"data":[]}})", L""},
      {"not json", "{", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_test::WriteText(ListPath("Scenes"), c.text);
    CEffectLoaderXML loader;
    loader.Load("Scenes", L"Scenes.json");
    EXPECT_EQ(loader.GetCount(), 0);
    EXPECT_STREQ(loader.GetVersion(), c.version);
  }
  CEffectLoaderXML loader;
  // A null file name and a file that does not exist are both accepted and leave the loader empty.
  loader.Load("Scenes", nullptr);
  loader.Load("Scenes", L"Missing.json");
  EXPECT_EQ(loader.GetCount(), 0);
}

// A pipe where a list file should be reads as no list, at once: the depository is loaded on the UI
// thread, which the pipe would otherwise hold (and with it every quit) until some writer came.
TEST_F(EffectListTest, APipeInPlaceOfAListIsAnEmptyList) {
  PlaceList("Scenes", Entries({Entry("a")}));
  Json::Value widgets;
  widgets["Widgets"]["data"] = Entries({Entry("w", "Effects\\Widgets\\")});
  // The pipe is given the text of a valid list with one item, so a count of 0 for the widgets
  // cannot be put down to broken JSON.
  PipeInPlaceOfFile pipe(ListPath("Widgets"), Json::writeString(Json::StreamWriterBuilder(), widgets));
  ASSERT_TRUE(pipe.made());
  CEffectsDepository depository;
  const bool waited = pipe.ReaderWaited([&] { depository.Load(); });
  EXPECT_FALSE(waited) << "the reader waited for a writer of the pipe";
  EXPECT_EQ(depository.GetLoader(kCategoryWidgets)->GetCount(), 0);
  // Scenes is a regular file, and its item arrives: one unreadable list does not stop the others
  // from loading.
  EXPECT_EQ(depository.GetLoader(kCategoryScenes)->GetCount(), 1);
}

TEST_F(EffectListTest, HostileTextsAreRefusedAndNothingLeavesTheFolder) {
  // Each refused entry has one bad member and is otherwise usable, so every check is tried by
  // itself: the name, the folder, the package's file and the thumbnail's file, with both kinds of
  // slash.
  Json::Value upName = Entry("ok");
  upName["name"] = "../evil";
  Json::Value upPath = Entry("p", "..\\..\\");
  Json::Value rootPath = Entry("r", "/etc/");
  Json::Value drive = Entry("d", "C:\\x\\");
  Json::Value upEffect = Entry("e");
  upEffect["effect"] = "..\\..\\x.zip";
  Json::Value upThumb = Entry("t");
  upThumb["thumbnail"] = "../t.png";
  // The 250 letters, the separator and "long.zip" make 259 characters before the data folder is
  // put in front, so the full path does not fit in a MAX_PATH of 260.
  Json::Value tooLong = Entry("long", std::string(250, 'a') + "\\");
  PlaceList("Scenes", Entries({upName, upPath, Entry("good"), rootPath, drive, upEffect, upThumb, tooLong}));
  CEffectLoaderXML loader;
  loader.Load("Scenes", L"Scenes.json");
  ASSERT_EQ(loader.GetCount(), 1);
  // "good" was written third but sits at position 0, as a refused entry takes up no position.
  EXPECT_EQ(loader.FindIndex(L"good"), 0);  // positions stay without gaps
}

TEST_F(EffectListTest, EveryListSavesUnderItsOwnKeyAndReloads) {
  // Starts at 3 because the colour list, 1, has a loader class of its own and 2 has no list.
  // Categories within the range that have no list are skipped.
  for (EffectCategory category = 3; category <= 21; ++category) {
    const char* list = EffectListName(category);
    if (!list) continue;
    SCOPED_TRACE(list);
    // A member the loader does not know. It shows whether Save edits the entries already in the
    // file or builds them anew.
    Json::Value extra = Entry("b");
    extra["keep"] = "me";
    PlaceList(list, Entries({Entry("a"), extra, Entry("c")}));
    CEffectLoaderXML loader;
    loader.Load(list, W(std::string(list) + ".json").c_str());
    loader.RemoveItem(L"a", false);  // the later items move up one position
    // EffectItem holds its texts in fixed arrays, hence the copies. The display name is not ASCII,
    // so it also tests the conversion to UTF-8 and back.
    EffectItem added{};
    std::wcscpy(added.name, L"n");
    std::wcscpy(added.showName, L"新的");
    std::wcscpy(added.effectPath, DataPath("Effects/New/n.zip").c_str());
    std::wcscpy(added.thumbnailPath, DataPath("Effects/New/n.png").c_str());
    ASSERT_TRUE(loader.AddItem(added));
    loader.Save(category);

    // Save puts the items over the file's array by position. The file held a, b, c and memory
    // holds b, c, n: b goes over a's element, c over b's, which still carries "keep", and n over
    // c's.
    const Json::Value data = Data(list);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]["name"].asString(), "b");
    EXPECT_EQ(data[1]["keep"].asString(), "me");  // other members stay where they stood in the array
    EXPECT_EQ(data[1]["name"].asString(), "c");
    EXPECT_EQ(data[2]["showName"].asString(), "新的");
    // The full path is taken apart again for the file: the data folder is removed, the rest
    // becomes a folder with backslashes and a trailing one, and n.zip goes into "effect".
    EXPECT_EQ(data[2]["path"].asString(), "Effects\\New\\") << "written as the store writes its lists";
    EXPECT_EQ(data[2]["effect"].asString(), "n.zip");
    EXPECT_EQ(data[2]["thumbnail"].asString(), "n.png");
    EXPECT_EQ(ReadJson(ListPath(list))["config"]["version"].asString(), "7");

    // A fresh loader has only the file to go by, so this closes the circle from memory to disk and
    // back to the same full path.
    CEffectLoaderXML again;
    again.Load(list, W(std::string(list) + ".json").c_str());
    EXPECT_EQ(again.GetCount(), 3);
    std::wstring path;
    again.GetEffectPath(2, path);
    EXPECT_EQ(path, DataPath("Effects/New/n.zip"));
  }
}

TEST_F(EffectListTest, SaveWritesNothingWithoutAListOrAFile) {
  // Never loaded from a file: its one item exists in memory only, so whatever a save writes can
  // come from nowhere but this loader.
  CEffectLoaderXML loader;
  EffectItem item{};
  std::wcscpy(item.name, L"x");
  loader.AddItem(item);
  for (EffectCategory category : {2, 19, 4}) loader.Save(category);  // Scenes.json does not exist
  EXPECT_TRUE(fs::is_empty(ListDir()));
  // A category without a list must not produce a file beside the list folder either.
  EXPECT_FALSE(fs::exists(DataDir() + "/EffectList.json"));

  // A package outside the data folder keeps no folder or file name; removing the last item empties
  // "data".
  PlaceList("Scenes", Entries({Entry("a")}));
  std::wcscpy(item.effectPath, L"/elsewhere/x.zip");
  loader.SetItem(0, L"x", item);
  loader.Save(4);
  // The loader never read this file, yet there is still one element: its item x was written over
  // the entry of a.
  ASSERT_EQ(Data("Scenes").size(), 1u);
  EXPECT_EQ(Data("Scenes")[0]["path"].asString(), "");
  EXPECT_EQ(Data("Scenes")[0]["effect"].asString(), "");
  loader.RemoveItem(L"x", true);
  loader.Save(4);
  EXPECT_EQ(Data("Scenes").size(), 0u);
}

TEST_F(EffectListTest, RemoveDeletesOnlyPackagesInsideTheFolder) {
  PlaceList("Scenes", Entries({Entry("a"), Entry("b")}));
  fs::create_directories(DataDir() + "/Effects/Scenes");
  // b.zip is there to show the effect of the second argument: a is removed together with its
  // package, b from the list only.
  for (const char* file : {"a.zip", "a.png", "b.zip"})
    settings_test::WriteText(DataDir() + "/Effects/Scenes/" + file, "x");
  // Root() is above the data folder, so this file exists and could be deleted, but lies outside
  // the folder that packages may be removed from.
  const std::string outside = Root() + "/outside.zip";
  settings_test::WriteText(outside, "x");
  CEffectLoaderXML loader;
  loader.Load("Scenes", L"Scenes.json");
  EffectItem stranger{};
  std::wcscpy(stranger.name, L"s");
  std::wcscpy(stranger.effectPath, W(outside).c_str());
  loader.AddItem(stranger);

  loader.RemoveItem(L"a", true);
  loader.RemoveItem(L"b", false);
  loader.RemoveItem(L"s", true);
  EXPECT_FALSE(fs::exists(DataDir() + "/Effects/Scenes/a.zip"));
  // The loader deletes the package alone; the thumbnail beside it stays on disk.
  EXPECT_TRUE(fs::exists(DataDir() + "/Effects/Scenes/a.png"));
  EXPECT_TRUE(fs::exists(DataDir() + "/Effects/Scenes/b.zip"));
  EXPECT_TRUE(fs::exists(outside));
  // All three items are off the list, whether their file was deleted, kept on request or out of
  // bounds.
  EXPECT_EQ(loader.GetCount(), 0);
  EXPECT_EQ(loader.FindIndex(L"s"), -1);
}

TEST_F(EffectListTest, SetAndSwapChangeOnlyWhatTheyShould) {
  PlaceList("Scenes", Entries({Entry("a"), Entry("b"), Entry("c")}));
  CEffectLoaderXML loader;
  loader.Load("Scenes", L"Scenes.json");
  EffectItem changed{};
  std::wcscpy(changed.name, L"a");
  std::wcscpy(changed.showName, L"changed");
  // SetItem compares the given name with the one at the position and does nothing when they match,
  // so it cannot be used to update an item in place.
  loader.SetItem(0, L"a", changed);  // same name at that position: nothing changes
  std::wstring text;
  loader.GetShowName(0, text);
  EXPECT_EQ(text, L"show a");
  // Position 1 now names a as well, making the order a, a, c. The count below stays 3 because it
  // counts the items in the table, where b still is, and not the positions.
  loader.SetItem(1, L"a", changed);  // b's item stays in the table
  loader.GetShowName(1, text);
  EXPECT_EQ(text, L"changed");
  EXPECT_EQ(loader.GetCount(), 3);

  // Swapping an item with itself or with an unknown name is refused, and the order stays as it
  // was.
  EXPECT_FALSE(loader.SwapItems(L"c", L"c"));
  EXPECT_FALSE(loader.SwapItems(L"c", L"zz"));
  loader.GetName(2, text);
  EXPECT_EQ(text, L"c");
  // With the order a, a, c the first a, at position 0, changes places with c at position 2, which
  // gives c, a, a.
  EXPECT_TRUE(loader.SwapItems(L"c", L"a"));
  loader.GetName(0, text);
  EXPECT_EQ(text, L"c");
  loader.GetName(2, text);
  EXPECT_EQ(text, L"a");
  // The name is already in the table, so the item is refused, unlike a repeated name read from a
  // file, which replaces the earlier data.
  EXPECT_FALSE(loader.AddItem(changed));
}

TEST_F(EffectListTest, ColorListsGiveKindsFoldersAndTheEmptyRecordForStrangers) {
  Json::Value data(Json::arrayValue);
  // The type is a text in the file. The null stands for an entry without the member, which gets
  // kind 2, so the four entries come out as 0, 1, 2, 2.
  const char* types[] = {"0", "1", "2", nullptr};
  for (int i = 0; i < 4; ++i) {
    Json::Value entry = Entry("f" + std::to_string(i), "Filters\\");
    if (types[i]) entry["type"] = types[i];
    data.append(entry);
  }
  Json::Value root;
  root["ColorFilters"]["data"] = data;
  WriteJson(ListPath("ColorFilters"), root);
  CColorLoaderXML loader;
  loader.LoadColorList(L"ColorFilters.json");
  for (int i = 0; i < 4; ++i) {
    const ColorItem color = loader.GetColorItem(W("f" + std::to_string(i)).c_str());
    EXPECT_EQ(color.kind, i < 2 ? i : 2) << i;
  }
  const ColorItem first = loader.GetColorItem(L"f0");
  // A colour record keeps folder and file name apart, as narrow text. The folder ends with a
  // separator, so the two can simply be joined.
  EXPECT_EQ(std::string(first.folderPath), DataDir() + "/Filters/");
  EXPECT_STREQ(first.effectFile, "f0.zip");
  std::wstring text;
  loader.GetThumbnail(0, text);
  EXPECT_EQ(text, DataPath("f0.png"));  // without "path"
  // The colour loader fills no package path here; the package is reached through GetColorItem's
  // folder and file name.
  loader.GetEffectPath(0, text);
  EXPECT_EQ(text, L"");
  // An unknown name gives an empty record and no error. Its kind 0 is also the kind of f0, so a
  // caller has to look at the empty texts to tell that nothing was found.
  const ColorItem stranger = loader.GetColorItem(L"nope");
  EXPECT_EQ(stranger.kind, 0);
  EXPECT_STREQ(stranger.folderPath, "");
  EXPECT_STREQ(stranger.effectFile, "");
}

// The depository's deletion is written by whoever answers its message: here a window of the
// test's own that answers as the main window does.
struct ReloadWindow {
  // Not owned. It has to point to a living depository whenever a reload message may be dispatched,
  // because Proc calls through it without a check.
  CEffectsDepository* depository = nullptr;
  std::vector<WPARAM> reloads;
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The object comes from the window's user data, given when the window was created. Messages
    // that arrive while there is none take the default path.
    auto* self = static_cast<ReloadWindow*>(Win32GetWindowUserData(hwnd));
    if (msg != UWM_EFFECT_LIST_RELOAD || !self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Every request is recorded, in order, before it is answered, so a test can also see those
    // that led to no change in a file.
    self->reloads.push_back(wParam);
    self->depository->SaveList(static_cast<EffectCategory>(wParam));
    return 0;
  }
};

// Empties the calling thread's queue and returns; it does not wait for more. The null window takes
// in messages for all of the thread's windows, so posted reload requests are answered here and not
// earlier.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(EffectListTest, DepositoryHoldsEveryListAndDeletesThroughItsOwner) {
  PlaceList("Scenes", Entries({Entry("a"), Entry("b")}));
  PlaceList("Common", Entries({Entry("c", "Sounds\\"), Entry("d", "Sounds\\")}));
  fs::create_directories(DataDir() + "/Effects/Scenes");
  fs::create_directories(DataDir() + "/Sounds");
  settings_test::WriteText(DataDir() + "/Effects/Scenes/a.zip", "x");
  settings_test::WriteText(DataDir() + "/Sounds/c.zip", "x");

  CEffectsDepository depository;
  depository.Load();
  // The colour list, 1, is among those without a loader: the depository holds only lists of the
  // common loader's kind.
  for (EffectCategory category : {0, 1, 2, 19, 22}) EXPECT_EQ(depository.GetLoader(category), nullptr) << category;
  for (EffectCategory category = 3; category <= 21; ++category) {
    if (category == 19) continue;
    EXPECT_NE(depository.GetLoader(category), nullptr) << category;
  }
  ASSERT_EQ(depository.GetLoader(4)->GetCount(), 2);
  // The file changes between the two loads. That a is still found afterwards shows that the second
  // call did not read it.
  PlaceList("Scenes", Entries({Entry("z")}));
  depository.Load();  // a second load changes nothing
  EXPECT_EQ(depository.GetLoader(4)->FindIndex(L"a"), 0);
  // Puts the file back in step with what the depository holds, so that the counts of 2 before the
  // owner answers and 1 after it are the deletion's doing.
  PlaceList("Scenes", Entries({Entry("a"), Entry("b")}));

  ReloadWindow owner{&depository, {}};
  HWND window = Win32CreateMessageTarget(&ReloadWindow::Proc, &owner);
  ASSERT_NE(window, nullptr);
  depository.SetOwnerWindow(window);
  // Each call posts one request with its category, also for an unknown name and for category 2,
  // which has no loader. The owner therefore has to cope with a request that changes nothing, and
  // sees 4, 16, 4, 2.
  depository.DeleteEffect(L"a", 4);
  depository.DeleteEffect(L"c", 16);
  depository.DeleteEffect(L"nothing", 4);
  depository.DeleteEffect(L"x", 2);
  EXPECT_EQ(Data("Scenes").size(), 2u) << "nothing is written before the owner answers";
  // The files are written during this call: the window receives each request and calls SaveList
  // for its category.
  Pump();
  EXPECT_EQ(owner.reloads, (std::vector<WPARAM>{4, 16, 4, 2}));
  ASSERT_EQ(Data("Scenes").size(), 1u);
  EXPECT_EQ(Data("Scenes")[0]["name"].asString(), "b");
  ASSERT_EQ(Data("Common").size(), 1u);
  EXPECT_EQ(Data("Common")[0]["name"].asString(), "d");
  EXPECT_FALSE(fs::exists(DataDir() + "/Effects/Scenes/a.zip"));
  EXPECT_TRUE(fs::exists(DataDir() + "/Sounds/c.zip")) << "Common packages stay";
  DestroyWindow(window);
}

// Lists come from the store's server, so an entry may name any file of the data folder. Deleting a
// listed item, through the depository as the panels do or through its loader, deletes its file
// only where the store puts packages (a package folder of the effects, the sounds' "Effects/Sounds"
// too): the user's recordings and snapshots, the settings file, the lists and the seeded record
// stay, also when the entry climbs out of a package folder or goes through a link planted in one.
// The entry leaves the list either way.
TEST_F(EffectListTest, AListedFileIsDeletedOnlyInAPackageFolderOfTheEffects) {
  struct Case {
    EffectCategory category;
    const char* list;
    const char* path;
    const char* effect;
    bool deleted;
  };
  // The music row with an empty folder names the settings file in the data folder itself. The row
  // with ".." begins like a package folder but ends in Records/Videos, so comparing the start of
  // the text is not enough. The last row shows that a widget may lie in the scenes' folder: any
  // package folder will do, not only the category's own.
  const Case cases[] = {
      {kCategoryScenes, "Scenes", "Records\\Videos\\", "20261216-201500.flv", false},
      {kCategoryScenes, "Scenes", "Records\\ImagesH\\", "20261216-201501.jpg", false},
      {kCategoryMusic, "Music", "", EDITION_PROGRAM_NAME ".json", false},
      {kCategoryWidgets, "Widgets", "EffectList\\", "seeded.txt", false},
      {kCategoryWidgets, "Widgets", "EffectList\\", "Scenes.json", false},
      {kCategoryScenes, "Scenes", "Effects\\Scenes\\..\\..\\Records\\Videos\\", "20261216-201500.flv", false},
      {kCategoryScenes, "Scenes", "Effects\\Scenes\\videos\\", "20261216-201500.flv", false},  // a link
      {kCategoryScenes, "Scenes", "Effects\\Scenes\\", "rain.swf", true},
      {kCategoryMusic, "Music", "Effects\\Sounds\\", "song.mp3", true},
      {kCategoryWidgets, "Widgets", "Effects\\Scenes\\", "clock.swf", true},
  };
  // The window serves every round, while each depository lives for one round only, so the pointer
  // is set and cleared inside the loop.
  ReloadWindow owner{nullptr, {}};
  HWND window = Win32CreateMessageTarget(&ReloadWindow::Proc, &owner);
  ASSERT_NE(window, nullptr);
  for (const char* folder : {"Records/Videos", "Records/ImagesH", "Effects/Scenes", "Effects/Sounds"})
    fs::create_directories(DataDir() + "/" + folder);
  // A relative target is resolved from the folder the link is in: two levels up from
  // Effects/Scenes is the data folder, so the link leads to its Records/Videos.
  fs::create_directory_symlink("../../Records/Videos", DataDir() + "/Effects/Scenes/videos");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + c.effect);
    // Each case runs twice, first through the depository and its message, then through a loader
    // with an explicit Save. The file rule has to hold on both ways.
    for (int loader = 0; loader < 2; ++loader) {
      std::string unixFile = DataDir() + "/" + c.path + c.effect;
      std::replace(unixFile.begin(), unixFile.end(), '\\', '/');
      // Written again in every round, because the round before may have deleted it. For the row
      // that names Scenes.json this also leaves that list unreadable, which the depository has to
      // take as an empty one.
      settings_test::WriteText(unixFile, "the user's");
      Json::Value entry = Entry("item", c.path);
      entry["effect"] = c.effect;
      PlaceList(c.list, Entries({entry, Entry("other")}));
      if (loader == 0) {
        CEffectsDepository depository;
        depository.Load();
        owner.depository = &depository;
        depository.SetOwnerWindow(window);
        depository.DeleteEffect(L"item", c.category);
        // Has to run before the depository goes out of scope, since the window's answer calls
        // SaveList on it.
        Pump();
        owner.depository = nullptr;
      } else {
        CEffectLoaderXML list;
        list.Load(c.list, W(std::string(c.list) + ".json").c_str());
        list.RemoveItem(L"item", true);
        list.Save(c.category);
      }
      EXPECT_EQ(fs::exists(unixFile), !c.deleted) << (loader == 0 ? "through the depository" : "through the loader");
      // Checked for the refused files too: the entry goes and its neighbour stays, whether or not
      // a file was deleted.
      ASSERT_EQ(Data(c.list).size(), 1u);
      EXPECT_EQ(Data(c.list)[0]["name"].asString(), "other");
    }
  }
  DestroyWindow(window);
}

// Every entry below folder, links not followed: a file's bytes, a link's target, a folder's mark.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  // With an error code a folder that is missing gives an empty map and a failure ends the walk,
  // where the other overloads would throw.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = it->path().lexically_relative(folder).string();
    // Has to be asked first: is_directory follows a link, so a link to a folder would otherwise be
    // recorded as a folder. The iterator does not enter such links by default, so what lies behind
    // them is not listed twice.
    if (it->is_symlink()) {
      tree[relative] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "folder";
    } else {
      tree[relative] = settings_test::ReadText(it->path().string());
    }
  }
  return tree;
}

// "Effects" or a list's folder may be a link someone made to a folder outside the data folder. A
// listed item's deletion, through each call the panels make, reaches nothing through it: a zip
// package named like the outside folder ("Documents") and a plain file keep their bytes there, and
// the link stays. The same items in real folders are deleted, also in a data folder that is itself
// reached through a link of the user's.
TEST_F(EffectListTest, ADeletionReachesNothingThroughALinkOnTheWay) {
  // Inside Root(), so one Tree of Root() covers both the data folder and the folder outside it.
  const std::string outside = Root() + "/outside";
  enum Way { kRealFolders, kEffectsLinked, kListFolderLinked, kDataFolderLinked };
  const std::pair<Way, const char*> ways[] = {{kRealFolders, "real folders"},
                                              {kEffectsLinked, "Effects a link to a folder outside"},
                                              {kListFolderLinked, "Effects/Scenes a link to a folder outside"},
                                              {kDataFolderLinked, "the data folder itself reached through a link"}};
  ReloadWindow owner{nullptr, {}};
  HWND window = Win32CreateMessageTarget(&ReloadWindow::Proc, &owner);
  ASSERT_NE(window, nullptr);
  // One way of deleting an item. The flag tells whether it also takes the folder the zip was
  // unpacked into; the loader's remove deletes the archive alone.
  struct Call {
    const char* name;
    std::function<void(const wchar_t* item)> run;
    bool takesTheUnpackedFolder;
  };
  const Call calls[] = {
      {"the depository's delete",
       [&](const wchar_t* name) {
         CEffectsDepository depository;
         depository.Load();
         owner.depository = &depository;
         depository.SetOwnerWindow(window);
         depository.DeleteEffect(name, kCategoryScenes);
         Pump();
         owner.depository = nullptr;
       },
       true},
      {"DeleteEffectPackage",
       [&](const wchar_t* name) {
         CEffectLoaderXML list;
         list.Load("Scenes", L"Scenes.json");
         EffectItem item{};
         // A fatal check needs a function that returns void, which this lambda does. A failure
         // leaves only the lambda, and the comparison of the trees still runs.
         ASSERT_TRUE(list.GetItemByName(name, item));
         DeleteEffectPackage(item, kCategoryScenes);
       },
       true},
      {"the loader's remove",
       [&](const wchar_t* name) {
         CEffectLoaderXML list;
         list.Load("Scenes", L"Scenes.json");
         list.RemoveItem(name, true);
       },
       false},
  };
  // A package that is no zip, so no call may take a folder along with it; only the file itself can
  // go.
  Json::Value notes = Entry("notes");
  notes["effect"] = "notes.txt";
  for (const auto& [way, wayName] : ways) {
    for (const Call& call : calls) {
      for (const wchar_t* item : {L"Documents", L"notes"}) {
        SCOPED_TRACE(std::string(wayName) + ", " + call.name + ", " + WideToUtf8(item));
        // Every combination starts from nothing. Where Effects is a link from the round before,
        // remove_all removes the link and does not go through it.
        fs::remove_all(outside);
        fs::remove_all(DataDir() + "/Effects");
        // Engaged only for the way through a linked data folder, so the other ways run with the
        // fixture's own environment.
        std::optional<ScopedEnv> linkedHome;
        if (way == kDataFolderLinked) {
          fs::create_directory_symlink(Root() + "/data", Root() + "/linked-data");
          linkedHome.emplace("XDG_DATA_HOME", Root() + "/linked-data");
        }
        const bool linked = way == kEffectsLinked || way == kListFolderLinked;
        // The real place of the files. When a link is on the way they are made outside, and the
        // data folder reaches them only through the link set up below.
        const std::string scenes = linked ? outside + "/Scenes" : DataDir() + "/Effects/Scenes";
        fs::create_directories(scenes + "/Documents");
        // Here the link stands for Effects as a whole, so Effects/Scenes leads to outside/Scenes.
        // In the next case Effects is a real folder and only Scenes inside it is a link to the
        // same place.
        if (way == kEffectsLinked) fs::create_directory_symlink(outside, DataDir() + "/Effects");
        if (way == kListFolderLinked) {
          fs::create_directories(DataDir() + "/Effects");
          fs::create_directory_symlink(scenes, DataDir() + "/Effects/Scenes");
        }
        settings_test::WriteText(scenes + "/Documents/letter.txt", "the user's letter");
        settings_test::WriteText(scenes + "/Documents.zip", "the user's archive");
        settings_test::WriteText(scenes + "/Documents.png", "the user's picture");
        settings_test::WriteText(scenes + "/notes.txt", "the user's notes");
        PlaceList("Scenes", Entries({Entry("Documents"), notes}));
        // Taken after the last preparation, so any difference from the later tree is the work of
        // the call.
        const std::map<std::string, std::string> before = Tree(Root());

        call.run(item);
        std::map<std::string, std::string> after = Tree(Root());
        // The list may lose its entry.
        for (auto& [path, bytes] : after) {
          // List files are set back to their earlier bytes, since a lost entry is no concern here.
          // One that appears or disappears still shows, because only paths present in both trees
          // are changed.
          if (path.find("/EffectList/") != std::string::npos && before.count(path)) bytes = before.at(path);
        }
        if (linked) {
          // The whole tree has to match, the links included: neither the outside files nor the
          // link itself may be gone.
          EXPECT_EQ(after, before);
        } else {
          // Both paths are resolved first. The data folder may have been named through a link,
          // while Tree lists its files under their real place.
          const std::string at = fs::canonical(scenes).lexically_relative(fs::canonical(Root())).string();
          std::map<std::string, std::string> expected = before;
          if (std::wstring(item) == L"notes") {
            expected.erase(at + "/notes.txt");
          } else {
            // The expectation is the earlier tree minus exactly what may go. Documents.png is not
            // erased, so the thumbnail has to survive every call.
            expected.erase(at + "/Documents.zip");
            if (call.takesTheUnpackedFolder) {
              expected.erase(at + "/Documents");
              expected.erase(at + "/Documents/letter.txt");
            }
          }
          EXPECT_EQ(after, expected);
        }
        // The environment is restored before the link it points to is removed. In the other ways
        // there is no such link, and fs::remove then just returns false.
        linkedHome.reset();
        fs::remove(Root() + "/linked-data");
      }
    }
  }
  DestroyWindow(window);
}

// A zip package's archive goes with the folder it was unpacked into, a real folder of its name in
// its list's folder; a regular file or a link there bearing that name is not that folder, and stays
// with what the link leads to.
TEST_F(EffectListTest, AZipPackageTakesOnlyARealFolderOfItsNameWithIt) {
  // The list's folder, where the archive lies and where its unpacked folder would be.
  const std::string animations = DataDir() + "/Effects/Airanimation";
  const std::string elsewhere = Root() + "/elsewhere";
  struct Case {
    const char* name;
    // Puts something at the path where the unpacked folder would be, so each case differs only in
    // what bears that name.
    std::function<void(const std::string& at)> place;
    bool folderGoes;
  };
  const Case cases[] = {
      {"a regular file", [](const std::string& at) { settings_test::WriteText(at, "the user's file"); }, false},
      {"a link to a folder elsewhere", [&](const std::string& at) { fs::create_directory_symlink(elsewhere, at); },
       false},
      {"the unpacked folder",
       [](const std::string& at) {
         fs::create_directories(at + "/inner");
         settings_test::WriteText(at + "/config.json", "unpacked");
         settings_test::WriteText(at + "/inner/movie.swf", "unpacked");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(animations);
    fs::remove_all(elsewhere);
    fs::create_directories(animations);
    fs::create_directories(elsewhere);
    settings_test::WriteText(elsewhere + "/letter.txt", "the user's letter");
    settings_test::WriteText(animations + "/hearts.zip", "archive");
    settings_test::WriteText(animations + "/hearts.png", "cover");
    c.place(animations + "/hearts");
    PlaceList("Airanimation", Entries({Entry("hearts", "Effects\\Airanimation\\")}));
    // Both expectations come from the state before the deletion. The archive is taken out in every
    // case, the folder only where it may go.
    const std::map<std::string, std::string> outside = Tree(elsewhere);
    std::map<std::string, std::string> kept = Tree(animations);
    kept.erase("hearts.zip");
    if (c.folderGoes) {
      // Matches the folder's own mark and everything below it. The slash in the prefix matters:
      // "hearts.png" begins with "hearts" too and has to be kept.
      std::erase_if(kept,
                    [](const auto& entry) { return entry.first == "hearts" || entry.first.rfind("hearts/", 0) == 0; });
    }
    CEffectLoaderXML list;
    list.Load("Airanimation", L"Airanimation.json");
    EffectItem item{};
    ASSERT_TRUE(list.GetItemByName(L"hearts", item));

    // The result is true in all three cases: a file or link left in the folder's place does not
    // make the deletion of the archive a failure.
    EXPECT_TRUE(DeleteEffectPackage(item, kCategoryAiranimation));
    EXPECT_EQ(Tree(animations), kept);
    EXPECT_EQ(Tree(elsewhere), outside);
  }
}

// A zip package's own folder is named after its item, in its list's folder that holds both its
// archive and its thumbnail; an entry that names any other place, or whose name is no plain folder
// name, has none.
TEST_F(EffectListTest, APackageHasAFolderOfItsOwnOnlyInItsListsFolder) {
  struct Case {
    const char* name;
    const char* path;
    const char* thumbnail;
    const char* own;              // below the data folder; empty for none
    // Rows that leave this out ask with both lists. The two spark rows differ only here: the same
    // item has a folder when Common is among the categories and none when it is not.
    bool animationsOnly = false;  // asked of the animations' list alone, not of Common's too
  };
  // In the second row "./" and forward slashes still lead to the list's folder. The later rows
  // name things that must not be taken for an unpacked folder: Records\Videos, the list's whole
  // folder Effects\Airanimation, and the same folder by way of an empty name. Others fail because
  // the folder belongs to another list, lies one level too deep, or does not hold the thumbnail as
  // well.
  const Case cases[] = {
      {"hearts", "Effects\\Airanimation\\", "hearts.png", "Effects/Airanimation/hearts"},
      {"hearts", "Effects/./Airanimation/", "hearts.png", "Effects/Airanimation/hearts"},
      {"spark", "Effects\\Common\\", "spark.png", "Effects/Common/spark"},
      {"spark", "Effects\\Common\\", "spark.png", "", true},
      {"Videos", "Records\\", "Videos.png", ""},
      {"Airanimation", "Effects\\", "Airanimation.png", ""},
      {"", "Effects\\Airanimation\\", "x.png", ""},
      {"hearts", "Effects\\Subtitle\\", "hearts.png", ""},
      {"hearts", "Effects\\Airanimation\\Sub\\", "hearts.png", ""},
      {"hearts", "Effects\\Airanimation\\", "Sub\\hearts.png", ""},
      {".unpack.AbC123", "Effects\\Airanimation\\", "x.png", ""},
      {"Sub/hearts", "Effects\\Airanimation\\", "x.png", ""},
      {"Sub\\hearts", "Effects\\Airanimation\\", "x.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.path);
    Json::Value entry = Entry(c.name, c.path);
    entry["thumbnail"] = c.thumbnail;
    PlaceList("Airanimation", Entries({entry}));
    CEffectLoaderXML list;
    list.Load("Airanimation", L"Airanimation.json");
    EffectItem item{};
    // Asked by position because some names are empty or hold a slash. It also shows that the
    // loader accepts all these entries, so refusing them a folder is the work of OwnPackageFolder.
    ASSERT_TRUE(list.GetItemByIndex(0, item));
    const std::string own = c.animationsOnly ? OwnPackageFolder(item, {kCategoryAiranimation})
                                             : OwnPackageFolder(item, {kCategoryAiranimation, kCategoryCommon});
    EXPECT_EQ(own, *c.own ? DataDir() + "/" + c.own : std::string());
  }
  // A category's package folder may lie deeper than Effects and the list's name, as Suite's does.
  // A category without one gives an empty text, which a caller has to check before joining a file
  // name to it.
  EXPECT_EQ(EffectPackageFolder(kCategorySuite), DataDir() + "/Effects/VirtualDress/Suite");
  EXPECT_EQ(EffectPackageFolder(kCategoryLiveEffectHotKey), "");
}

}  // namespace
