// Unpacking gift archives through a temporary folder that takes the target's place, and the file
// names taken from URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pipe_in_place.h"
#include "temp_folder.h"
#include "utils/ArchiveUnpack.h"
#include "utils/FileNames.h"

namespace fs = std::filesystem;

namespace {

// A zip archive of the named entries, each holding its own name as text.
std::string MakeArchive(const std::string& path, const std::vector<std::string>& names) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const std::string& name : names) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, name.data(), static_cast<unsigned>(name.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  return path;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ArchiveUnpack, AWholeUnpackingReplacesTheFolderAndARefusedOneLeavesItAsItWas) {
  TempFolder dir;
  const std::string gift = dir / "gift";
  fs::create_directories(gift + "/old");
  std::ofstream(gift + "/old/stale.txt") << "stale";

  const std::string archive = MakeArchive(dir / "gift.zip", {"config.json", "gift.bundle", "parts/a.png"});
  utils::UnpackResult result = utils::UnpackZipArchive(archive, gift, 1 << 20, 10, nullptr);
  EXPECT_EQ(result.status, utils::UnpackResult::kUnpacked);
  EXPECT_EQ(result.written, (std::vector<std::string>{"config.json", "gift.bundle", "parts/a.png"}));
  EXPECT_EQ(Listing(gift), (std::vector<std::string>{"config.json", "gift.bundle", "parts", "parts/a.png"}));
  EXPECT_EQ(ReadAll(gift + "/parts/a.png"), "parts/a.png");

  // Beyond either cap: refused whole, the folder keeps what it had.
  const std::string big = MakeArchive(dir / "big.zip", {"config.json", "x.bundle"});
  EXPECT_EQ(utils::UnpackZipArchive(big, gift, 12, 10, nullptr).status, utils::UnpackResult::kTooLarge);
  EXPECT_EQ(utils::UnpackZipArchive(big, gift, 1 << 20, 1, nullptr).status, utils::UnpackResult::kTooManyEntries);
  std::ofstream(dir / "broken.zip") << "not a zip";
  EXPECT_EQ(utils::UnpackZipArchive(dir / "broken.zip", gift, 1 << 20, 10, nullptr).status,
            utils::UnpackResult::kCannotOpen);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(utils::UnpackZipArchive(big, gift, 1 << 20, 10, &stop).status, utils::UnpackResult::kStopped);
  EXPECT_EQ(Listing(gift), (std::vector<std::string>{"config.json", "gift.bundle", "parts", "parts/a.png"}));
  // No temporary folder stays behind.
  EXPECT_EQ(Listing(dir.path()).size(), Listing(gift).size() + 4u) << "the folder and three archives";
}

TEST(ArchiveUnpack, UnpackingsOfOneArchiveAtOnceEachPlaceAWholeFolder) {
  TempFolder dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("part" + std::to_string(i) + ".bin");
  const std::string archive = MakeArchive(dir / "same.zip", names);
  const std::string gift = dir / "same";
  std::vector<std::thread> threads;
  std::atomic<int> placed{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        if (utils::UnpackZipArchive(archive, gift, 1 << 20, 100, nullptr).status == utils::UnpackResult::kUnpacked)
          ++placed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(placed.load(), 30);
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(gift), expected);
  EXPECT_EQ(Listing(dir.path()).size(), expected.size() + 2u) << "only the archive and the folder";
}

// A zip entry as a Unix zip tool stores a link to target.
void AddLinkEntry(zipFile zip, const std::string& name, const std::string& target) {
  zip_fileinfo info{};
  info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
  zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                          Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0);
  zipWriteInFileInZip(zip, target.data(), static_cast<unsigned>(target.size()));
  zipCloseFileInZip(zip);
}

