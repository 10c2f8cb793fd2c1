/*
 * Converts text between byte code pages and wide strings. ToWide and ToCodePage do the work; the
 * public functions add the null check and, for fixed buffers, the cut. Byte results are cut back
 * to the start of a UTF-8 character, wide results by element count. A failed conversion gives an
 * empty text, just as an empty input does, so a caller cannot tell the two apart.
 */
#include "core/TextConvert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::wstring ToWide(const char* text, size_t length, UINT codePage) {
  // The Windows call takes its length as an int and fails on 0, so both cases end here with an
  // empty text.
  if (length == 0 || length > INT_MAX) return {};
  // The first call only measures, the second fills. With the length passed explicitly, n counts no
  // terminator.
  int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), out.data(), n);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string ToCodePage(const wchar_t* text, size_t length, UINT codePage) {
  if (length == 0 || length > INT_MAX) return {};
  int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  // If the second call fails, the zero-filled string is emptied rather than returned as text.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Length of a UTF-8 prefix of at most `limit` bytes that ends on a character boundary.
size_t Utf8BoundaryAtMost(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[n] is the first byte left out; while it continues a character, the cut moves back. "a"
  // followed by the bytes C3 A9 with limit 2 steps from A9 to C3 and keeps just "a".
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Copies `bytes` into the buffer, cut to size - 1 bytes at a character boundary, terminated.
void CopyUtf8Cut(const std::string& bytes, char* buffer, int size) {
  // Without room for a terminator nothing is written; a size of 1 gives an empty text.
  if (!buffer || size <= 0) return;
  const size_t n = Utf8BoundaryAtMost(bytes, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, bytes.data(), n);
  buffer[n] = '\0';
}

void CopyWideCut(const std::wstring& wide, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  const size_t n = wide.size() < static_cast<size_t>(size) - 1 ? wide.size() : static_cast<size_t>(size) - 1;
  std::wmemcpy(buffer, wide.data(), n);
  buffer[n] = L'\0';
}

}  // namespace

void AnsiToWide(const char* text, wchar_t* buffer, int size) {
  CopyWideCut(text ? ToWide(text, std::strlen(text), CP_ACP) : std::wstring(), buffer, size);
}

void WideToAnsi(const wchar_t* text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // The bytes behind the terminator become zero too, which WideToUtf8Buffer does not do.
  std::memset(buffer, 0, static_cast<size_t>(size));
  CopyUtf8Cut(text ? ToCodePage(text, std::wcslen(text), CP_ACP) : std::string(), buffer, size);
}

void WideToUtf8(const wchar_t* text, std::string& out) {
  out = text ? ToCodePage(text, std::wcslen(text), CP_UTF8) : std::string();
}

void WideToUtf8Buffer(const wchar_t* text, char* buffer, int size) {
  CopyUtf8Cut(text ? ToCodePage(text, std::wcslen(text), CP_UTF8) : std::string(), buffer, size);
}

void Utf8ToWide(const char* text, std::wstring& out) {
  out = text ? ToWide(text, std::strlen(text), CP_UTF8) : std::wstring();
}

void Utf8ToWideBuffer(const char* text, wchar_t* buffer, int size) {
  CopyWideCut(text ? ToWide(text, std::strlen(text), CP_UTF8) : std::wstring(), buffer, size);
}

std::string AnsiToUtf8(const char* text) {
  if (!text) return {};
  const std::wstring wide = ToWide(text, std::strlen(text), CP_ACP);
  return ToCodePage(wide.data(), wide.size(), CP_UTF8);
}

int Utf8ToAnsi(std::string& out, const char* text) {
  // text must not point into out, which is emptied before text is read.
  out.clear();
  if (!text) return -1;
  const std::wstring wide = ToWide(text, std::strlen(text), CP_UTF8);
  out = ToCodePage(wide.data(), wide.size(), CP_ACP);
  return 0;
}

std::string WideBufferToCodePage(const wchar_t* buffer, size_t capacity, UINT codePage) {
  if (!buffer || capacity == 0) return {};
  size_t length = wcsnlen(buffer, capacity);
  if (length == capacity) --length;  // unterminated: the terminator's place is not text
  return ToCodePage(buffer, length, codePage);
}

void CodePageToWideBuffer(const std::string& text, UINT codePage, wchar_t* buffer, size_t capacity) {
  // The cut takes an int, so a larger capacity is capped instead of turning negative.
  CopyWideCut(ToWide(text.data(), text.size(), codePage), buffer,
              static_cast<int>(std::min<size_t>(capacity, INT_MAX)));
}
