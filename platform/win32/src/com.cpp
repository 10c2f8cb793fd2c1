// GUID texts and task memory.
#include "win32/com.h"

#include <cstdio>
#include <cstdlib>

std::string GuidToString(REFGUID g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(const std::string& text, GUID* out) {
  // {8-4-4-4-12}
  if (!out || text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  uint8_t bytes[16];
  // The 36 characters between the braces are 4 dashes and 32 hex digits, so n ends at exactly 16.
  // A pair cannot straddle a dash, because the groups have even lengths: 8, 4, 4, 4 and 12.
  int n = 0;
  for (size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[i + k];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= c - '0';
      else if (c >= 'a' && c <= 'f')
        value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        value |= c - 'A' + 10;
      else
        return false;
    }
    bytes[n++] = static_cast<uint8_t>(value);
    i += 2;
  }
  GUID g;
  // The text has the most significant byte first, so "01020304" gives 0x01020304 on any host.
  // Widening first keeps a high top byte from shifting into a sign bit.
  g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int k = 0; k < 8; ++k) g.Data4[k] = bytes[8 + k];
  *out = g;
  return true;
}

// Zero bytes are requested as one, so a null result means only that the allocation failed.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }
