// State images with corners keep their corners' size when stretched; a mask colour is transparent.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"

using namespace DuiLib;

namespace {

// 12 x 12: a 3-pixel red frame around green, with one magenta pixel in the middle.
void WriteFramePng(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 3, 3, 6, 6);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_rectangle(cr, 5, 5, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

uint32_t Px(const std::vector<uint32_t>& px, int w, int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }

TEST(NineSlice, CornersKeepTheirSizeEdgesStretchOneWayAndTheMaskIsTransparent) {
  char tmpl[] = "/tmp/duilib_nine_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  WriteFramePng(dir + "/frame.png");
  CPaintManagerUI::SetResourcePath(Utf8ToWide(dir).c_str());
  CPaintManagerUI pm;
  pm.SetInitSize(200, 60);
  CDialogBuilder b;
  CControlUI* root = b.CreateFromText(
      "<HorizontalLayout>"
      "<Control name='sliced' width='100' bkimage=\"file='frame.png' corner='3,3,3,3' mask='#FFFF00FF'\" />"
      "<Control name='scaled' width='100' bkimage='frame.png' />"
      "</HorizontalLayout>",
      nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  std::vector<uint32_t> px(200 * 60);
  pm.Render(px.data(), 200, 60);
  const int w = 200;
  // Sliced: the frame stays 3 pixels wide all round; the magenta middle shows the white below.
  EXPECT_EQ(Px(px, w, 1, 1), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 50, 2), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 50, 3), 0x00FF00u);
  EXPECT_EQ(Px(px, w, 2, 30), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 3, 30), 0x00FF00u);
  EXPECT_EQ(Px(px, w, 96, 30), 0x00FF00u);
  EXPECT_EQ(Px(px, w, 97, 30), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 97, 57), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 50, 30), 0xFFFFFFu);
  // Scaled whole (no corner): the frame grows with the picture, 25 pixels wide at 100 / 12.
  EXPECT_EQ(Px(px, w, 100 + 20, 30), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 100 + 50, 5), 0xFF0000u);
  EXPECT_EQ(Px(px, w, 100 + 50, 30), 0xFF00FFu);  // no mask here
  std::filesystem::remove_all(dir);
}

}  // namespace
