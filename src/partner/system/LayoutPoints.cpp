/*
 * Looks up seven fixed points by orientation; in landscape the seventh is (0, 0).
 */
#include "system/LayoutPoints.h"

std::vector<POINT> GetLayoutPoints(int orientation) {
  if (orientation == 1) return {{17, 500}, {35, 25}, {23, 101}, {29, 260}, {29, 340}, {24, 420}, {23, 178}};
  return {{36, 25}, {159, 25}, {246, 25}, {350, 25}, {450, 25}, {540, 25}, {0, 0}};
}
