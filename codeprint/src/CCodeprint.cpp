/*
 * Turns a stored address into a QR picture on disk. SetServerIpOrPort fills the members and must
 * succeed before CreateQRCode is of use: after a refusal the file name is empty, so the path ends
 * at the Users folder and the open fails. CreateQRCode joins the link prefix and the scrambled
 * address, has libqrencode make the module matrix, enlarges it in memory and writes header and
 * pixels. Encoding and pixel work come before the open, so their failures leave an existing
 * picture untouched.
 */
#include "codeprint/CCodeprint.h"

#include <qrencode.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codeprint/CCodeprintSettings.h"
#include "win32/base.h"

namespace {

struct EditionFolders {
  const char* word;
  const char* program;
};

// Which per-user folder a picture goes to; 0 and anything outside 0 to 4 use the first row.
constexpr EditionFolders kEditions[] = {
    {"Sorvel", "SorvelCam"},   {"Tolpen", "TolpenCam"}, {"Marvo", "MarvoCam"},
    {"Quintar", "QuintarCam"}, {"Caddow", "CaddowCam"},
};

// The per-user data folders of all editions share one parent: this build's data folder without its
// edition word and program name.
std::string DataRoot() {
  // Two cuts: "/d/Quintar/QuintarCam" becomes "/d/Quintar", then "/d". Without a slash the result
  // is empty.
  std::string dir = Win32UserDataDir();
  for (int i = 0; i < 2; ++i) {
    size_t slash = dir.rfind('/');
    dir.resize(slash == std::string::npos ? 0 : slash);
  }
  return dir;
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the low byte first whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool CopyText(const char* text, char (&member)[260]) {
  if (!text) return false;
  // strnlen looks at 260 bytes at most; 259 characters still fit, 260 leave no room for the
  // terminator.
  size_t len = strnlen(text, sizeof member);
  if (len >= sizeof member) return false;
  std::memcpy(member, text, len);
  member[len] = '\0';
  return true;
}

// The picture is written into the Users folder: its name must not lead out of it.
bool IsPlainFileName(const char* name) {
  return name && name[0] && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// Lets unique_ptr free the symbol on every return path after encoding.
struct QrDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

CCodeprint::CCodeprint() : m_serverIp{}, m_serverPort(0), m_scrambledLength(0), m_fileName{} {}

CCodeprint::CCodeprint(const CCodeprint& other) = default;

CCodeprint& CCodeprint::operator=(const CCodeprint& other) = default;

CCodeprint::~CCodeprint() = default;

bool CCodeprint::SetServerIpOrPort(const char* ip, int port, const char* fileName) {
  // The address may already be copied when the file name turns out too long, hence the reset of
  // the whole object.
  if (!IsPlainFileName(fileName) || !CopyText(ip, m_serverIp) || !CopyText(fileName, m_fileName)) {
    *this = CCodeprint();
    return false;
  }
  m_serverPort = port;
  return true;
}

bool CCodeprint::Encrypt(const char* data, unsigned dataLength, char* buffer, unsigned bufferLength) {
  if (dataLength == 0 || bufferLength < dataLength) return false;
  const uint8_t addend = CCodeprintSettings::Get().scrambleAddend;
  for (unsigned i = 0; i + 1 < dataLength; ++i) {
    // With addend 0x20, '1' (0x31) at index 0 becomes 0x51 and '9' (0x39) at index 1 becomes 0x5A.
    buffer[i] = static_cast<char>(static_cast<uint8_t>(data[i]) + i + addend);
  }
  buffer[dataLength - 1] = '\0';
  return true;
}

bool CCodeprint::Decrypt(const char* data, unsigned dataLength, char* buffer, unsigned bufferLength) {
  if (dataLength == 0 || bufferLength < dataLength) return false;
  const uint8_t addend = CCodeprintSettings::Get().scrambleAddend;
  for (unsigned i = 0; i + 1 < dataLength; ++i) {
    // Restores the text only while the addend is the one Encrypt used: 0x5A at index 1 less 1 less
    // 0x20 is 0x39, '9'.
    buffer[i] = static_cast<char>(static_cast<uint8_t>(data[i]) - i - addend);
  }
  buffer[dataLength - 1] = '\0';
  return true;
}

bool CCodeprint::CreateQRCode(int type, int edition) {
  const CodeprintLinkSettings settings = CCodeprintSettings::Get();

  std::string prefix;
  if (type >= 0 && type <= 2) {
    prefix = "http://" + settings.downloadHost + "?c=123&logo=" + settings.logoValue + "&type=" + std::to_string(type) +
             "&ip=";
  }

  // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
  char portText[16];
  std::snprintf(portText, sizeof portText, "%d", m_serverPort);
  const std::string address = std::string(m_serverIp) + ":" + portText;
  std::vector<char> scrambled(address.size() + 1);
  Encrypt(address.c_str(), static_cast<unsigned>(address.size() + 1), scrambled.data(),
          static_cast<unsigned>(scrambled.size()));
  m_scrambledLength = static_cast<int32_t>(address.size() + 1);

  const std::string text = prefix + scrambled.data();
  const EditionFolders& folders = kEditions[edition >= 0 && edition <= 4 ? edition : 0];
  const std::string path = DataRoot() + "/" + folders.word + "/" + folders.program + "/Users/" + m_fileName;

  OutputDebugStringW(L"QRcode == \r\n");
  OutputDebugStringA(text.c_str());

  // A scrambled byte that wrapped to zero would cut the text short: encode nothing rather than a
  // wrong address.
  if (std::strlen(scrambled.data()) != address.size()) {
    std::printf("NULL returned\n");
    return false;
  }
  // Version 0 lets the library pick the smallest symbol that fits; 8-bit mode keeps the scrambled
  // bytes as they are.
  std::unique_ptr<QRcode, QrDeleter> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1));
  if (!code) {
    std::printf("NULL returned\n");
    return false;
  }

  const size_t w = static_cast<size_t>(code->width);
  const size_t rowBytes = 24 * w;  // 8 pixels of 3 bytes per module: always a multiple of 4
  const size_t rows = 8 * w;
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(rowBytes * rows, 255);
  } catch (const std::bad_alloc&) {
    std::printf("Out of memory\n");
    return false;
  }
  for (size_t y = 0; y < w; ++y) {
    for (size_t x = 0; x < w; ++x) {
      // Bit 0 of a libqrencode module byte means dark; the other bits describe the module's role.
      // Light modules keep the white fill.
      if (!(code->data[y * w + x] & 1)) continue;
      for (size_t py = 8 * y; py < 8 * y + 8; ++py) {
        std::memset(&pixels[py * rowBytes + 24 * x], 0, 24);
      }
    }
  }

  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  // For 29 modules: 232 rows of 696 bytes plus 54 make 161526. Header fields not set here stay
  // zero, which means uncompressed.
  PutLe32(header + 2, static_cast<uint32_t>(pixels.size() + 54));
  PutLe32(header + 10, 54);
  PutLe32(header + 14, 40);
  PutLe32(header + 18, static_cast<uint32_t>(8 * w));
  PutLe32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(8 * w)));  // top row first
  PutLe16(header + 26, 1);
  PutLe16(header + 28, 24);

  FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) {
    std::printf("Unable to open file\n");
    return false;
  }
  bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                 std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  // fclose flushes buffered bytes and can fail by itself, so it runs first and its result counts
  // even after good writes.
  written = (std::fclose(file) == 0) && written;
  if (!written) {
    // A short picture would show as a broken code; leave none.
    std::remove(path.c_str());
    std::printf("Unable to open file\n");
    return false;
  }
  return true;
}
