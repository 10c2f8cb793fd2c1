// CCodeprint against real files in a temporary per-user data folder, read back by a real QR
// decoder (zbarimg).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codeprint/CCodeprint.h"
#include "codeprint/CCodeprintSettings.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace fs = std::filesystem;

// CCodeprint names this struct as a friend, so the tests can check scrambled bytes and the stored
// length directly instead of through a decoded picture.
struct CCodeprintProbe {
  static bool Encrypt(const char* d, unsigned n, char* b, unsigned m) { return CCodeprint::Encrypt(d, n, b, m); }
  static bool Decrypt(const char* d, unsigned n, char* b, unsigned m) { return CCodeprint::Decrypt(d, n, b, m); }
  static int32_t ScrambledLength(const CCodeprint& c) { return c.m_scrambledLength; }
};

namespace {

// Returns the first executable match in PATH order, or an empty string when there is none. A
// missing PATH counts as an empty list, and empty entries are skipped.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down; the cast to uint8_t keeps a byte above 0x7F from being
  // sign-extended over the others.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The text the link should carry, built here from the rules rather than from the library.
std::string ExpectedText(int type, const std::string& ip, int port) {
  // Reads the settings in force now, so a test must call this before it changes them after
  // CreateQRCode. The loop repeats the library's rule on its own, so a slip in Encrypt shows up as
  // a difference.
  CodeprintLinkSettings s = CCodeprintSettings::Get();
  std::string address = ip + ":" + std::to_string(port);
  std::string scrambled;
  for (size_t i = 0; i < address.size(); ++i) {
    scrambled += static_cast<char>(static_cast<uint8_t>(address[i]) + i + s.scrambleAddend);
  }
  if (type < 0 || type > 2) return scrambled;
  return "http://" + s.downloadHost + "?c=123&logo=" + s.logoValue + "&type=" + std::to_string(type) +
         "&ip=" + scrambled;
}

// Points XDG_DATA_HOME at a temporary folder, in which the tests then look for the pictures, and
// puts the process-wide link settings back to their defaults around each test. Tests that expect a
// picture call MakeUsers first, because CreateQRCode does not create folders.
class CodeprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before setenv runs, since setenv may invalidate the pointer that getenv
    // returned.
    oldXdg_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    CCodeprintSettings::Reset();
  }
  void TearDown() override {
    // The settings outlive the test; without this a Set in one test would change the links of the
    // next.
    CCodeprintSettings::Reset();
    if (oldXdg_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
  }

  // "Quintar" gives root/Quintar/QuintarCam/Users, the same layout that CreateQRCode builds from
  // its edition table.
  std::string UsersDir(const std::string& word) const { return root_ + "/" + word + "/" + word + "Cam/Users"; }
  std::string MakeUsers(const std::string& word) const {
    std::string dir = UsersDir(word);
    fs::create_directories(dir);
    return dir;
  }

  // What zbarimg reads from the picture, without its trailing line feed.
  std::string Decode(const std::string& bmp) const {
    // Static, so PATH is searched once per process and not for each picture.
    static const std::string zbarimg = FindInPath("zbarimg");
    if (zbarimg.empty()) {
      ADD_FAILURE() << "zbarimg is missing: run scripts/setup.sh (package zbar-tools)";
      return {};
    }
    std::string outPath = root_ + "/decoded.txt";
    // O_TRUNC removes the text of an earlier Decode in the same test, which would otherwise remain
    // behind a shorter one.
    int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The raw option leaves out the symbol type prefix, and the binary option keeps zbarimg from
    // converting the character set, which could alter scrambled bytes above 0x7F.
    HANDLE child = Win32SpawnProcess(zbarimg, {"zbarimg", "--raw", "-q", "-Sbinary", bmp}, fd, -1);
    close(fd);
    EXPECT_NE(child, nullptr);
    if (!child) return {};
    EXPECT_EQ(WaitForSingleObject(child, 20000), WAIT_OBJECT_0);
    // Starts as a failure, so that an exit code that could not be fetched is not mistaken for
    // success.
    DWORD code = 1;
    Win32ChildExitCode(child, &code);
    CloseHandle(child);
    EXPECT_EQ(code, 0u) << "zbarimg found no code in " << bmp;
    std::string text = ReadFile(outPath);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Must stay declared before root_: members are initialised in this order and root_ takes its
  // value from folder_.
  TempFolder folder_;
  const std::string root_ = folder_.path();
  std::string oldXdg_;
};

TEST_F(CodeprintTest, PictureDecodesToTheLinkOfEachType) {
  std::string users = MakeUsers("Quintar");
  const std::string ip = "192.168.31.107";
  // 0 to 2 must give the full link, 3 and -1 the scrambled address alone. The names run from
  // testCamera0.bmp for -1 to testCamera4.bmp for 3, so no picture overwrites another.
  for (int type : {0, 1, 2, 3, -1}) {
    SCOPED_TRACE(type);
    std::string name = "testCamera" + std::to_string(type + 1) + ".bmp";
    CCodeprint code;
    ASSERT_TRUE(code.SetServerIpOrPort(ip.c_str(), 1935, name.c_str()));
    ASSERT_TRUE(code.CreateQRCode(type, 3));
    EXPECT_EQ(Decode(users + "/" + name), ExpectedText(type, ip, 1935));
  }
}

TEST_F(CodeprintTest, EditionChoosesThePerUserFolder) {
  struct Case {
    int edition;
    const char* word;
  };
  // 7 and -1 lie outside the table and must land in the first edition's folder, the same as 0.
  const Case cases[] = {{0, "Sorvel"}, {1, "Tolpen"}, {2, "Marvo"},  {3, "Quintar"},
                        {4, "Caddow"}, {7, "Sorvel"}, {-1, "Sorvel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    std::string users = MakeUsers(c.word);
    std::string name = "edition" + std::to_string(c.edition) + ".bmp";
    CCodeprint code;
    // The port differs per case, 7999 for -1 and 8007 for 7, so the decoded text shows that the
    // picture belongs to this case even where three cases share a folder.
    ASSERT_TRUE(code.SetServerIpOrPort("10.0.0.2", 8000 + c.edition, name.c_str()));
    ASSERT_TRUE(code.CreateQRCode(0, c.edition));
    EXPECT_EQ(Decode(users + "/" + name), ExpectedText(0, "10.0.0.2", 8000 + c.edition));
  }
}

TEST_F(CodeprintTest, BmpIsTopDown24BitWithWholeModules) {
  std::string users = MakeUsers("Quintar");
  CCodeprint code;
  // 16 address bytes in 8-bit mode at level H need version 3: 29 modules.
  ASSERT_TRUE(code.SetServerIpOrPort("192.168.1.5", 1935, "v3.bmp"));
  ASSERT_TRUE(code.CreateQRCode(3, 3));
  EXPECT_EQ(CCodeprintProbe::ScrambledLength(code), 17);
  std::string b = ReadFile(users + "/v3.bmp");
  // 29 modules give a side of 232 pixels and rows of 696 bytes; 696 times 232 plus the 54 header
  // bytes is the 161526 expected below.
  const size_t w = 29, side = 8 * w, row = 3 * side;
  ASSERT_EQ(b.size(), 161526u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(Le32(b, 2), 161526u);
  EXPECT_EQ(Le32(b, 6), 0u);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), side);
  // The height is stored as a two's complement number; read back as signed it is -232, which marks
  // the top row as stored first.
  EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), -static_cast<int32_t>(side));
  EXPECT_EQ(Le32(b, 26), 1u | (24u << 16));  // planes, bits per pixel
  for (size_t at = 30; at < 54; ++at) EXPECT_EQ(b[at], 0) << at;
  EXPECT_EQ(row % 4, 0u);  // rows need no padding

  // Every module is an 8 x 8 block of one colour, black or white.
  const uint8_t* px = reinterpret_cast<const uint8_t*>(b.data()) + 54;
  for (size_t my = 0; my < w; ++my) {
    for (size_t mx = 0; mx < w; ++mx) {
      // Takes the block's first byte as the reference; the inner loops then compare all 192 bytes
      // of the block with it, 8 rows of 24.
      uint8_t first = px[8 * my * row + 24 * mx];
      ASSERT_TRUE(first == 0 || first == 255);
      for (size_t y = 0; y < 8; ++y) {
        for (size_t x = 0; x < 24; ++x) ASSERT_EQ(px[(8 * my + y) * row + 24 * mx + x], first);
      }
    }
  }
  // The first stored row is the symbol's top: the top-left finder's dark top edge, then the light
  // separator, with no margin before it.
  for (size_t mx = 0; mx < 7; ++mx) EXPECT_EQ(px[24 * mx], 0) << mx;
  // Module 7 is the separator right of the seven-module finder; a margin or a bottom-up picture
  // would shift or change this row.
  EXPECT_EQ(px[24 * 7], 255);
  EXPECT_EQ(Decode(users + "/v3.bmp"), ExpectedText(3, "192.168.1.5", 1935));
}

