// State images with corners keep their corners' size when stretched; a mask colour is transparent;
// a dest never reaches past its control; a border lies inside its control; a picture that cannot be
// read is reported each time.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SolidPng.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CRenderEngine.h"
#include "temp_folder.h"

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

uint32_t Px(const std::vector<uint32_t>& px, int w, int x, int y) {
  return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

// A skin's controls (pictures read from folder) laid out at width x height and painted into px.
struct PaintedSkin {
  CPaintManagerUI pm;
  std::vector<uint32_t> px;
  PaintedSkin(const std::string& folder, const char* skin, int width, int height)
      : px(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    CPaintManagerUI::SetResourcePath(Utf8ToWide(folder).c_str());
    pm.SetInitSize(width, height);
    CDialogBuilder b;
    CControlUI* root = b.CreateFromText(skin, nullptr, &pm);
    EXPECT_NE(root, nullptr) << skin;
    if (!root) return;
    pm.AttachDialog(root);
    pm.Render(px.data(), width, height);
  }
};

TEST(NineSlice, CornersKeepTheirSizeEdgesStretchOneWayAndTheMaskIsTransparent) {
  const TempFolder folder;
  const std::string& dir = folder.path();
  WriteFramePng(dir + "/frame.png");
  const PaintedSkin skin(dir,
                         "<HorizontalLayout>"
                         "<Control name='sliced' width='100' bkimage=\"file='frame.png' corner='3,3,3,3' "
                         "mask='#FFFF00FF'\" />"
                         "<Control name='scaled' width='100' bkimage='frame.png' />"
                         "</HorizontalLayout>",
                         200, 60);
  const std::vector<uint32_t>& px = skin.px;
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
}

// 2 x 2 bitmap file, 24 bits: top row red, blue; bottom row green, white; rows stored top-down when
// topDown (negative height), else bottom-up.
void WriteBitmap(const std::string& path, bool topDown) {
  const unsigned char rows[2][8] = {{0, 0, 255, 255, 0, 0, 0, 0}, {0, 255, 0, 255, 255, 255, 0, 0}};  // BGR + pad
  std::vector<unsigned char> file(54, 0);
  auto put = [&file](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, 54 + 16, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 2, 4);
  put(22, topDown ? static_cast<uint32_t>(-2) : 2u, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int r = 0; r < 2; ++r) {
    const auto& row = rows[topDown ? r : 1 - r];
    file.insert(file.end(), row, row + 8);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

TEST(NineSlice, BitmapFilesShowUprightWhicheverWayTheirRowsAreStored) {
  const TempFolder folder;
  const std::string& dir = folder.path();
  WriteBitmap(dir + "/down.bmp", true);
  WriteBitmap(dir + "/up.bmp", false);
  const PaintedSkin skin(
      dir,
      "<HorizontalLayout><Control width='20' bkimage='down.bmp' /><Control width='20' bkimage='up.bmp' />"
      "</HorizontalLayout>",
      40, 20);
  const std::vector<uint32_t>& px = skin.px;
  for (int left : {0, 20}) {
    EXPECT_EQ(Px(px, 40, left + 2, 2), 0xFF0000u) << left;
    EXPECT_EQ(Px(px, 40, left + 17, 2), 0x0000FFu) << left;
    EXPECT_EQ(Px(px, 40, left + 2, 17), 0x00FF00u) << left;
    EXPECT_EQ(Px(px, 40, left + 17, 17), 0xFFFFFFu) << left;
  }
}

// A dest wider than its control ends at the control's edge, so the picture stays off the neighbour.
TEST(NineSlice, ADestPastTheControlEndsAtItsEdge) {
  const TempFolder folder;
  WriteFramePng(folder.path() + "/frame.png");
  const PaintedSkin skin(folder.path(),
                         "<HorizontalLayout><Control width='20' bkimage=\"file='frame.png' dest='0,0,60,40'\" "
                         "/><Control /></HorizontalLayout>",
                         60, 20);
  const std::vector<uint32_t>& px = skin.px;
  // The whole frame squeezed into the 20 x 20 control: its right edge red at 19, then white.
  EXPECT_EQ(Px(px, 60, 19, 10), 0xFF0000u);
  EXPECT_EQ(Px(px, 60, 10, 19), 0xFF0000u);
  EXPECT_EQ(Px(px, 60, 30, 10), 0xFFFFFFu);
}

// A white swatch on a white page still shows: its border lies inside its edge, over its colour.
TEST(NineSlice, ABorderFramesTheControlFromInside) {
  const TempFolder folder;
  const PaintedSkin skin(folder.path(),
                         "<HorizontalLayout><Label width='20' bkcolor='#FFFFFFFF' bordersize='2' "
                         "bordercolor='#FF0000FF' /><Control /></HorizontalLayout>",
                         40, 20);
  EXPECT_EQ(Px(skin.px, 40, 0, 0), 0x0000FFu);
  EXPECT_EQ(Px(skin.px, 40, 18, 10), 0x0000FFu);
  EXPECT_EQ(Px(skin.px, 40, 10, 19), 0x0000FFu);
  EXPECT_EQ(Px(skin.px, 40, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(Px(skin.px, 40, 20, 10), 0xFFFFFFu);
  EXPECT_EQ(Px(skin.px, 40, 17, 10), 0xFFFFFFu);
}

// Whoever listens hears of every asking for a picture that cannot be read: one drawn now, and a
// state picture checked while another state shows; pictures that can be read, and none, pass.
TEST(Pictures, EachAskingForAPictureThatCannotBeReadIsHeardOf) {
  const TempFolder folder;
  WriteFramePng(folder.path() + "/frame.png");
  std::vector<std::wstring> heard;
  CRenderEngine::PictureFailureHandler before =
      CRenderEngine::SetPictureFailureHandler([&](const std::wstring& path) { heard.push_back(path); });
  PaintedSkin skin(folder.path(),
                   "<HorizontalLayout><Button name='b' normalimage='gone.png' hotimage='frame.png' "
                   "disabledimage=\"file='lost.png' dest='0,0,4,4'\" /></HorizontalLayout>",
                   40, 20);
  const std::wstring gone = Utf8ToWide(folder.path() + "/gone.png");
  EXPECT_EQ(heard, std::vector<std::wstring>{gone});
  skin.pm.Invalidate();
  skin.pm.Render(skin.px.data(), 40, 20);
  EXPECT_EQ(heard, (std::vector<std::wstring>{gone, gone}));

  std::vector<CDuiString> images;
  skin.pm.FindControl(L"b")->GetImages(&images);
  ASSERT_EQ(images.size(), 3u);
  std::vector<bool> readable;
  for (const CDuiString& image : images) readable.push_back(CRenderEngine::CanReadImage(image.c_str()));
  EXPECT_EQ(readable, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(heard.back(), Utf8ToWide(folder.path() + "/lost.png"));
  EXPECT_TRUE(CRenderEngine::CanReadImage(L" "));
  EXPECT_TRUE(CRenderEngine::CanReadImage(L""));
  CRenderEngine::SetPictureFailureHandler(before);
}

// A picture a list names (a thumbnail, a cover) stays decoded while the program runs: one of more
// pixels than the toolkit draws is refused by its header, before it is decoded, and reported as any
// picture that cannot be read; the same picture at a size allowed is drawn. The large one is a
// real PNG of 16384 x 16384 pixels of one colour (5 MB, a gigabyte decoded).
TEST(Pictures, APictureOfMorePixelsThanTheToolkitDrawsIsRefusedByItsHeader) {
  const TempFolder folder;
  ASSERT_TRUE(solidpng::Write(folder.path() + "/huge.png", 16384, 16384, 0, 0, 255));
  ASSERT_TRUE(solidpng::Write(folder.path() + "/small.png", 64, 48, 0, 0, 255));
  std::vector<std::wstring> heard;
  CRenderEngine::PictureFailureHandler before =
      CRenderEngine::SetPictureFailureHandler([&](const std::wstring& path) { heard.push_back(path); });
  PaintedSkin skin(folder.path(),
                   "<HorizontalLayout><Control bkimage='huge.png' width='20' /><Control bkimage='small.png' "
                   "width='20' /></HorizontalLayout>",
                   40, 20);
  EXPECT_EQ(heard, std::vector<std::wstring>{Utf8ToWide(folder.path() + "/huge.png")});
  EXPECT_NE(Px(skin.px, 40, 10, 10), 0x0000FFu);
  EXPECT_EQ(Px(skin.px, 40, 30, 10), 0x0000FFu);
  CRenderEngine::SetPictureFailureHandler(before);
}

}  // namespace
