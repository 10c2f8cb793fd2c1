// The phone server's QR picture as a phone reads it: the text a QR decoder (zbarimg) finds in a
// picture file, and the server's address and port in the link's "ip" value, unscrambled with the
// configured addend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codeprint/CCodeprintSettings.h"

struct ServerText {
  std::string address;
  int port = 0;
};

// What zbarimg reads from the picture file, without its trailing line feed; empty when nothing.
inline std::string DecodeQrPicture(const std::string& path) {
  FILE* pipe = popen(("zbarimg --raw -q -Sbinary '" + path + "'").c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline bool ReadServerLink(const std::string& text, ServerText* out) {
  const size_t ip = text.find("&ip=");
  if (ip == std::string::npos) return false;
  const std::string scrambled = text.substr(ip + 4);
  const uint8_t addend = CCodeprintSettings::Get().scrambleAddend;
  std::string plain;
  for (size_t i = 0; i < scrambled.size(); ++i)
    plain += static_cast<char>(static_cast<uint8_t>(scrambled[i]) - i - addend);
  const size_t colon = plain.rfind(':');
  if (colon == std::string::npos) return false;
  out->address = plain.substr(0, colon);
  out->port = std::atoi(plain.c_str() + colon + 1);
  return true;
}