TEST_F(CodeprintTest, ScrambleAddsPositionAndAddendAndWraps) {
  // Read from the settings rather than written as a number, so the expectations hold if the
  // default addend changes.
  const uint8_t a = CCodeprintSettings::Get().scrambleAddend;
  const char address[] = "192.168.1.5:1935";
  char scrambled[sizeof address];
  // sizeof counts the terminator, 17 here, which is what Encrypt expects as the data length.
  ASSERT_TRUE(CCodeprintProbe::Encrypt(address, sizeof address, scrambled, sizeof scrambled));
  EXPECT_EQ(static_cast<uint8_t>(scrambled[0]), static_cast<uint8_t>('1' + a));
  EXPECT_EQ(static_cast<uint8_t>(scrambled[1]), static_cast<uint8_t>('9' + 1 + a));
  EXPECT_EQ(static_cast<uint8_t>(scrambled[11]), static_cast<uint8_t>(':' + 11 + a));
  EXPECT_EQ(scrambled[16], '\0');
  char back[sizeof address];
  ASSERT_TRUE(CCodeprintProbe::Decrypt(scrambled, sizeof scrambled, back, sizeof back));
  EXPECT_STREQ(back, address);

  // Bytes above 0x7F check that the sum wraps at 8 bits: with the addend 0x20, 0xFF at index 1
  // gives 0x120, stored as 0x20.
  const char high[] = "\xF0\xFF";
  char out[3];
  ASSERT_TRUE(CCodeprintProbe::Encrypt(high, 3, out, 3));
  EXPECT_EQ(static_cast<uint8_t>(out[0]), static_cast<uint8_t>(0xF0 + a));
  EXPECT_EQ(static_cast<uint8_t>(out[1]), static_cast<uint8_t>(0xFF + 1 + a));

  // Refused are a length of 0, which leaves no place for the terminator, and a buffer one byte
  // shorter than the data.
  EXPECT_FALSE(CCodeprintProbe::Encrypt(address, 0, scrambled, sizeof scrambled));
  EXPECT_FALSE(CCodeprintProbe::Encrypt(address, sizeof address, scrambled, sizeof address - 1));
  EXPECT_FALSE(CCodeprintProbe::Decrypt(address, sizeof address, scrambled, sizeof address - 1));
}

