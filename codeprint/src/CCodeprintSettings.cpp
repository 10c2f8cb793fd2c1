#include "codeprint/CCodeprintSettings.h"

#include <mutex>

namespace {

// The download page that decodes the address belongs to the operator's web site, not to this
// system; these defaults stand until the settings store supplies the deployed values.
constexpr char kDefaultHost[] = "download.example.com";
constexpr char kDefaultLogo[] = "lensfeed_phone_cam";
constexpr uint8_t kDefaultAddend = 0x20;  // keeps an IPv4 address and port in printable ASCII

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

CodeprintLinkSettings& Current() {
  static CodeprintLinkSettings current = CCodeprintSettings::Defaults();
  return current;
}

bool ValidHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F || c == '?' || c == '&' || c == '#') return false;
  }
  return true;
}

bool ValidLogo(const std::string& logo) {
  if (logo.size() != 18) return false;
  for (unsigned char c : logo) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CodeprintLinkSettings CCodeprintSettings::Defaults() {
  return CodeprintLinkSettings{kDefaultHost, kDefaultLogo, kDefaultAddend};
}

CodeprintLinkSettings CCodeprintSettings::Get() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current();
}

bool CCodeprintSettings::Set(const CodeprintLinkSettings& settings) {
  if (!ValidHost(settings.downloadHost) || !ValidLogo(settings.logoValue)) return false;
  std::lock_guard<std::mutex> guard(Lock());
  Current() = settings;
  return true;
}

void CCodeprintSettings::Reset() {
  std::lock_guard<std::mutex> guard(Lock());
  Current() = Defaults();
}
