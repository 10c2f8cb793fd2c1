// The library's bounded text conversions.
#include <cstring>

#include "GlTestSupport.h"
#include "src/TextConvert.h"

using texeltest::LogCapture;

namespace {

// Texts that fit their field, to the last unit, come over whole; a longer one is refused, logged,
// and leaves the field as it was.
TEST(TextConvert, UnicodeToAnsiFitsWholeOrIsRefusedAndLogged) {
  LogCapture log;
  struct Case {
    const wchar_t* text;
    int field;
    bool fits;
  } cases[] = {
      {L"a.bundle", 9, true},       // eight bytes and the terminator
      {L"a.bundle", 8, false},      // no room for the terminator
      {L"\u8def\u5f84", 7, true},   // two characters of three bytes each in UTF-8
      {L"\u8def\u5f84", 6, false},  // the last byte would be cut
      {L"", 1, true},
  };
  for (const Case& c : cases) {
    log.Clear();
    char field[16];
    std::memset(field, 'x', sizeof(field));
    EXPECT_EQ(Utils::UnicodeToAnsi(c.text, field, c.field), c.fits) << c.field;
    if (c.fits) {
      EXPECT_EQ(std::string(field), WideToUtf8(c.text));
      EXPECT_TRUE(log.Lines().empty());
    } else {
      EXPECT_EQ(std::string(field, sizeof(field)), std::string(sizeof(field), 'x')) << "field untouched";
      ASSERT_EQ(log.Lines().size(), 1u);
      EXPECT_EQ(log.Lines()[0].rfind("[ERROR]", 0), 0u) << log.Lines()[0];
      EXPECT_NE(log.Lines()[0].find(WideToUtf8(c.text)), std::string::npos) << log.Lines()[0];
    }
  }
}

TEST(TextConvert, AnsiToUnicodeFitsWholeOrIsRefusedAndLogged) {
  LogCapture log;
  const std::string path = "/tmp/\xe5\x9b\xbe/a.png";  // 12 characters
  wchar_t field[16];
  std::wmemset(field, L'x', 16);
  ASSERT_TRUE(Utils::AnsiToUnicode(path.c_str(), field, 13));
  EXPECT_EQ(std::wstring(field), Utf8ToWide(path));
  EXPECT_TRUE(log.Lines().empty());

  std::wmemset(field, L'x', 16);
  EXPECT_FALSE(Utils::AnsiToUnicode(path.c_str(), field, 12));
  EXPECT_EQ(std::wstring(field, 16), std::wstring(16, L'x'));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("[ERROR]", 0), 0u);

  EXPECT_FALSE(Utils::AnsiToUnicode(nullptr, field, 16));
  EXPECT_FALSE(Utils::UnicodeToAnsi(L"a", nullptr, 16));
  EXPECT_FALSE(Utils::UnicodeToAnsi(L"a", reinterpret_cast<char*>(field), 0));
}

}  // namespace
