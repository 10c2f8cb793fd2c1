// The animated-overlay records: their initial values and the owning package's clean-up.
#include <cstring>

#include <gtest/gtest.h>

#include "flairtext/SubtitleRecords.h"

namespace {

TEST(SubtitleRecordsTest, NewRecordsCarryTheirDefaults) {
  // Declared without braces, so the values checked below have to come from the type itself; a
  // member with no initialiser would hold garbage here.
  FontInfo font;
  EXPECT_EQ(font.face_size, 16);
  EXPECT_EQ(font.font_color.opacity, 100);
  EXPECT_EQ(font.font_color.opacity2, 100);
  EXPECT_EQ(font.outline.opacity, 100);
  EXPECT_EQ(font.box_color, 0xFFFFFFu);
  EXPECT_EQ(font.box_opacity, 0);
  EXPECT_FALSE(font.bold || font.italic || font.underline || font.strikeout || font.vertical || font.outline.is_use);
  EXPECT_EQ(font.font_color.color, 0u);
  EXPECT_EQ(font.font_color.gradient_dir, 0.0f);
  EXPECT_EQ(font.face[0], L'\0');
  // A later element is checked as well as the first, since an empty string would need only its
  // first character to be zero.
  EXPECT_EQ(font.face[31], L'\0');

  auto text = std::make_unique<SubtitleInfo>();
  EXPECT_EQ(text->text[0], L'\0');
  EXPECT_EQ(text->font_info.face_size, 16);
  EXPECT_EQ(text->moving_info.direction, 0);
  EXPECT_EQ(text->moving_info.moving_rect.right, 0);

  BackgroundInfo background;
  EXPECT_EQ(background.opacity, 0);
  EXPECT_FALSE(background.is_overspread);
}

TEST(SubtitleRecordsTest, ClearingAPackageFreesItsEntriesOnceAndKeepsItsNames) {
  auto package = std::make_unique<FlashPackage>();
  wcscpy(package->product, L"pkg");
  package->count = 2;
  package->entries[0].subtitle = new SubtitleInfo();  // a text layer alone is a valid entry
  package->entries[0].dynamicTimes = 3;
  package->entries[1].flash = new FlashInfo();
  package->entries[1].bkground = new BackgroundInfo();
  package->entries[2].bkground = new BackgroundInfo();  // beyond count: freed by the destructor

  // The count of 2 bounds the clean-up: entries 0 and 1 lose their layers, while entry 2 keeps its
  // background. The dynamicTimes of a cleared entry stays as it was.
  ClearFlashPackage(package.get());
  EXPECT_EQ(package->count, 0u);
  EXPECT_EQ(package->entries[0].subtitle, nullptr);
  EXPECT_EQ(package->entries[1].flash, nullptr);
  EXPECT_EQ(package->entries[0].dynamicTimes, 3);
  EXPECT_NE(package->entries[2].bkground, nullptr);
  ClearFlashPackage(package.get());  // twice is once
  EXPECT_STREQ(package->product, L"pkg");
  // A count beyond the table frees no more than three entries.
  package->count = 1000;
  // Entry 2's background, passed over while the count was 2, is freed by this call.
  ClearFlashPackage(package.get());
  EXPECT_EQ(package->entries[2].bkground, nullptr);
}

TEST(SubtitleRecordsTest, RectangleHelpersWorkOnACopy) {
  const RECT r{10, 20, 30, 40};
  RECT moved = OffsetRectBy(r, 5, -5);
  EXPECT_EQ(moved.left, 15);
  EXPECT_EQ(moved.bottom, 35);
  // The same offsets are now subtracted: left 15 - 5 = 10 and bottom 35 - (-5) = 40. RECT is four
  // integers without padding, so memcmp compares just the values.
  RECT back = OffsetRectBack(moved, 5, -5);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof(r)), 0);
  EXPECT_EQ(r.left, 10);
  POINT p = MakePoint(3, 4);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
}

}  // namespace
