#include "TextConvert.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::wstring ToWide(const char* text, size_t length, UINT codePage) {
  if (length == 0 || length > INT_MAX) return {};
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
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Length of a UTF-8 prefix of at most `limit` bytes that ends on a character boundary.
size_t Utf8BoundaryAtMost(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

void AnsiToWide(const char* text, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::wstring wide = text ? ToWide(text, std::strlen(text), CP_ACP) : std::wstring();
  size_t n = wide.size() < static_cast<size_t>(size) - 1 ? wide.size() : static_cast<size_t>(size) - 1;
  std::wmemcpy(buffer, wide.data(), n);
  buffer[n] = L'\0';
}

void WideToAnsi(const wchar_t* text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (!text) return;
  std::string ansi = ToCodePage(text, std::wcslen(text), CP_ACP);
  size_t n = Utf8BoundaryAtMost(ansi, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, ansi.data(), n);
}

std::string WideBufferToCodePage(const wchar_t* buffer, size_t capacity, UINT codePage) {
  if (!buffer || capacity == 0) return {};
  size_t length = wcsnlen(buffer, capacity);
  if (length == capacity) --length;  // unterminated: the terminator's place is not text
  return ToCodePage(buffer, length, codePage);
}

void CodePageToWideBuffer(const std::string& text, UINT codePage, wchar_t* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  std::wstring wide = ToWide(text.data(), text.size(), codePage);
  size_t n = wide.size() < capacity - 1 ? wide.size() : capacity - 1;
  std::wmemcpy(buffer, wide.data(), n);
  buffer[n] = L'\0';
}
