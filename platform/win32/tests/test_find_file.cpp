/*
 * Checks FindFirstFileW, FindNextFileW and FindClose against real files in a temporary folder.
 * List runs a whole search and also checks how it ends, and Names strips the result down for the
 * order checks. The other tests drive the handle themselves, to look at sizes and times, at the
 * error each failure leaves, and at entries removed or handles closed along the way.
 */
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32/files.h"

namespace {

struct Listed {
  std::string name;
  bool folder;
};

// Every entry a search of `pattern` delivers, in order; empty when FindFirstFileW fails.
std::vector<Listed> List(const std::string& pattern) {
  std::vector<Listed> out;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(Utf8ToWide(pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return out;
  // FindFirstFileW has already filled data with the first entry, so it is stored before the next
  // one is asked for.
  do {
    out.push_back({WideToUtf8(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(search, &data));
  // Checked before FindClose, since a later call may change the last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  return out;
}

std::vector<std::string> Names(const std::vector<Listed>& listed) {
  std::vector<std::string> names;
  for (const Listed& l : listed) names.push_back(l.name);
  return names;
}

TEST(FindFile, AFolderListsDotsThenNamesInByteOrderWithFolderFlags) {
  TempFolder folder;
  // Written out of order: the listing sorts them, so timestamp names come oldest first.
  folder.Write("20240102-090000.flv", "b");
  folder.Write("20231231-235959.flv", "a");
  folder.Write("Zeta.txt", "");
  folder.Write("ä-umlaut.txt", "");
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);

  // Both wildcards mean everything: *.* also has to match sub, which has no dot.
  for (const char* wildcard : {"/*.*", "/*"}) {
    SCOPED_TRACE(wildcard);
    const std::vector<Listed> listed = List(folder.path() + wildcard);
    // Byte order puts digits (0x32) before Z (0x5A), then s (0x73), then the UTF-8 lead byte of ä
    // (0xC3), so upper case comes before lower case.
    EXPECT_EQ(Names(listed), (std::vector<std::string>{".", "..", "20231231-235959.flv", "20240102-090000.flv",
                                                       "Zeta.txt", "sub", "ä-umlaut.txt"}));
    // Stops here on a short list, as the lines below index into it.
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_TRUE(listed[0].folder);
    EXPECT_TRUE(listed[1].folder);
    EXPECT_FALSE(listed[2].folder);
    EXPECT_TRUE(listed[5].folder);
  }
  EXPECT_EQ(Names(List(folder.path() + "/*.flv")),
            (std::vector<std::string>{"20231231-235959.flv", "20240102-090000.flv"}));
}

TEST(FindFile, APlainPathGivesThatFileWithItsSizeAndTimes) {
  TempFolder folder;
  const std::string file = folder.Write("clip.flv", std::string(5000, 'x'));
  const utimbuf times{1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(utime(file.c_str(), &times), 0);

  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(Utf8ToWide(file).c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"clip.flv");
  EXPECT_EQ(data.nFileSizeLow, 5000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // The time comes in two 32-bit halves. The high one is widened before the shift, because
  // shifting a 32-bit value by 32 is undefined.
  const uint64_t written = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  // A FILETIME counts 100 ns steps from 1601: 11644473600 seconds lie between 1601 and 1970, and
  // each second has 10000000 steps.
  EXPECT_EQ(written, (1700000000ull + 11644473600ull) * 10000000ull);
  // Creation is now (or the change time where no birth time is kept), never before the write time set above.
  const uint64_t created = (uint64_t{data.ftCreationTime.dwHighDateTime} << 32) | data.ftCreationTime.dwLowDateTime;
  EXPECT_GT(created, written);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
}

TEST(FindFile, FailuresAndClosedHandles) {
  TempFolder folder;
  WIN32_FIND_DATAW data{};
  EXPECT_EQ(FindFirstFileW(Utf8ToWide(folder / "missing/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The folder exists here and only the match is missing, which gives a different error from the
  // missing folder above.
  EXPECT_EQ(FindFirstFileW(Utf8ToWide(folder / "*.flv").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(Utf8ToWide(folder / "absent.flv").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // An entry removed after the search opened is skipped, not delivered with stale data.
  folder.Write("a.txt", "");
  folder.Write("b.txt", "");
  HANDLE search = FindFirstFileW(Utf8ToWide(folder / "*.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"a.txt");
  ASSERT_EQ(unlink((folder / "b.txt").c_str()), 0);
  // b.txt was the only entry left, so skipping it ends the search.
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_TRUE(FindClose(search));
  // A closed search, and handles of other kinds, are refused.
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(search));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(FindClose(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The refused FindClose must have left the event open, or this close would fail.
  EXPECT_TRUE(CloseHandle(event));
}

}  // namespace
