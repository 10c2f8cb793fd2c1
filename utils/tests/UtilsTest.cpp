#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "log.h"
#include "temp_folder.h"
#include "utils/utils.h"

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
uint32_t Le16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}

}  // namespace

TEST(UtilsConversion, StringFormsRoundTripEveryDirection) {
  const char* utf8 = "Raum 直播 \xF0\x9F\x8E\xA5 ok";  // includes a character beyond the BMP
  std::wstring wide;
  utils::utf8_to_wide(utf8, wide);
  EXPECT_EQ(wide, L"Raum 直播 \U0001F3A5 ok");
  std::string back;
  utils::wide_to_utf8(wide.c_str(), back);
  EXPECT_EQ(back, utf8);
  std::string ansi;
  utils::utf8_to_ansi(utf8, ansi);
  std::string utf8Again;
  utils::ansi_to_utf8(ansi.c_str(), utf8Again);
  EXPECT_EQ(utf8Again, utf8);
  std::wstring fromAnsi;
  utils::ansi_to_wide(ansi.c_str(), fromAnsi);
  EXPECT_EQ(fromAnsi, wide);
  std::string toAnsi;
  utils::wide_to_ansi(wide.c_str(), toAnsi);
  EXPECT_EQ(toAnsi, ansi);
}

TEST(UtilsConversion, EmptyAndNullSourcesGiveEmptyResults) {
  std::string narrow = "stale";
  std::wstring wide = L"stale";
  utils::utf8_to_wide("", wide);
  EXPECT_TRUE(wide.empty());
  utils::wide_to_utf8(nullptr, narrow);
  EXPECT_TRUE(narrow.empty());
  char buffer[8];
  memset(buffer, 'x', sizeof(buffer));
  utils::utf8_to_ansi("", buffer, sizeof(buffer));
  EXPECT_EQ(buffer[0], '\0');
  wchar_t wbuffer[8];
  wmemset(wbuffer, L'x', 8);
  EXPECT_EQ(utils::ansi_to_wide("", wbuffer, 8), 0);
  EXPECT_EQ(wbuffer[0], L'\0');
}