// Template archives carry their folder inside and unpack below the archive's own folder, file by
// file: what the folder holds that the archive does not is neither replaced nor removed.
TEST(ArchiveUnpack, AnArchiveBelowItsBaseWritesOnlyItsOwnFilesAndNothingOutside) {
  TempFolder dir;
  const std::string base = dir / "Subtitle";
  fs::create_directories(base + "/other");
  fs::create_directories(base + "/tpl/stale");
  fs::create_directories(base + "/tpl/a.swf");  // a folder where the archive has a file
  fs::create_directories(dir / "elsewhere");
  std::ofstream(base + "/tpl/config.json") << "an older configuration";
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "/tpl/linked").c_str()), 0);
  const std::string archive =
      MakeArchive(base + "/tpl.zip", {"tpl/config.json", "tpl/a.swf", "tpl/linked/b.swf", "../escape.txt", "/abs.txt",
                                      "tpl/../../up.txt", "settings.json", "other/list.json"});
  {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_ADDINZIP);
    AddLinkEntry(zip, "tpl/link", "/etc/passwd");
    zipClose(zip, nullptr);
  }
  utils::UnpackResult result = utils::UnpackZipArchiveBelow(archive, base, "tpl", 1 << 20, 20, nullptr);
  EXPECT_EQ(result.status, utils::UnpackResult::kUnpacked);
  // Besides the names that climb out, whatever is not in the archive's own folder stays out; a file
  // whose place holds a folder, or that would go through a link, is skipped.
  EXPECT_EQ(result.refused.size(), 6u);
  EXPECT_EQ(result.written, std::vector<std::string>{"tpl/config.json"});
  EXPECT_EQ(result.failed, (std::vector<std::string>{"tpl/a.swf", "tpl/linked/b.swf"}));
  EXPECT_EQ(Listing(base), (std::vector<std::string>{"other", "tpl", "tpl.zip", "tpl/a.swf", "tpl/config.json",
                                                     "tpl/linked", "tpl/stale"}));
  EXPECT_EQ(ReadAll(base + "/tpl/config.json"), "tpl/config.json");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(Listing(dir.path()).size(), Listing(base).size() + 2u) << "nothing beside the base folder";

  // A link at the template's own folder is never written through.
  fs::create_directories(dir / "Linked");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "Linked/tpl").c_str()), 0);
  EXPECT_EQ(utils::UnpackZipArchiveBelow(archive, dir / "Linked", "tpl", 1 << 20, 20, nullptr).status,
            utils::UnpackResult::kCannotPlace);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(Listing(dir / "Linked"), std::vector<std::string>{"tpl"});
  fs::remove_all(dir / "Linked");

  // An entry over the size cap, a broken archive: no partial folder, the older one stays.
  const std::string big = MakeArchive(base + "/big.zip", {"tpl/config.json", "tpl/new.swf", "tpl/more.swf"});
  EXPECT_EQ(utils::UnpackZipArchiveBelow(big, base, "tpl", 20, 20, nullptr).status, utils::UnpackResult::kTooLarge);
  EXPECT_EQ(utils::UnpackZipArchiveBelow(big, base, "tpl", 1 << 20, 2, nullptr).status,
            utils::UnpackResult::kTooManyEntries);
  std::ofstream(base + "/broken.zip") << "not a zip";
  EXPECT_EQ(utils::UnpackZipArchiveBelow(base + "/broken.zip", base, "tpl", 1 << 20, 20, nullptr).status,
            utils::UnpackResult::kCannotOpen);
  EXPECT_EQ(utils::UnpackZipArchiveBelow(big, dir / "missing", "tpl", 1 << 20, 20, nullptr).status,
            utils::UnpackResult::kCannotOpen);
  // A folder name that is not one plain name, an archive without that folder: nothing placed.
  for (const char* top : {"", ".", "..", "tpl/sub", "other"})
    EXPECT_NE(utils::UnpackZipArchiveBelow(big, base, top, 1 << 20, 20, nullptr).status, utils::UnpackResult::kUnpacked)
        << top;
  EXPECT_EQ(Listing(base), (std::vector<std::string>{"big.zip", "broken.zip", "other", "tpl", "tpl.zip", "tpl/a.swf",
                                                     "tpl/config.json", "tpl/linked", "tpl/stale"}));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A live-effect package's entries are relative to its own folder: all of them land there, file by
