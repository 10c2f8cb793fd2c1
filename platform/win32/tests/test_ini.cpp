#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_folder.h"
#include "win32/base.h"

namespace {

// One file with every rule in it; written once with CRLF and once with LF line ends.
const char* const kLines[] = {
    "\xEF\xBB\xBF; settings",
    "key=before any section",
    "[LOG]",
    "level = 4",
    "Mask=  \"fileline|function\"  ",
    "single='quoted'",
    "half=\"open",
    "inner=a \"b\" c",
    "neg= -12",
    "plus=+7x",
    "word=abc",
    "empty=",
    "spaced = a b c \t",
    ";commented=1",
    "  [ Other ]  ",
    "level=9",
    "big=4294967295",
};

std::string IniText(const char* lineEnd) {
  std::string text;
  for (const char* line : kLines) text += std::string(line) + lineEnd;
  return text;
}

struct Case {
  const char* section;
  const char* key;
  const char* text;  // what the string read gives with default "dflt  "
  int number;        // what the integer read gives with default 77
};

const Case kCases[] = {
    {"LOG", "level", "4", 4},
    {"log", "LEVEL", "4", 4},                 // names without case
    {"Log", "mask", "fileline|function", 0},  // blanks then quotes removed
    {"LOG", "single", "quoted", 0},
    {"LOG", "half", "\"open", 0},  // an unmatched quote stays
    {"LOG", "inner", "a \"b\" c", 0},
    {"LOG", "neg", "-12", -12},
    {"LOG", "plus", "+7x", 7},
    {"LOG", "word", "abc", 0},  // no digits
    {"LOG", "empty", "", 77},   // an empty value reads as absent for numbers
    {"LOG", "spaced", "a b c", 0},
    {"LOG", ";commented", "dflt", 77},
    {"LOG", "commented", "dflt", 77},
    {"LOG", "missing", "dflt", 77},
    {"other", "LEVEL", "9", 9},          // the section name is trimmed too
    {"Other", "big", "4294967295", -1},  // wraps as Windows' 32-bit value does
    {"absent", "level", "dflt", 77},
    {"", "key", "dflt", 77},  // lines before the first section belong to none
};

class IniReads : public ::testing::TestWithParam<const char*> {};

TEST_P(IniReads, FollowWindowsRules) {
  TempFolder dir;
  std::string path = dir.Write("log.ini", IniText(GetParam()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    char buf[128];
    DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt  ", buf, sizeof(buf), path.c_str());
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(n, std::string(c.text).size());
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA(c.section, c.key, 77, path.c_str())), c.number);
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, IniReads, ::testing::Values("\r\n", "\n"),
                         [](const auto& info) { return std::string(info.param) == "\n" ? "LF" : "CRLF"; });

TEST(IniRead, CutsToBufferAndTerminates) {
  TempFolder dir;
  std::string path = dir.Write("a.ini", "[s]\nk=abcdef\n");
  char buf[8];
  std::memset(buf, 'X', sizeof(buf));
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 4, path.c_str()), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'X');  // nothing written past the given size
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 1, path.c_str()), 0u);
  EXPECT_STREQ(buf, "");
  // The default is cut the same way.
  EXPECT_EQ(GetPrivateProfileStringA("s", "none", "defaults", buf, 5, path.c_str()), 4u);
  EXPECT_STREQ(buf, "defa");
}

TEST(IniRead, MissingFileGivesDefaults) {
  TempFolder dir;
  std::string path = dir / "absent.ini";
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("LOG", "mask", "LEVEL|TIME", buf, sizeof(buf), path.c_str()), 10u);
  EXPECT_STREQ(buf, "LEVEL|TIME");
  EXPECT_EQ(GetPrivateProfileIntA("LOG", "level", 3, path.c_str()), 3u);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("LOG", "level", -1, nullptr)), -1);
  // A folder in place of the file reads as missing too.
  EXPECT_EQ(GetPrivateProfileIntA("LOG", "level", 3, dir.path().c_str()), 3u);
}

TEST(IniRead, WideFormsReadUtf8Files) {
  TempFolder dir;
  std::string path = dir.Write("legacy.ini", "\xEF\xBB\xBF[设置]\r\n字体 = 宋体\r\n位置=-1\r\n");
  std::wstring wpath = Utf8ToWide(path);
  wchar_t buf[260];
  EXPECT_EQ(GetPrivateProfileStringW(L"设置", L"字体", L"", buf, 260, wpath.c_str()), 2u);
  EXPECT_EQ(std::wstring(buf), L"宋体");
  EXPECT_EQ(GetPrivateProfileStringW(L"设置", L"字体", L"", buf, 2, wpath.c_str()), 1u);
  EXPECT_EQ(std::wstring(buf), L"宋");
  EXPECT_EQ(GetPrivateProfileStringW(L"设置", L"提示", L"想说点什么~", buf, 260, wpath.c_str()), 6u);
  EXPECT_EQ(std::wstring(buf), L"想说点什么~");
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"设置", L"位置", 5, wpath.c_str())), -1);
  EXPECT_EQ(GetPrivateProfileIntW(L"设置", L"没有", 5, wpath.c_str()), 5u);
}

}  // namespace
