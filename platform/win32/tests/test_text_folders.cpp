/*
 * Checks text conversion between wide strings and code pages, then the lookup and creation of the
 * per-user folders, against literal bytes, counts and paths. Two helpers wrap the usual pair of
 * calls, one to measure and one to fill, for tests that compare whole strings; tests of lengths
 * and small buffers call the conversion functions directly. The folder tests work inside a
 * temporary folder and point the environment at it before they ask for a path.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edition.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

// The measuring call gets no flag, so usedDefault reports on the call that writes the bytes. An
// explicit length keeps the terminator out of the result.
std::string ToCodePage(UINT cp, const std::wstring& text, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  // The filling call must return the measured count; a smaller one would leave zero bytes at the
  // end of the string.
  EXPECT_EQ(
      WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault), n);
  return out;
}

std::wstring FromCodePage(UINT cp, const std::string& bytes) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

TEST(Text, Cp936RoundTrip) {
  const std::wstring text = L"中文字幕：想说点什么~ ABC";
  // Starts as TRUE so that the check below passes only if the conversion itself clears it.
  BOOL usedDefault = TRUE;
  std::string gbk = ToCodePage(CP_GBK, text, &usedDefault);
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(gbk.substr(0, 4), "\xD6\xD0\xCE\xC4");  // 中文
  // Ten characters take two bytes each, the full-width colon among them; the tilde, the space and
  // ABC take one each: 25 bytes.
  EXPECT_EQ(gbk.size(), 2 * 10 + 5u);
  EXPECT_EQ(FromCodePage(CP_GBK, gbk), text);
}

TEST(Text, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  BOOL usedDefault = FALSE;
  // A wchar_t holds a whole code point here, so the emoji is one element and gives one question
  // mark, not two.
  EXPECT_EQ(ToCodePage(CP_GBK, L"a\U0001F600b한c", &usedDefault), "a?b?c");
  EXPECT_TRUE(usedDefault);
  // Bytes that start no GBK character, including a lead byte cut off at the end.
  EXPECT_EQ(FromCodePage(CP_GBK, std::string("x\xFFy\xD6", 4)), L"x?y?");
}

TEST(Text, WindowsLengthConventions) {
  for (UINT cp : {CP_ACP, CP_THREAD_ACP, CP_UTF8, CP_GBK}) {
    SCOPED_TRACE(cp);
    // -1: terminated source, the count includes the terminator.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "hello", -1, nullptr, 0), 6);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, L"hello", -1, nullptr, 0, nullptr, nullptr), 6);
    wchar_t wide[6];
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "hello", -1, wide, 6), 6);
    EXPECT_EQ(std::wstring(wide), L"hello");
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "hello", 3, wide, 6), 3);  // no terminator counted
    // Cleared first, so that the error read below comes from this call and not from an earlier
    // one.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "hello", -1, wide, 5), 0);  // too small
    EXPECT_EQ(GetLastError(), 122u);                                 // ERROR_INSUFFICIENT_BUFFER
    char narrow[6];
    EXPECT_EQ(WideCharToMultiByte(cp, 0, L"hello", -1, narrow, 6, nullptr, nullptr), 6);
    EXPECT_STREQ(narrow, "hello");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, L"hello", -1, narrow, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 122u);
  }
  // Two characters of three bytes each: 2 + 1 = 3 wide elements with the terminator, and the other
  // way 6 + 1 = 7 bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD\xE6\x96\x87", -1, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中文", -1, nullptr, 0, nullptr, nullptr), 7);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "x", 0, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "x", -1, nullptr, 0), 0);  // not a code page of this build
}

// The text needs 1 + 3 + 1 bytes. With room for 3, the letter fits but the next character would
// end at byte 4, so none of its bytes are written, although the call as a whole returns 0.
TEST(Text, TooSmallOutputNeverSplitsACharacter) {
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a中b", -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(out[3], '#');
}

TEST(Text, InvalidUtf8IsReplacedNotTrusted) {
  // Each entry breaks UTF-8 in its own way: a byte that starts nothing, sequences cut short, an
  // overlong form, a surrogate, a value above U+10FFFF and a stray continuation byte.
  const std::vector<std::string> hostile = {
      "\xFF", "\xC3", "\xE4\xB8", "\xF0\x9F\x98", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80z",
  };
  for (const std::string& bytes : hostile) {
    std::wstring wide = Utf8ToWide(bytes);
    EXPECT_NE(wide.find(L'\uFFFD'), std::wstring::npos);
    // Both ways of decoding must agree, also on how many replacement characters a bad sequence
    // gives.
    EXPECT_EQ(FromCodePage(CP_UTF8, bytes), wide);
  }
  EXPECT_EQ(Utf8ToWide("a\x80z"), L"a\uFFFDz");
  // Values that are no characters come out as U+FFFD.
  std::wstring bad = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(WideToUtf8(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(L"宋体 \U0001F600"), "\xE5\xAE\x8B\xE4\xBD\x93 \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("\xE5\xAE\x8B\xE4\xBD\x93 \xF0\x9F\x98\x80"), L"宋体 \U0001F600");
}

TEST(Folders, FollowXdgVariables) {
  TempFolder dir;
  const std::string suffix = std::string("/") + EDITION_WORD + "/" + EDITION_PROGRAM_NAME;
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    EXPECT_EQ(Win32UserDataDir(), dir / "data" + suffix);
    EXPECT_EQ(Win32RegistryPath(), dir / "config/" EDITION_WORD "/registry.json");
  }
  {
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    // A relative path does not count as a setting, so the lookup falls back to .config under HOME,
    // just as the data folder falls back to .local/share.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(Win32UserDataDir(), dir / ".local/share" + suffix);
    EXPECT_EQ(Win32RegistryPath(), dir / ".config/" EDITION_WORD "/registry.json");
  }
}

TEST(Folders, CreateDirectoriesMakesEveryLevel) {
  TempFolder dir;
  // The doubled slash must not count as a level of its own: the result is looked up as a/b/c.
  std::string deep = dir / "a/b//c";
  EXPECT_TRUE(Win32CreateDirectories(deep));
  struct stat st {};
  ASSERT_EQ(stat((dir / "a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits; what is left must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Win32CreateDirectories(deep));  // already there
  dir.Write("file", "x");
  // An existing path counts as success only when it is a directory; a plain file fails, both as
  // the target and as a parent.
  EXPECT_FALSE(Win32CreateDirectories(dir / "file"));
  EXPECT_FALSE(Win32CreateDirectories(dir / "file/below"));
  EXPECT_FALSE(Win32CreateDirectories(""));
}

}  // namespace