// file, and nothing else in it or beside it is replaced or removed.
TEST(ArchiveUnpack, AnArchiveIntoItsOwnFolderKeepsWhatItDoesNotHold) {
  TempFolder dir;
  const std::string base = dir / "Airanimation";
  fs::create_directories(base + "/hearts/a.swf");  // a folder where the archive has a file
  fs::create_directories(dir / "elsewhere");
  std::ofstream(base + "/hearts/config.json") << "an older configuration";
  std::ofstream(base + "/hearts/old.swf") << "an older version's movie";
  std::ofstream(base + "/hearts.png") << "thumbnail";
  const std::string archive =
      MakeArchive(base + "/hearts.zip", {"config.json", "a.swf", "parts/b.png", "../escape.txt", "hearts.png"});
  utils::UnpackResult result = utils::UnpackZipArchiveInto(archive, base, "hearts", 1 << 20, 20, nullptr);
  EXPECT_EQ(result.status, utils::UnpackResult::kUnpacked);
  EXPECT_EQ(result.written, (std::vector<std::string>{"config.json", "parts/b.png", "hearts.png"}));
  EXPECT_EQ(result.failed, std::vector<std::string>{"a.swf"});
  EXPECT_EQ(result.refused, std::vector<std::string>{"../escape.txt"});
  EXPECT_EQ(Listing(base),
            (std::vector<std::string>{"hearts", "hearts.png", "hearts.zip", "hearts/a.swf", "hearts/config.json",
                                      "hearts/hearts.png", "hearts/old.swf", "hearts/parts", "hearts/parts/b.png"}));
  EXPECT_EQ(ReadAll(base + "/hearts/config.json"), "config.json");
  EXPECT_EQ(ReadAll(base + "/hearts.png"), "thumbnail");
  EXPECT_EQ(Listing(dir.path()).size(), Listing(base).size() + 2u) << "nothing beside the base folder";

  // A link or a file at the package's folder is never written through; a name that is not one plain,
  // visible folder name places nothing.
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "/linked").c_str()), 0);
  EXPECT_EQ(utils::UnpackZipArchiveInto(archive, base, "linked", 1 << 20, 20, nullptr).status,
            utils::UnpackResult::kCannotPlace);
  EXPECT_EQ(utils::UnpackZipArchiveInto(archive, base, "hearts.png", 1 << 20, 20, nullptr).status,
            utils::UnpackResult::kCannotPlace);
  for (const char* name : {"", ".", "..", ".hidden", "hearts/parts", "a\\b"}) {
    EXPECT_EQ(utils::UnpackZipArchiveInto(archive, base, name, 1 << 20, 20, nullptr).status,
              utils::UnpackResult::kCannotOpen)
        << name;
    EXPECT_EQ(utils::UnpackZipArchiveBelow(archive, base, name, 1 << 20, 20, nullptr).status,
              utils::UnpackResult::kCannotOpen)
        << name;
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(ReadAll(base + "/hearts.png"), "thumbnail");
  EXPECT_EQ(Listing(base).size(), 10u) << "the link added, nothing else";
}

// A pipe where an archive should be is not opened: the zip reader would wait for a writer.
TEST(ArchiveUnpack, APipeInPlaceOfAnArchiveIsNotOpened) {
  TempFolder dir;
  const std::string bytes = ReadAll(MakeArchive(dir / "real.zip", {"tpl/config.json"}));
  PipeInPlaceOfFile pipe(dir / "tpl.zip", bytes);
  ASSERT_TRUE(pipe.made());
  const bool waited = pipe.ReaderWaited([&] {
    EXPECT_FALSE(utils::ZipArchiveOpens(dir / "tpl.zip"));
    EXPECT_EQ(utils::UnpackZipArchive(dir / "tpl.zip", dir / "gift", 1 << 20, 10, nullptr).status,
              utils::UnpackResult::kCannotOpen);
    EXPECT_EQ(utils::UnpackZipArchiveBelow(dir / "tpl.zip", dir.path(), "tpl", 1 << 20, 10, nullptr).status,
              utils::UnpackResult::kCannotOpen);
  });
  EXPECT_FALSE(waited) << "the reader waited for a writer of the pipe";
  EXPECT_FALSE(fs::exists(dir / "tpl"));
}

TEST(FileNames, OnlyPortableNamesPass) {
  EXPECT_EQ(utils::LastPathPart("https://h/a/b/heart.zip"), "heart.zip");
  EXPECT_EQ(utils::LastPathPart("c:\\x\\y.png"), "y.png");
  EXPECT_EQ(utils::LastPathPart("plain"), "plain");
  EXPECT_EQ(utils::LastPathPart("https://h/"), "");
  for (const char* good : {"heart.zip", "a b.png", "礼物.zip", ".hidden"})
    EXPECT_TRUE(utils::IsPortableFileName(good)) << good;
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a?b.zip"),
                                 std::string("a:b"), std::string("x*"), std::string("q\""), std::string("a|b"),
                                 std::string("<a>"), std::string("tab\there"), std::string(256, 'n')})
    EXPECT_FALSE(utils::IsPortableFileName(bad)) << bad;
}

}  // namespace
