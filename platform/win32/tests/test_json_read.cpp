// The one JSON reader: whatever the parser makes of a text (bad syntax, nesting past the limit),
// the caller gets "unreadable" and a null root, never an exception; and only regular files are read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pipe_in_place.h"
#include "temp_folder.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"
#include "win32/json_read.h"

namespace {

std::string Nested(unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); }

constexpr uint64_t kLimit = file_limits::kSettingsFileBytes;

TEST(JsonRead, TextsReadOrAreUnreadableByTheirSyntax) {
  struct Case {
    std::string text;
    bool lenient;
    bool strict;
  } const cases[] = {
      {R"({"a": [1, 2.5, "x"]})", true, true},
      {"// a note\n{\"a\": 1}", true, false},
      {"{\"a\": 1} trailing", true, false},
      {"42", true, false},
      {"{\"a\": ", false, false},
      {"", false, false},
      {Nested(kJsonDepthLimit - 1), true, true},
      {Nested(5000), false, false},
      {"{\"a\": " + Nested(5000) + "}", false, false},
      {std::string(5000, '{'), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Json::Value root(7);
    EXPECT_EQ(ParseJsonText(c.text, &root), c.lenient);
    if (!c.lenient) {
      EXPECT_TRUE(root.isNull());
    }
    EXPECT_EQ(ParseJsonText(c.text, &root, JsonSyntax::kStrict), c.strict);
    if (!c.strict) {
      EXPECT_TRUE(root.isNull());
    }
  }
}

TEST(JsonRead, FilesAreAbsentUnreadableOrRead) {
  TempFolder dir;
  Json::Value root;
  EXPECT_EQ(ReadJsonFile(dir / "missing.json", &root, kLimit), JsonFileRead::kAbsent);
  EXPECT_EQ(ReadJsonFile(dir.path(), &root, kLimit), JsonFileRead::kUnreadable) << "a folder";
  std::ofstream(dir / "deep.json") << "{\"a\": " << Nested(5000) << "}";
  EXPECT_EQ(ReadJsonFile(dir / "deep.json", &root, kLimit), JsonFileRead::kUnreadable);
  EXPECT_TRUE(root.isNull());
  std::ofstream(dir / "good.json") << "{\"a\": {\"b\": \"c\"}}";
  ASSERT_EQ(ReadJsonFile(dir / "good.json", &root, kLimit), JsonFileRead::kOk);
  EXPECT_EQ(root["a"]["b"].asString(), "c");
}

// A pipe where a list or settings file should be is refused at once: read, it would hold the
// reader (the UI thread) until some writer came.
TEST(RegularFiles, APipeInPlaceOfAFileIsNeverRead) {
  TempFolder dir;
  const std::string path = dir / "Widgets.json";
  PipeInPlaceOfFile pipe(path, "{\"a\": 1}\n[s]\nk=v\n");
  ASSERT_TRUE(pipe.made());
  Json::Value root;
  std::string bytes = "kept";
  char value[16] = {};
  const bool waited = pipe.ReaderWaited([&] {
    EXPECT_EQ(ReadJsonFile(path, &root, kLimit), JsonFileRead::kUnreadable);
    EXPECT_EQ(ReadRegularFile(path, &bytes, kLimit), RegularFileRead::kFailed);
    EXPECT_FALSE(IsRegularFile(path));
    EXPECT_EQ(OpenRegularFile(path), -1);
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "none", value, sizeof(value), path.c_str()), 4u);
  });
  EXPECT_FALSE(waited) << "the reader waited for a writer of the pipe";
  EXPECT_EQ(bytes, "kept");
  EXPECT_STREQ(value, "none");
  // A link to a regular file reads as that file.
  std::ofstream(dir / "real.json") << "{\"b\": 2}";
  ASSERT_EQ(symlink((dir / "real.json").c_str(), (dir / "link.json").c_str()), 0);
  ASSERT_EQ(ReadJsonFile(dir / "link.json", &root, kLimit), JsonFileRead::kOk);
  EXPECT_EQ(root["b"].asInt(), 2);
}

// A file larger than its kind allows is refused before any of it is read (here a sparse file of
// 2 GiB, whose reading would take the reader's memory and minutes); one at the limit is read.
TEST(RegularFiles, AFileLargerThanItsKindAllowsIsRefusedUnread) {
  TempFolder dir;
  const std::string huge = dir / "huge.json";
  { std::ofstream(huge) << "{}"; }
  std::filesystem::resize_file(huge, uint64_t{2} << 30);
  std::string bytes = "kept";
  Json::Value root(7);
  EXPECT_EQ(ReadRegularFile(huge, &bytes, kLimit), RegularFileRead::kTooLarge);
  EXPECT_EQ(bytes, "kept");
  EXPECT_EQ(ReadJsonFile(huge, &root, kLimit), JsonFileRead::kTooLarge);
  EXPECT_TRUE(root.isNull());

  const std::string text = "{\"a\": 1}";
  { std::ofstream(dir / "exact.json") << text; }
  EXPECT_EQ(ReadRegularFile(dir / "exact.json", &bytes, text.size()), RegularFileRead::kOk);
  EXPECT_EQ(bytes, text);
  EXPECT_EQ(ReadJsonFile(dir / "exact.json", &root, text.size() - 1), JsonFileRead::kTooLarge);
  EXPECT_EQ(ReadJsonFile(dir / "exact.json", &root, text.size()), JsonFileRead::kOk);

  // An INI file past its kind's limit reads as absent: every value takes its default.
  const std::string ini = dir / "log.ini";
  { std::ofstream(ini) << "[LOG]\nlevel=5\n" << std::string(file_limits::kIniFileBytes, ';') << "\n"; }
  EXPECT_EQ(GetPrivateProfileIntA("LOG", "level", 3, ini.c_str()), 3u);
  std::filesystem::resize_file(ini, 16);
  EXPECT_EQ(GetPrivateProfileIntA("LOG", "level", 3, ini.c_str()), 5u);
}

// A file of the kernel's says it holds nothing and holds more: it is held to the limit as it is
// read, past it too large and left unread, within it read whole.
TEST(RegularFiles, AFileHoldingMoreThanItsSizeSaysIsHeldToTheLimitAsItIsRead) {
  const std::string maps = "/proc/self/maps";
  struct stat st {};
  ASSERT_EQ(stat(maps.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 0) << "the kernel's files report no size";
  std::string bytes = "kept";
  EXPECT_EQ(ReadRegularFile(maps, &bytes, 16), RegularFileRead::kTooLarge);
  EXPECT_TRUE(bytes == "kept") << "it was read, " << bytes.size() << " bytes";
  ASSERT_EQ(ReadRegularFile(maps, &bytes, kLimit), RegularFileRead::kOk);
  EXPECT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes.back(), '\n') << "read to its end";
}

}  // namespace
