// Code-page conversion. The "ANSI" code pages are UTF-8 in this build; code page 936 goes through
// iconv. wchar_t is UTF-32 here. Any thread may call every function in this file.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "win32/base.h"

namespace {

constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr char32_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

bool IsScalarValue(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Decodes UTF-8; every ill-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short)
// becomes one U+FFFD per offending byte run, so hostile input never reads past the end.
std::wstring DecodeUtf8(const char* src, size_t len) {
  std::wstring out;
  out.reserve(len);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0;
  while (i < len) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
      min = 0x10000;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= len || (s[i + j] & 0xC0) != 0x80) break;
      c = (c << 6) | (s[i + j] & 0x3F);
    }
    if (j <= static_cast<size_t>(extra) || c < min || !IsScalarValue(c)) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      i += j;  // skip the lead byte and the continuation bytes it claimed
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += j;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalarValue(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeUtf8(const wchar_t* src, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) AppendUtf8(out, static_cast<char32_t>(src[i]));
  return out;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Code page 936 to UTF-32; a byte that starts no valid character becomes '?'.
bool DecodeGbk(const char* src, size_t len, std::wstring* out) {
  Iconv cd("WCHAR_T", "CP936");
  if (!cd.ok()) return false;
  out->clear();
  char* in = const_cast<char*>(src);
  size_t inLeft = len;
  wchar_t chunk[256];
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(chunk);
    size_t oLeft = sizeof(chunk);
    size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    out->append(chunk, (sizeof(chunk) - oLeft) / sizeof(wchar_t));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut short at the end): replace one byte and go on.
      out->push_back(L'?');
      ++in;
      --inLeft;
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

// UTF-32 to code page 936; a character the code page lacks becomes defaultChar.
bool EncodeGbk(const wchar_t* src, size_t len, char defaultChar, std::string* out, bool* usedDefault) {
  Iconv cd("CP936", "WCHAR_T");
  if (!cd.ok()) return false;
  out->clear();
  *usedDefault = false;
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(src));
  size_t inLeft = len * sizeof(wchar_t);
  char chunk[512];
  while (inLeft > 0) {
    char* o = chunk;
    size_t oLeft = sizeof(chunk);
    size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    out->append(chunk, sizeof(chunk) - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out->push_back(defaultChar);
      *usedDefault = true;
      size_t skip = inLeft < sizeof(wchar_t) ? inLeft : sizeof(wchar_t);
      in += skip;
      inLeft -= skip;
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the source is terminated and the terminator is converted (and counted) too.
  size_t len = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  std::wstring wide;
  if (IsUtf8CodePage(codePage)) {
    wide = DecodeUtf8(src, len);
  } else if (codePage == CP_GBK) {
    if (!DecodeGbk(src, len, &wide)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (wide.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(wide.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) {
    // As Windows does: what fits is written, the call still fails.
    std::memcpy(dst, wide.data(), static_cast<size_t>(dstLen) * sizeof(wchar_t));
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(dst, wide.data(), wide.size() * sizeof(wchar_t));
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = srcLen == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcLen);
  std::string bytes;
  bool defaulted = false;
  if (IsUtf8CodePage(codePage)) {
    bytes = EncodeUtf8(src, len);
  } else if (codePage == CP_GBK) {
    if (!EncodeGbk(src, len, defaultChar ? *defaultChar : '?', &bytes, &defaulted)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefault) *usedDefault = defaulted ? TRUE : FALSE;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(bytes.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) {
    // Write only whole characters that fit, as Windows does, then fail.
    size_t fit = static_cast<size_t>(dstLen);
    if (IsUtf8CodePage(codePage)) {
      while (fit > 0 && (static_cast<unsigned char>(bytes[fit]) & 0xC0) == 0x80) --fit;
    } else {
      // A GBK lead byte is 0x81-0xFE; walk from the start so a trail byte is never mistaken.
      size_t i = 0;
      while (i < fit) {
        size_t n = static_cast<unsigned char>(bytes[i]) >= 0x81 ? 2 : 1;
        if (i + n > fit) break;
        i += n;
      }
      fit = i;
    }
    std::memcpy(dst, bytes.data(), fit);
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(dst, bytes.data(), bytes.size());
  return needed;
}

std::string WideToUtf8(const std::wstring& text) { return EncodeUtf8(text.data(), text.size()); }

std::wstring Utf8ToWide(const std::string& text) { return DecodeUtf8(text.data(), text.size()); }
