// camera.json as both of its writers leave it and as the desktop application reads it.
#include "utils/CameraJson.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "temp_folder.h"
#include "win32/base.h"
#include "win32/file_limits.h"

namespace camera_json {

void PrintTo(const Values& v, std::ostream* out) { *out << v.width << "x" << v.height << "@" << v.fps; }

}  // namespace camera_json

namespace {

// The desktop application's bytes: the JSON library's styled layout, as all its files.
constexpr char kStyled540[] =
    "{\n\t\"camera\" : \n\t{\n\t\t\"fps\" : 15,\n\t\t\"height\" : 960,\n\t\t\"width\" : 540\n\t}\n}\n";

ino_t Inode(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each writer's bytes, and the desktop application's reader reads either: that is how a size the
// assistant sets reaches it.
TEST(CameraJson, EachLayoutKeepsItsWritersBytesAndReadsBack) {
  struct Case {
    camera_json::Layout layout;
    camera_json::Values values;
    std::string text;
  } cases[] = {
      {camera_json::Layout::kPrinted,
       {540, 960, 15},
       "{\n\t\"camera\":\t{\n\t\t\"width\":\t540,\n\t\t\"height\":\t960,\n\t\t\"fps\":\t15\n\t}\n}"},
      {camera_json::Layout::kPrinted,
       {1280, 720, 30},
       "{\n\t\"camera\":\t{\n\t\t\"width\":\t1280,\n\t\t\"height\":\t720,\n\t\t\"fps\":\t30\n\t}\n}"},
      {camera_json::Layout::kStyled, {540, 960, 15}, kStyled540},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string file = folder / camera_json::kFileName;
    ASSERT_TRUE(camera_json::Write(file, c.values, c.layout));
    EXPECT_EQ(ReadFile(file), c.text);
    EXPECT_EQ(camera_json::Read(file), c.values);
  }
}

// The desktop application sets its three numbers in whatever the file holds; the assistant writes
// its record alone. Either replaces the file rather than rewriting it in place.
TEST(CameraJson, StyledWriteKeepsOtherMembersAndEitherReplacesTheFile) {
  TempFolder folder;
  const std::string file = folder.Write(camera_json::kFileName, R"({"camera": {"fps": 1, "note": "x"}, "other": [1]})");
  const ino_t first = Inode(file);
  ASSERT_TRUE(camera_json::Write(file, {720, 1280, 30}, camera_json::Layout::kStyled));
  EXPECT_EQ(
      ReadFile(file),
      "{\n\t\"camera\" : \n\t{\n\t\t\"fps\" : 30,\n\t\t\"height\" : 1280,\n\t\t\"note\" : \"x\",\n\t\t\"width\" : "
      "720\n\t},\n\t\"other\" : \n\t[\n\t\t1\n\t]\n}\n");
  const ino_t second = Inode(file);
  EXPECT_NE(second, first);

  ASSERT_TRUE(camera_json::Write(file, {540, 960, 15}, camera_json::Layout::kPrinted));
  EXPECT_EQ(ReadFile(file).find("other"), std::string::npos);
  EXPECT_NE(Inode(file), second);
}

TEST(CameraJson, ReadTakesNumbersAndLeavesFilesItCannotReadAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    camera_json::Values values;
    std::string after;  // the file's text after the read
  } cases[] = {
      {"missing: written with the first size", std::nullopt, {540, 960, 15}, kStyled540},
      {"not JSON", "{\"camera\": {\"width\": 720,", {540, 960, 15}, "{\"camera\": {\"width\": 720,"},
      {"an array at the top", "[{\"camera\": {\"width\": 720}}]", {540, 960, 15}, "[{\"camera\": {\"width\": 720}}]"},
      {"no camera member", "{\"other\": 1}", {0, 0, 0}, "{\"other\": 1}"},
      {"a comment, and keys that are no int",
       "// kept\n{\"camera\": {\"width\": \"720\", \"height\": 1e12, \"fps\": 30.0}}",
       {0, 0, 30},
       "// kept\n{\"camera\": {\"width\": \"720\", \"height\": 1e12, \"fps\": 30.0}}"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string file = folder / camera_json::kFileName;
    if (c.text) folder.Write(camera_json::kFileName, *c.text);
    EXPECT_EQ(camera_json::Read(file), c.values) << c.name;
    EXPECT_EQ(ReadFile(file), c.after) << c.name;
  }
}

// The program reads the file at many places: one larger than a settings file may be is refused at
// each, and logged at the first only, until a read finds it otherwise.
TEST(CameraJson, AFileTooLargeIsLoggedOnceUntilItIsReadOtherwise) {
  struct Capture {
    static void Sink(const char* text, void* context) {
      if (std::string(text).find("larger than a settings file may be") != std::string::npos)
        ++*static_cast<int*>(context);
    }
  };
  TempFolder folder;
  const std::string file = folder.Write(camera_json::kFileName, R"({"camera": {"width": 720, "height": 1280}})");
  auto oversize = [&] { std::filesystem::resize_file(file, file_limits::kSettingsFileBytes + 1); };
  int lines = 0;
  Win32SetDebugSink(&Capture::Sink, &lines);
  oversize();
  for (int read = 0; read < 8; ++read) EXPECT_EQ(camera_json::Read(file), camera_json::Values{});
  const int afterEight = lines;
  ASSERT_TRUE(camera_json::Write(file, {720, 1280, 30}, camera_json::Layout::kStyled));
  EXPECT_EQ(camera_json::Read(file), (camera_json::Values{720, 1280, 30}));
  oversize();
  EXPECT_EQ(camera_json::Read(file), camera_json::Values{});
  EXPECT_EQ(camera_json::Read(file), camera_json::Values{});
  Win32SetDebugSink(nullptr, nullptr);
  EXPECT_EQ(afterEight, 1) << "eight reads of the file too large";
  EXPECT_EQ(lines, 2) << "once more after a read found it otherwise";
}

}  // namespace
