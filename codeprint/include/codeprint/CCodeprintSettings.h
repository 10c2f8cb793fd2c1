// The values of the download-page link that are settings rather than part of the code: the
// download host, the logo value and the addend of the address scramble. Process-wide; each starts
// at its default until the application's settings store hands over the user's values with Set.
//
// Threads: any thread; Get and Set are serialised by a lock, and a CreateQRCode uses the values of
// one Get.
#pragma once

#include <cstdint>
#include <string>

#include "codeprint/CodeprintApi.h"

struct CodeprintLinkSettings {
  std::string downloadHost;  // host (and path) after "http://", before "?c=123"
  std::string logoValue;     // 18 letters, digits or underscores
  uint8_t scrambleAddend;    // added to every byte of the address text
};

class CODEPRINT_API CCodeprintSettings {
 public:
  static CodeprintLinkSettings Defaults();
  static CodeprintLinkSettings Get();
  // Refuses (false, nothing changed) a host that is empty or holds a blank, a control character or
  // one of "?&#", and a logo value that is not 18 letters, digits or underscores.
  static bool Set(const CodeprintLinkSettings& settings);
  // Back to the defaults.
  static void Reset();
};
