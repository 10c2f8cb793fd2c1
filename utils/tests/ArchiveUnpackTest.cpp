// Unpacking gift archives through a temporary folder that takes the target's place, and the file
// names taken from URLs.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
    names.push_back(fs::relative(entry.path(), folder).string());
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

TEST(FileNames, OnlyPortableNamesPass) {
  EXPECT_EQ(utils::LastPathPart("https://h/a/b/heart.zip"), "heart.zip");
  EXPECT_EQ(utils::LastPathPart("c:\\x\\y.png"), "y.png");
  EXPECT_EQ(utils::LastPathPart("plain"), "plain");
  EXPECT_EQ(utils::LastPathPart("https://h/"), "");
  for (const char* good : {"heart.zip", "a b.png", "礼物.zip", ".hidden"}) EXPECT_TRUE(utils::IsPortableFileName(good)) << good;
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a?b.zip"),
                                std::string("a:b"), std::string("x*"), std::string("q\""), std::string("a|b"),
                                std::string("<a>"), std::string("tab\there"), std::string(256, 'n')})
    EXPECT_FALSE(utils::IsPortableFileName(bad)) << bad;
}

}  // namespace