TEST_F(CodeprintTest, LinkValuesComeFromTheSettings) {
  // Each value differs from its default, and the logo value has exactly the 18 characters that Set
  // demands.
  CodeprintLinkSettings s{"qr.example.org/get", "ABCDEFGHIJ_0123456", 0x11};
  ASSERT_TRUE(CCodeprintSettings::Set(s));
  std::string users = MakeUsers("Quintar");
  CCodeprint code;
  ASSERT_TRUE(code.SetServerIpOrPort("172.16.0.9", 1935, "set.bmp"));
  ASSERT_TRUE(code.CreateQRCode(1, 3));
  std::string text = Decode(users + "/set.bmp");
  EXPECT_EQ(text, ExpectedText(1, "172.16.0.9", 1935));
  // With start position 0, rfind can match only at the beginning, so this is a prefix test. The
  // literal does not depend on ExpectedText.
  EXPECT_EQ(text.rfind("http://qr.example.org/get?c=123&logo=ABCDEFGHIJ_0123456&type=1&ip=", 0), 0u);

  // Each entry breaks one rule: empty host, blank in the host, '?' in the host, logo value too
  // short, and a '-' in a logo value of the right length.
  for (const CodeprintLinkSettings& bad :
       {CodeprintLinkSettings{"", s.logoValue, 1}, CodeprintLinkSettings{"a b", s.logoValue, 1},
        CodeprintLinkSettings{"h?x", s.logoValue, 1}, CodeprintLinkSettings{"host", "short", 1},
        CodeprintLinkSettings{"host", "ABCDEFGHIJ-0123456", 1}}) {
    EXPECT_FALSE(CCodeprintSettings::Set(bad)) << bad.downloadHost << " " << bad.logoValue;
  }
  EXPECT_EQ(CCodeprintSettings::Get().downloadHost, "qr.example.org/get");
  CCodeprintSettings::Reset();
  EXPECT_EQ(CCodeprintSettings::Get().logoValue, CCodeprintSettings::Defaults().logoValue);
}

