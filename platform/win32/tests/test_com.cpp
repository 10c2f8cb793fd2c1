// The COM basics: GUID texts.
#include <gtest/gtest.h>

#include "win32/com.h"

// Parsing takes lower-case digits although printing gives upper case.
TEST(Guids, TextRoundTripAndRefusals) {
  const CLSID clsid = {0xDD98AC3D, 0x9BE1, 0x476E, {0x9D, 0x09, 0x4B, 0xEB, 0xFF, 0xB5, 0x11, 0xB7}};
  EXPECT_EQ(GuidToString(clsid), "{DD98AC3D-9BE1-476E-9D09-4BEBFFB511B7}");
  GUID parsed{};
  ASSERT_TRUE(GuidFromString("{dd98ac3d-9be1-476e-9d09-4bebffb511b7}", &parsed));
  EXPECT_EQ(parsed, clsid);
  // Each text breaks one rule: empty, no braces, a digit short, a plus for a dash, a G among the
  // hex digits. A refusal must also leave the caller's GUID alone.
  for (const char* bad : {"", "DD98AC3D-9BE1-476E-9D09-4BEBFFB511B7", "{DD98AC3D-9BE1-476E-9D09-4BEBFFB511B}",
                          "{DD98AC3D+9BE1-476E-9D09-4BEBFFB511B7}", "{DD98AC3D-9BE1-476E-9D09-4BEBFFB511BG}"}) {
    GUID untouched = GUID_NULL;
    EXPECT_FALSE(GuidFromString(bad, &untouched)) << bad;
    EXPECT_EQ(untouched, GUID_NULL);
  }
}
