/*
 * Reports a constant 96 DPI, which stands for 100 percent scaling.
 */
#include "kit/SystemDpi.h"

int GetSystemDpi() {
  static const int dpi = 96;
  return dpi;
}