TEST_F(CodeprintTest, FailuresAreReportedAndTheProcessGoesOn) {
  // No Users folder: the file cannot be opened.
  {
    CCodeprint code;
    ASSERT_TRUE(code.SetServerIpOrPort("10.0.0.1", 1935, "none.bmp"));
    EXPECT_FALSE(code.CreateQRCode(0, 3));
    EXPECT_FALSE(fs::exists(UsersDir("Quintar") + "/none.bmp"));
  }
  std::string users = MakeUsers("Quintar");
  // The device fills up while the picture is written: no partial file is left.
  {
    // /dev/full can be opened, but writes to it fail as on a full disk. fopen follows the link,
    // while the later remove deletes only the link.
    fs::create_symlink("/dev/full", users + "/full.bmp");
    CCodeprint code;
    ASSERT_TRUE(code.SetServerIpOrPort("10.0.0.1", 1935, "full.bmp"));
    EXPECT_FALSE(code.CreateQRCode(0, 3));
    // symlink_status looks at the link itself; a plain exists would follow it to the device.
    EXPECT_FALSE(fs::exists(fs::symlink_status(users + "/full.bmp")));
  }
  // Texts that do not fit their members are refused, and the object then writes nothing.
  {
    std::string longIp(260, '1');
    CCodeprint code;
    EXPECT_FALSE(code.SetServerIpOrPort(longIp.c_str(), 1935, "long.bmp"));
    // The Users folder exists by now, so it is the emptied file name that makes this fail.
    EXPECT_FALSE(code.CreateQRCode(3, 3));
    EXPECT_FALSE(code.SetServerIpOrPort("10.0.0.1", 1935, std::string(260, 'f').c_str()));
    // 259 characters are the longest that fit. Only the storing is checked; no picture is made.
    EXPECT_TRUE(code.SetServerIpOrPort(std::string(259, '1').c_str(), 1, std::string(259, 'f').c_str()));
  }
  // A file name is a name in the Users folder, never a path out of it.
  {
    // With the folder in place, "sub/in.bmp" could be written if the name were accepted, so its
    // absence below proves the refusal.
    fs::create_directories(users + "/sub");
    for (const char* name : {"../up.bmp", "sub/in.bmp", "/abs.bmp", "..", ".", ""}) {
      SCOPED_TRACE(name);
      CCodeprint code;
      EXPECT_FALSE(code.SetServerIpOrPort("10.0.0.1", 1935, name));
      EXPECT_FALSE(code.CreateQRCode(3, 3));
    }
    EXPECT_FALSE(fs::exists(UsersDir("Quintar") + "/../up.bmp"));
    EXPECT_FALSE(fs::exists(users + "/sub/in.bmp"));
    CCodeprint code;
    EXPECT_TRUE(code.SetServerIpOrPort("10.0.0.1", 1935, "..name.bmp"));  // dots inside a name are fine
    EXPECT_TRUE(code.CreateQRCode(3, 3));
    EXPECT_TRUE(fs::exists(users + "/..name.bmp"));
  }
  // A text longer than any symbol holds cannot be encoded.
  {
    // Set puts no limit on the host's length, so 3000 characters pass; the largest QR symbol holds
    // 1273 bytes at level H, so the encoder returns null.
    ASSERT_TRUE(CCodeprintSettings::Set({std::string(3000, 'h'), "ABCDEFGHIJ_0123456", 0x20}));
    CCodeprint code;
    ASSERT_TRUE(code.SetServerIpOrPort("10.0.0.1", 1935, "huge.bmp"));
    EXPECT_FALSE(code.CreateQRCode(0, 3));
    EXPECT_FALSE(fs::exists(users + "/huge.bmp"));
  }
  // An addend that turns an address byte into zero would cut the text: nothing is written.
  {
    // The addend is 207, and '1' (49) at index 0 plus 207 is 256, which wraps to zero.
    ASSERT_TRUE(CCodeprintSettings::Set({"host", "ABCDEFGHIJ_0123456", static_cast<uint8_t>(256 - '1')}));
    CCodeprint code;
    ASSERT_TRUE(code.SetServerIpOrPort("10.0.0.1", 1935, "zero.bmp"));
    EXPECT_FALSE(code.CreateQRCode(3, 3));
    EXPECT_FALSE(fs::exists(users + "/zero.bmp"));
  }
}

}  // namespace