TEST(UtilsConversion, NarrowBufferFormCutsAtCharacterBoundary) {
  struct Case {
    const char* text;
    int size;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrst", 16, "abcdefghijklmno"},  // 20 bytes into 16: 15 and a terminator
      {"abc", 16, "abc"},
      {"abcdefghijklmn直", 16, "abcdefghijklmn"},  // the 3-byte character would be cut: left out
      {"abcdefghijkl直", 16, "abcdefghijkl直"},    // exactly 15 bytes fit
      {"直", 1, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    memset(out, 'x', sizeof(out));
    utils::utf8_to_ansi(c.text, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.text << " into " << c.size;
    EXPECT_EQ(out[c.size], 'x') << "wrote past the buffer";
    std::wstring wide;
    utils::utf8_to_wide(c.text, wide);
    memset(out, 'x', sizeof(out));
    utils::wide_to_utf8(wide.c_str(), out, c.size);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(UtilsConversion, WideBufferFormTruncatesAndReports) {
  wchar_t out[6];
  wmemset(out, L'x', 6);
  EXPECT_EQ(utils::ansi_to_wide("直播abcdef", out, 5), utils::kTruncated);
  EXPECT_EQ(std::wstring(out), L"直播ab");
  EXPECT_EQ(out[5], L'x');
  EXPECT_EQ(utils::ansi_to_wide("ab", out, 5), 0);
  EXPECT_EQ(std::wstring(out), L"ab");
  EXPECT_EQ(utils::ansi_to_wide("ab", out, 0), utils::kInvalidArgument);
  utils::utf8_to_wide("abc", nullptr, 4);  // nothing to write into: no crash
}

TEST(UtilsEdition, TitlesAndAssistantNames) {
  EXPECT_TRUE(utils::is_edition_title("CastHelper"));
  EXPECT_TRUE(utils::is_edition_title("x - CastHelper (2)"));
  EXPECT_TRUE(utils::is_edition_title("Marvo直播zaHD window"));
  EXPECT_TRUE(utils::is_edition_title("TNAssist"));
  EXPECT_FALSE(utils::is_edition_title(""));
  EXPECT_FALSE(utils::is_edition_title(nullptr));
  EXPECT_FALSE(utils::is_edition_title("Marvo"));
  EXPECT_FALSE(utils::is_edition_title("casthelper"));
}

TEST(UtilsHost, ResolvesLocalhostAndRefusesNull) {
  EXPECT_STREQ(utils::host_to_ip("localhost"), "127.0.0.1");
  EXPECT_STREQ(utils::host_to_ip("127.0.0.1"), "127.0.0.1");
  EXPECT_STREQ(utils::host_to_ip(nullptr), "");
  EXPECT_STREQ(utils::host_to_ip("no-such-host.invalid"), "");
}

TEST(UtilsErrors, FfmpegAndSystemTexts) {
  EXPECT_EQ(utils::av_error_text(AVERROR_EOF), "End of file");
  EXPECT_FALSE(utils::av_error_text(-123456).empty());
  EXPECT_LE(utils::av_error_text(AVERROR(EINVAL)).size(), 64u);
  EXPECT_FALSE(utils::system_error_text(ERROR_FILE_NOT_FOUND).empty());
  EXPECT_NE(utils::system_error_text(ERROR_FILE_NOT_FOUND), utils::system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(utils::system_error_text(0xDEADBEEF), "");
}

TEST(UtilsBmp, ThreeByTwoAt24BitsAndBothArgumentOrders) {
  TempFolder dir;
  // Rows of 12 bytes (9 pixel bytes and 3 padding), bottom row first.
  std::vector<unsigned char> pixels(24);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i + 1);
  const std::string a = dir / "a.bmp";
  const std::string b = dir / "b.bmp";
  utils::save_bmp(pixels.data(), a.c_str(), 3, 2, 24);
  utils::save_bmp(pixels.data(), 3, 2, 24, b.c_str());
  const std::string file = ReadFile(a);
  ASSERT_EQ(file.size(), 78u);
  EXPECT_EQ(file, ReadFile(b));
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(Le32(file, 2), 78u);
  EXPECT_EQ(Le32(file, 6), 0u);
  EXPECT_EQ(Le32(file, 10), 54u);
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(Le32(file, 18), 3u);
  EXPECT_EQ(Le32(file, 22), 2u);
  EXPECT_EQ(Le16(file, 26), 1u);
  EXPECT_EQ(Le16(file, 28), 24u);
  EXPECT_EQ(Le32(file, 30), 0u);
  EXPECT_EQ(Le32(file, 34), 24u);
  EXPECT_EQ(Le32(file, 38), 2835u);
  EXPECT_EQ(Le32(file, 42), 2835u);
  EXPECT_EQ(Le32(file, 46), 0u);
  EXPECT_EQ(Le32(file, 50), 0u);
  EXPECT_EQ(file.substr(54), std::string(pixels.begin(), pixels.end()));
}

TEST(UtilsBmp, UnwritablePathWritesNothing) {
  TempFolder dir;
  const unsigned char pixel[4] = {1, 2, 3, 4};
  const std::string path = dir / "missing-folder/x.bmp";
  utils::save_bmp(pixel, path.c_str(), 1, 1, 32);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UtilsMaskUrl, StreamKeysNeverSurvive) {
  struct Case {
    const char* url;
    const char* masked;
  };
  const Case cases[] = {
      {"rtmp://live.example.com/live/secretkey", "rtmp://live.example.com/live/***"},
      {"rtmp://live.example.com:1935/app/inst/secretkey?auth=secret", "rtmp://live.example.com:1935/app/***?***"},
      {"rtmps://user:secret@host/live/secretkey", "rtmps://***@host/live/***"},
      {"rtmp://host/secretkey", "rtmp://host/***"},
      {"rtmp://host/live/", "rtmp://host/live/"},
      {"rtmp://host", "rtmp://host"},
  };
  for (const Case& c : cases) {
    const std::string masked = utils::mask_url(c.url);
    EXPECT_EQ(masked, c.masked);
    EXPECT_EQ(masked.find("secret"), std::string::npos) << masked;
  }
  EXPECT_EQ(utils::mask_url(nullptr), "");
}

TEST(UtilsBuildInfo, WritesOneInfoLineWithTheModuleName) {
  struct Capture {
    static void Sink(const char* text, void* ctx) { *static_cast<std::string*>(ctx) += text; }
  };
  std::string captured;
  Win32SetDebugSink(&Capture::Sink, &captured);
  utils::print_build_info("UtilsProbeModule");
  Win32SetDebugSink(nullptr, nullptr);
  const std::string expected = "UtilsProbeModule(" + std::to_string(sizeof(void*) * 8) + "). built with msc1916 ";
  EXPECT_NE(captured.find(expected), std::string::npos) << captured;
  EXPECT_NE(captured.find("INFO"), std::string::npos) << captured;
}
