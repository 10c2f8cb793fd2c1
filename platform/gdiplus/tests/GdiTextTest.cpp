// Text extents of memory device contexts.
#include <gtest/gtest.h>

#include "gdiplus/GdiText.h"

TEST(GdiText, ExtentsGrowWithTheTextAndCountOnlyTheGivenCharacters) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  SIZE one{}, two{}, prefix{}, empty{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"WW", 2, &two));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"WWxyz", 2, &prefix));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"", 0, &empty));
  EXPECT_GT(one.cx, 4);
  EXPECT_GT(two.cx, one.cx);
  EXPECT_EQ(prefix.cx, two.cx);
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, one.cy);
  EXPECT_GT(one.cy, 10);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(GetTextExtentPoint32W(dc, L"W", 1, &one));
}
