// Stateless helpers shared by the publisher library and the assistant. Any thread.
#include "utils/utils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "log.h"

namespace utils {
namespace {

// Null, empty or unconvertible text gives an empty string. The length is passed without the
// terminator, so n counts only characters of the text.
std::wstring MultiToWide(UINT codePage, const char* src) {
  if (!src || !*src) return std::wstring();
  const int srcLen = static_cast<int>(strlen(src));
  const int n = MultiByteToWideChar(codePage, 0, src, srcLen, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
  MultiByteToWideChar(codePage, 0, src, srcLen, buffer.data(), n);
  return std::wstring(buffer.data(), static_cast<size_t>(n));
}

std::string WideToMulti(UINT codePage, const wchar_t* src) {
  if (!src || !*src) return std::string();
  const int srcLen = static_cast<int>(wcslen(src));
  const int n = WideCharToMultiByte(codePage, 0, src, srcLen, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
  WideCharToMultiByte(codePage, 0, src, srcLen, buffer.data(), n, nullptr, nullptr);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// Narrow to narrow always goes through UTF-16.
std::string Recode(UINT from, UINT to, const char* src) {
  const std::wstring wide = MultiToWide(from, src);
  return WideToMulti(to, wide.c_str());
}

// Both narrow code pages of this build are UTF-8, so a cut must not split a sequence: it steps back
// over continuation bytes to the lead byte of the character that would not fit whole.
void CopyNarrow(const std::string& text, char* dst, int dstSize) {
  if (!dst || dstSize < 1) return;
  size_t n = text.size();
  // "a礼" is 61 E7 A4 BC. With dstSize 4, n starts at 3, steps back over BC and A4 to the lead byte
  // E7 at 1, and dst becomes "a".
  if (n >= static_cast<size_t>(dstSize)) {
    n = static_cast<size_t>(dstSize) - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// Cuts by wchar_t and still terminates: "abcd" into 4 places stores "abc" and returns kTruncated.
// Null dst or no room stores nothing.
int CopyWide(const std::wstring& text, wchar_t* dst, int dstSize) {
  if (!dst || dstSize < 1) return kInvalidArgument;
  size_t n = text.size();
  int result = 0;
  if (n >= static_cast<size_t>(dstSize)) {
    n = static_cast<size_t>(dstSize) - 1;
    result = kTruncated;
  }
  wmemcpy(dst, text.data(), n);
  dst[n] = L'\0';
  return result;
}

// Byte by byte, lowest first, so the file layout does not depend on the machine's byte order or on
// the alignment of p.
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v) {
  // 54 becomes 36 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void wide_to_ansi(const wchar_t* src, std::string& out) { out = WideToMulti(CP_ACP, src); }
void wide_to_ansi(const wchar_t* src, char* dst, int dstSize) { CopyNarrow(WideToMulti(CP_ACP, src), dst, dstSize); }

void ansi_to_wide(const char* src, std::wstring& out) { out = MultiToWide(CP_ACP, src); }
// Of the overloads filling a buffer, this one alone reports truncation; the others cut silently.
int ansi_to_wide(const char* src, wchar_t* dst, int dstSize) {
  return CopyWide(MultiToWide(CP_ACP, src), dst, dstSize);
}

void utf8_to_ansi(const char* src, std::string& out) { out = Recode(CP_UTF8, CP_ACP, src); }
void utf8_to_ansi(const char* src, char* dst, int dstSize) { CopyNarrow(Recode(CP_UTF8, CP_ACP, src), dst, dstSize); }

void ansi_to_utf8(const char* src, std::string& out) { out = Recode(CP_ACP, CP_UTF8, src); }
void ansi_to_utf8(const char* src, char* dst, int dstSize) { CopyNarrow(Recode(CP_ACP, CP_UTF8, src), dst, dstSize); }

void utf8_to_wide(const char* src, std::wstring& out) { out = MultiToWide(CP_UTF8, src); }
void utf8_to_wide(const char* src, wchar_t* dst, int dstSize) { CopyWide(MultiToWide(CP_UTF8, src), dst, dstSize); }

void wide_to_utf8(const wchar_t* src, std::string& out) { out = WideToMulti(CP_UTF8, src); }
void wide_to_utf8(const wchar_t* src, char* dst, int dstSize) { CopyNarrow(WideToMulti(CP_UTF8, src), dst, dstSize); }

bool is_edition_title(const char* title) {
  if (!title || !*title) return false;
  // All five editions on purpose: any edition's program may be the one a title belongs to.
  static const char* const kTitles[] = {
      "Brame直播za",   "Brame直播zaHD", "Tolpen直播za",    "Tolpen直播zaHD", "Marvo直播za",
      "Marvo直播zaHD", "Quintar直播za", "Quintar直播zaHD", "Caddow直播za",   "Caddow直播zaHD",
      "BEAssist",      "TNAssist",      "MVAssist",        "CastHelper",     "CWAssist",
  };
  for (const char* name : kTitles) {
    // Finds the name anywhere in the title, case-sensitively, so text before or after it does not
    // matter.
    if (strstr(title, name)) return true;
  }
  return false;
}

// Resolves to the first IPv4 address as text, or to an empty string on failure, never null. The
// buffer belongs to the thread: the next call on it overwrites the result, so copy it to keep it.
// The lookup blocks.
const char* host_to_ip(const char* host) {
  thread_local char text[INET_ADDRSTRLEN];
  text[0] = '\0';
  if (!host) return text;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return text;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) text[0] = '\0';
    break;
  }
  freeaddrinfo(found);
  return text;
}

std::string av_error_text(int err) {
  // av_strerror fills in a generic text even for a code it does not know.
  char text[65] = {0};
  av_strerror(err, text, sizeof(text));
  return text;
}

// Translates a Windows code to an errno value and asks the C library for its text:
// ERROR_FILE_NOT_FOUND goes by ENOENT. A code outside the table gives an empty string.
std::string system_error_text(DWORD err) {
  // The Windows codes our platform layer reports, with the system's own text for the same failure.
  struct Pair {
    DWORD code;
    int errnoValue;
  };
  static const Pair kPairs[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_NO_MORE_FILES, ENOENT},
      {ERROR_INVALID_PARAMETER, EINVAL},
      {122, ERANGE},  // insufficient buffer
      {ERROR_ALREADY_EXISTS, EEXIST},
      {WAIT_TIMEOUT, ETIMEDOUT},
      {ERROR_NOT_OWNER, EPERM},
      {ERROR_INVALID_ADDRESS, EFAULT},
      {ERROR_INVALID_THREAD_ID, ESRCH},
  };
  for (const Pair& p : kPairs) {
    if (p.code != err) continue;
    char buffer[256];
    // This strerror_r returns a pointer that need not be buffer, so only the returned pointer is
    // read.
    const char* text = strerror_r(p.errnoValue, buffer, sizeof(buffer));
    return text ? std::string(text).substr(0, 255) : std::string();
  }
  return std::string();
}

// bits must hold stride times height bytes, with rows padded as computed below and, the height
// being stored positive, the bottom row first. Bad arguments or a file that cannot be opened end
// it silently.
void save_bmp(const void* bits, const char* path, int width, int height, int bitsPerPixel) {
  if (!bits || !path || width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
  // Rows are rounded up to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, 12 bytes. 64-bit arithmetic lets the check below see sizes above 32 bits.
  const uint64_t stride = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
  const uint64_t imageSize = stride * static_cast<uint64_t>(height);
  // The header stores the whole size, 54 header bytes included, in 32 bits.
  if (imageSize > 0xFFFFFFFFull - 54) return;
  FILE* file = fopen(path, "wb");
  if (!file) return;
  unsigned char fileHeader[14] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<uint32_t>(54 + imageSize));
  Put16(fileHeader + 6, 0);
  Put16(fileHeader + 8, 0);
  Put32(fileHeader + 10, 54);
  unsigned char info[40] = {0};
  Put32(info + 0, 40);
  Put32(info + 4, static_cast<uint32_t>(width));
  Put32(info + 8, static_cast<uint32_t>(height));
  Put16(info + 12, 1);
  Put16(info + 14, static_cast<uint32_t>(bitsPerPixel));
  Put32(info + 16, 0);
  Put32(info + 20, static_cast<uint32_t>(imageSize));
  Put32(info + 24, 2835);
  Put32(info + 28, 2835);
  fwrite(fileHeader, 1, 6, file);
  fwrite(fileHeader + 6, 1, 4, file);
  fwrite(fileHeader + 10, 1, 4, file);
  fwrite(info, 1, sizeof(info), file);
  fwrite(bits, 1, static_cast<size_t>(imageSize), file);
  fclose(file);
}

void save_bmp(const void* bits, int width, int height, int bitsPerPixel, const char* path) {
  save_bmp(bits, path, width, height, bitsPerPixel);
}

// Bits, date and time are those of this file's own compilation; only the name comes from the
// caller.
void print_build_info(const char* moduleName) {
  WriteLog(LOG_INFO, __FILE__, __LINE__, __func__, "%s(%d). built with %s%d %s %s", moduleName ? moduleName : "",
           static_cast<int>(sizeof(void*) * 8), "msc", 1916, __DATE__, __TIME__);
}

std::string mask_url(const char* url) {
  if (!url) return std::string();
  std::string text(url);
  std::string result;
  size_t pos = 0;
  // Without a scheme the authority is taken to begin at the first character.
  const size_t scheme = text.find("://");
  if (scheme != std::string::npos) {
    result = text.substr(0, scheme + 3);
    pos = scheme + 3;
  }
  // Authority: up to the first '/', '?' or '#'; credentials in it are masked.
  size_t authorityEnd = text.find_first_of("/?#", pos);
  if (authorityEnd == std::string::npos) authorityEnd = text.size();
  std::string authority = text.substr(pos, authorityEnd - pos);
  // The last '@' is used, so one inside a password does not leave its tail visible.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = "***@" + authority.substr(at + 1);
  result += authority;
  pos = authorityEnd;
  size_t pathEnd = text.find_first_of("?#", pos);
  if (pathEnd == std::string::npos) pathEnd = text.size();
  const std::string path = text.substr(pos, pathEnd - pos);
  // The first segment is the application; whatever follows it (instance, stream key) is masked,
  // and so is a lone segment, which may be the key itself.
  if (path.size() > 1) {
    const size_t second = path.find('/', 1);
    if (second == std::string::npos) {
      result += "/***";
    } else {
      result += path.substr(0, second + 1);
      // "/live/" has nothing after the second slash and stays as it is; a bare "/" is kept by the
      // last branch.
      if (second + 1 < path.size()) result += "***";
    }
  } else {
    result += path;
  }
  // A fragment alone also comes out as "?***", so its presence shows but not its text.
  if (pathEnd < text.size()) result += "?***";
  return result;
}

}  // namespace utils
