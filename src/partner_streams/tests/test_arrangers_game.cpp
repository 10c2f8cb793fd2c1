// The two game arrangers: their rectangles at the output sizes they serve, and whole game layouts
// composed the way the output thread does it (the sources drawn into the manager's rectangles, then
// the arranger's overlay), checked pixel by pixel on the CPU path and on a real Mesa GL context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/FrameUtils.h"
#include "core/layouts/CArrangerManager.h"
#include "core/layouts/CCaddowGameArranger.h"
#include "core/layouts/CHorizontalGameArranger.h"
#include "core/layouts/IArrangerCollaborators.h"
#include "core/sources/IScreenCapture.h"
#include "shadeworks/CProcessorFactory.h"
#include "tests/test_arrangers_support.h"
#include "tests/test_picture_support.h"
#include "texelcore/CGLObjectFactory.h"

using namespace picture_test;

namespace {

// ---------------------------------------------------------------- expected rectangles

// Rows of the portrait size table: width, then c0 to c10.
const int kPortraitTable[4][12] = {
    {360, 134, 203, 52, 72, 162, 128, 72, 68, 201, 90, 120},
    {540, 201, 304, 80, 108, 243, 192, 108, 102, 302, 136, 180},
    {720, 268, 405, 108, 144, 324, 256, 144, 136, 402, 181, 240},
    {1080, 402, 608, 160, 212, 486, 384, 216, 204, 604, 272, 360},
};

std::vector<RECT> PortraitRects(LONG W, LONG H, int mode) {
  const int* row = nullptr;
  for (const auto& r : kPortraitTable) {
    if (r[0] == W) row = r + 1;
  }
  if (!row) return {};
  const int* c = row;
  if (mode == 8) {
    const RECT r0{0, c[7], W, c[7] + c[8]};
    const RECT r1{W - c[10], r0.bottom, W, r0.bottom + c[9]};
    return {r0, r1, {0, r1.top, r1.left, r1.bottom}, {0, 0, W, r0.top}, {0, r1.bottom, W, H}};
  }
  const float d = float(W) * 0.1875f / 2;
  const LONG t = LONG(float(c[0]) - d);
  const RECT r0{0, t, W, t + 3 * W / 4};
  if (mode == 9) return {r0, {0, c[0], W, c[0] + c[1]}, {0, c[0] + c[1], W, r0.bottom}};
  if (mode == 10) {
    const LONG b = c[0] + c[1];
    return {r0, {0, c[0], W, b}, {W - c[3], b - c[2], W, b}, {0, b, W, r0.bottom}};
  }
  if (mode == 11) {
    const LONG b = c[0] + c[4];
    return {r0, {0, c[0], W - c[6], b}, {W - c[6], b - c[5], W, b}, {0, b, W, LONG(float(b) + d)}};
  }
  return {};
}

// The landscape lengths p0 to p7 at W x H.
std::vector<LONG> LandscapeLengths(int W, int H) {
  const int lengths[8] = {180, 884, 240, 320, 28, 28, 24, 8};
  const bool ofWidth[8] = {false, false, false, true, true, true, false, false};
  std::vector<LONG> p;
  for (int i = 0; i < 8; ++i) {
    const float fraction = float(lengths[i]) / (ofWidth[i] ? 1920.0f : 1440.0f);
    p.push_back(LONG(float(ofWidth[i] ? W : H) * fraction));
  }
  return p;
}

std::vector<RECT> LandscapeRects(LONG W, LONG H, int mode) {
  const std::vector<LONG> p = LandscapeLengths(W, H);
  const RECT whole{0, 0, W, H}, camera{W - p[3], H - p[0] - p[2], W, H - p[0]}, band{0, H - p[0], W, H};
  if (mode == 9) return {whole, {0, p[0], W, H - p[0]}, band};
  if (mode == 10) return {whole, {0, p[0], W, H - p[0]}, camera, band};
  if (mode == 11) {
    return {
        whole, {p[4], p[0] + p[6], W - p[3], p[0] + p[6] + p[1]}, camera, {0, p[0] + p[1] + p[6], W - p[3], H - p[0]}};
  }
  return {};
}

RectMap LayOut(CArranger& a, int W, int H, int mode) {
  a.SetSize(W, H);
  RectMap map;
  a.AddRect(&map, mode);
  return map;
}

TEST(PortraitGameArranger, RectanglesAtEveryWidthOfTheTable) {
  CCaddowGameArranger arranger;
  // The worked example, written out.
  const std::vector<std::pair<int, std::vector<RECT>>> example = {
      {8, {{0, 102, 540, 404}, {360, 404, 540, 540}, {0, 404, 360, 540}, {0, 0, 540, 102}, {0, 540, 540, 960}}},
      {9, {{0, 150, 540, 555}, {0, 201, 540, 505}, {0, 505, 540, 555}}},
      {10, {{0, 150, 540, 555}, {0, 201, 540, 505}, {432, 425, 540, 505}, {0, 505, 540, 555}}},
      {11, {{0, 150, 540, 555}, {0, 201, 432, 444}, {432, 252, 540, 444}, {0, 444, 540, 494}}},
  };
  for (const auto& [mode, rects] : example) EXPECT_EQ(LayOut(arranger, 540, 960, mode)[mode], rects) << mode;

  struct Size {
    int w, h, row;
  };
  for (const Size s : {Size{360, 640, 0}, Size{540, 960, 1}, Size{720, 1280, 2}, Size{1080, 1920, 3}}) {
    for (int mode = 8; mode <= 11; ++mode) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " mode " << mode);
      RectMap map = LayOut(arranger, s.w, s.h, mode);
      ASSERT_EQ(map.size(), 1u);
      EXPECT_EQ(map[mode], PortraitRects(s.w, s.h, mode));
      EXPECT_EQ(arranger.GetSizeIndex(), s.row);
    }
  }
  // The camera's size in each mode, and nothing outside the game modes.
  struct Content {
    int w, mode;
    RECT rect;
  };
  for (const Content& c :
       {Content{540, 10, {0, 0, 108, 80}}, Content{540, 9, {0, 0, 108, 80}}, Content{540, 8, {0, 0, 180, 136}},
        Content{540, 11, {0, 0, 108, 192}}, Content{1080, 11, {0, 0, 216, 384}}, Content{360, 8, {0, 0, 120, 90}},
        Content{540, 1, {0, 0, 0, 0}}, Content{540, 12, {0, 0, 0, 0}}}) {
    arranger.SetSize(c.w, c.w * 16 / 9);
    RECT out{1, 1, 1, 1};
    EXPECT_EQ(*arranger.GetContentRect(&out, c.mode), c.rect) << c.w << " mode " << c.mode;
  }
  // Modes outside 8 to 11 give nothing; an existing entry is left alone.
  for (int mode : {1, 7, 12, 0}) EXPECT_TRUE(LayOut(arranger, 540, 960, mode).empty()) << mode;
  RectMap map;
  map[10] = {{1, 2, 3, 4}};
  arranger.AddRect(&map, 10);
  EXPECT_EQ(map[10], (std::vector<RECT>{{1, 2, 3, 4}}));
}

TEST(PortraitGameArranger, WidthOutsideTheTableIsLaidOutAs540x960) {
  CCaddowGameArranger arranger;
  for (int mode = 8; mode <= 11; ++mode) {
    EXPECT_EQ(LayOut(arranger, 600, 1066, mode)[mode], PortraitRects(540, 960, mode)) << mode;
    EXPECT_EQ(arranger.GetSize()->width, 540);
    EXPECT_EQ(arranger.GetSize()->height, 960);
    EXPECT_EQ(arranger.GetSizeIndex(), 1);
  }
}

TEST(LandscapeGameArranger, RectanglesOnTheReferenceCanvas) {
  CHorizontalGameArranger arranger;
  const std::vector<std::pair<int, std::vector<RECT>>> example = {
      {9, {{0, 0, 1920, 1080}, {0, 135, 1920, 945}, {0, 945, 1920, 1080}}},
      {10, {{0, 0, 1920, 1080}, {0, 135, 1920, 945}, {1600, 765, 1920, 945}, {0, 945, 1920, 1080}}},
      {11, {{0, 0, 1920, 1080}, {28, 153, 1600, 815}, {1600, 765, 1920, 945}, {0, 815, 1600, 945}}},
  };
  for (const auto& [mode, rects] : example) EXPECT_EQ(LayOut(arranger, 1920, 1080, mode)[mode], rects) << mode;
  const int32_t* p = arranger.GetPixelLengths();
  EXPECT_EQ(std::vector<int32_t>(p, p + 8), (std::vector<int32_t>{135, 662, 180, 320, 28, 28, 18, 6}));
  RECT content{};
  EXPECT_EQ(*arranger.GetContentRect(&content, 9), (RECT{0, 0, 320, 180}));

  // The fractions are rounded floats: 1440 x 884 / 1440 gives 883.
  EXPECT_EQ(LayOut(arranger, 1920, 1440, 11)[11][1], (RECT{28, 204, 1600, 1087}));
  EXPECT_EQ(arranger.GetPixelLengths()[1], 883);

  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {1280, 720}, {960, 960}, {1280, 960}}) {
    for (int mode = 9; mode <= 11; ++mode) {
      const std::string name = std::to_string(w) + "x" + std::to_string(h) + "-mode" + std::to_string(mode);
      SCOPED_TRACE(name);
      EXPECT_EQ(LayOut(arranger, w, h, mode)[mode], LandscapeRects(w, h, mode));
    }
  }
  // No landscape layout for mode 8 (nor outside the game modes).
  for (int mode : {8, 1, 12}) EXPECT_TRUE(LayOut(arranger, 1920, 1080, mode).empty()) << mode;
}

// ---------------------------------------------------------------- composing whole layouts

constexpr Bgr kBackground{60, 60, 60}, kGameBackground{30, 90, 30}, kGame{0, 200, 0}, kCamera{200, 0, 0};
constexpr Bgr kFrameColour{0, 0, 230}, kSmallFrameColour{0, 230, 230}, kCameraFrameColour{230, 0, 230};
constexpr Bgr kCircleColour{230, 230, 0}, kRectangleColour{255, 0, 128};
constexpr Bgr kBlack{0, 0, 0};

// A frame picture: an opaque border of `border` pixels and a see-through middle.
struct FramePicture {
  const char* name;
  int width, height, border;
  Bgr colour;
};
// Sized for the reference canvas, as the landscape CPU path places them unscaled by the layout.
const FramePicture kFramePicture{"game_frame_bigger_1920.png", 1920, 1112, 96, kFrameColour};
const FramePicture kSmallFramePicture{"game_frame_smaller_1920.png", 1628, 916, 96, kSmallFrameColour};
const FramePicture kCameraFramePicture{"game_camera_frame_1920.png", 320, 256, 40, kCameraFrameColour};
constexpr int kSubtitleHeight = 96;

// A skin folder with known pictures, written once for all the layout tests.
class GameSkin {
 public:
  static GameSkin& Get() {
    static GameSkin skin;
    return skin;
  }
  std::wstring root;
  bool ok = false;

 private:
  GameSkin() {
    root = Utf8ToWide(folder / "");
    root.pop_back();
    std::filesystem::create_directories(WideToUtf8(root) + "/Skin/img");
    ok = true;
    for (const FramePicture& f : {kFramePicture, kSmallFramePicture, kCameraFramePicture}) {
      const auto inBorder = [f](int x, int y) {
        return x < f.border || y < f.border || x >= f.width - f.border || y >= f.height - f.border;
      };
      ok &= WritePicture(
          Utf8ToWide(folder / (std::string("Skin/img/") + f.name)), f.width, f.height, 32,
          [f](int, int) { return f.colour; }, [inBorder](int x, int y) { return uint8_t(inBorder(x, y) ? 255 : 0); });
    }
    const auto solid = [](Bgr c) { return [c](int, int) { return c; }; };
    ok &= WritePicture(Utf8ToWide(folder / "Skin/img/game_subtitle_bk_circle_1920.png"), 240, kSubtitleHeight, 32,
                       solid(kCircleColour));
    ok &= WritePicture(Utf8ToWide(folder / "Skin/img/game_subtitle_bk_rectangle_1920.png"), 240, kSubtitleHeight, 32,
                       solid(kRectangleColour));
  }
  TempFolder folder;
};

COLORREF Ref(Bgr c) { return COLORREF(c.r) | (COLORREF(c.g) << 8) | (COLORREF(c.b) << 16); }

// The game (and the camera, and the game background picture) as the output thread meets them: a
// capture that fills its rectangle with one colour on the CPU path and uploads a picture of that
// colour on the GPU path.
class SolidCapture : public IScreenCapture {
 public:
  explicit SolidCapture(Bgr colour) : m_colour(colour) {}
  int GetType() override { return 15; }
  void Start(unsigned key) override {
    m_key = key;
    m_capturing = true;
  }
  bool Stop() override {
    m_capturing = false;
    return true;
  }
  bool IsCapturing() override { return m_capturing; }
  void SetFps(int) override {}
  int RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) override {
    if (!texture || !pbo) return E_FAIL;
    constexpr int kW = 32, kH = 18;
    std::vector<uint8_t> bgra(kW * kH * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i] = m_colour.b;
      bgra[i + 1] = m_colour.g;
      bgra[i + 2] = m_colour.r;
      bgra[i + 3] = 255;
    }
    pbo->Resize(kW, kH);
    if (!pbo->UploadTextureFrom(texture, bgra.data(), unsigned(bgra.size()), GL_BGRA)) return E_FAIL;
    if (size) *size = SIZE{kW, kH};
    return S_OK;
  }
  int GetFrame(CFrameBuffer* target, const RECT* rect) override {
    if (!m_capturing || !target || !rect) return E_FAIL;
    FillFrameRect(target->pixels, target->width, target->height, rect, Ref(m_colour));
    return S_OK;
  }

 private:
  Bgr m_colour;
  unsigned m_key = 0;
  bool m_capturing = false;
};

// Makes the real game arrangers over the test skin; no outline filter.
class GameCollaborators : public IArrangerCollaborators {
 public:
  IArrangerRectFilter* CreateDrawRectFilter() override { return nullptr; }
  void DestroyDrawRectangleFilter(IArrangerRectFilter*) override {}
  CArranger* CreateGameArranger(bool portrait) override {
    made = portrait ? static_cast<CArranger*>(new CCaddowGameArranger(GameSkin::Get().root))
                    : static_cast<CArranger*>(new CHorizontalGameArranger(GameSkin::Get().root));
    madePortrait = portrait;
    return made;
  }
  CArranger* made = nullptr;
  bool madePortrait = false;
};

// Where a frame picture lands whole, and the colour and border of that picture.
struct Placement {
  RECT at;
  FramePicture picture;
};

RECT Sized(LONG left, LONG top, LONG w, LONG h) { return {left, top, left + w, top + h}; }
LONG W_(const RECT& r) { return r.right - r.left; }
LONG H_(const RECT& r) { return r.bottom - r.top; }

// The places of the landscape frame pictures, the game's (or the small game frame's) first, then the
// camera's: the GPU path stretches each picture into its place; the CPU path copies the picture, scaled
// to the reference canvas, from the place's top-left corner.
std::vector<RECT> LandscapeFramePlaces(bool gpu, int W, int H, int mode, const std::vector<RECT>& r) {
  const std::vector<LONG> p = LandscapeLengths(W, H);
  const RECT& g = r[1];
  const LONG gameBottom = gpu ? g.bottom + p[7] : g.bottom - p[6];
  std::vector<RECT> places;
  if (mode == 11) {
    places.push_back({g.left - p[4], g.top - p[6], g.right + p[5], gameBottom});
  } else {
    places.push_back({g.left, g.top - p[6], g.right, gameBottom});
  }
  if (mode >= 10) {
    const RECT& c = r[2];
    places.push_back(
        {c.left, gpu && mode == 10 ? c.top - p[7] : c.top, c.right, gpu ? c.bottom + p[7] : c.bottom - p[7]});
  }
  return places;
}

std::vector<Placement> ExpectedPlacements(bool portrait, bool gpu, int W, int H, int mode, const std::vector<RECT>& r) {
  std::vector<Placement> out;
  if (mode < 9) return out;
  const RECT& g = r[1];
  if (portrait) {
    if (mode == 11) {
      out.push_back({{g.left - 6, g.top - 8, g.right + 6, g.bottom}, kSmallFramePicture});
      const RECT& c = r[2];
      out.push_back({gpu ? RECT{c.left, c.top + 2, c.right, c.bottom + 2} : Sized(c.left - 1, c.top + 1, W_(c), H_(c)),
                     kCameraFramePicture});
    } else {
      out.push_back({{g.left, g.top - 8, g.right, g.bottom}, kFramePicture});
      if (mode == 10) out.push_back({r[2], kCameraFramePicture});
    }
    return out;
  }
  const auto refSize = [&](const FramePicture& f, LONG left, LONG top) {
    return Sized(left, top, LONG(float(W) * (float(f.width) / 1920.0f)), LONG(float(H) * (float(f.height) / 1440.0f)));
  };
  const std::vector<RECT> places = LandscapeFramePlaces(gpu, W, H, mode, r);
  const FramePicture pictures[2] = {mode == 11 ? kSmallFramePicture : kFramePicture, kCameraFramePicture};
  for (size_t i = 0; i < places.size(); ++i)
    out.push_back({gpu ? places[i] : refSize(pictures[i], places[i].left, places[i].top), pictures[i]});
  return out;
}

struct Probe {
  POINT at;
  Bgr colour;
  std::string what;
  bool equal = true;  // false: any colour but this one
};

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The pixels every layout must show: each source in its rectangle, each frame picture's border.
std::vector<Probe> ExpectedProbes(int mode, const std::vector<RECT>& r, const std::vector<Placement>& frames) {
  std::vector<Probe> probes;
  if (mode == 8) {
    probes.push_back({Centre(r[0]), kGame, "game"});
    probes.push_back({Centre(r[1]), kCamera, "camera"});
    probes.push_back({Centre(r[2]), kBackground, "band beside the camera"});
    probes.push_back({Centre(r[3]), kBackground, "top band"});
    return probes;
  }
  probes.push_back({Centre(r[1]), kGame, "game"});
  if (mode >= 10) probes.push_back({Centre(r[2]), kCamera, "camera"});
  if (frames[0].at.top - r[0].top >= 6) {
    probes.push_back({{Centre(r[0]).x, (r[0].top + frames[0].at.top) / 2}, kGameBackground, "game background"});
  }
  // Each frame picture's top and left border: the picture's colour just inside its outer edge and
  // in the middle of the border, something else just outside it and just past the border.
  for (const Placement& f : frames) {
    const LONG borderX = f.picture.border * W_(f.at) / f.picture.width;
    const LONG borderY = f.picture.border * H_(f.at) / f.picture.height;
    const std::string name = f.picture.name;
    const LONG cx = Centre(f.at).x, cy = Centre(f.at).y;
    probes.push_back({{cx, f.at.top + 2}, f.picture.colour, name + " top edge"});
    probes.push_back({{cx, f.at.top + borderY / 2}, f.picture.colour, name + " top border"});
    probes.push_back({{cx, f.at.top - 3}, f.picture.colour, name + " above", false});
    probes.push_back({{cx, f.at.top + borderY + 3}, f.picture.colour, name + " below the top border", false});
    probes.push_back({{f.at.left + 2, cy}, f.picture.colour, name + " left edge"});
    probes.push_back({{f.at.left + borderX / 2, cy}, f.picture.colour, name + " left border"});
    probes.push_back({{f.at.left - 3, cy}, f.picture.colour, name + " left of it", false});
    probes.push_back({{f.at.left + borderX + 3, cy}, f.picture.colour, name + " right of the left border", false});
  }
  return probes;
}

// The box around the subtitle's background colours, or an empty box.
RECT SubtitleBox(const CFrameBuffer& frame) {
  RECT box{frame.width, frame.height, -1, -1};
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Bgr p = PixelAt(frame, x, y);
      if (Near(p, kCircleColour, 6) || Near(p, kRectangleColour, 6)) {
        box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
      }
    }
  }
  return box.right < 0 ? RECT{0, 0, 0, 0} : box;
}

void ExpectSubtitleIn(const CFrameBuffer& frame, const RECT& area, int expectedHeight) {
  const RECT box = SubtitleBox(frame);
  ASSERT_GT(W_(box), 0) << "no subtitle";
  EXPECT_GE(box.left, area.left);
  EXPECT_GE(box.top, area.top);
  EXPECT_LE(box.right, area.right);
  EXPECT_LE(box.bottom, area.bottom);
  EXPECT_NEAR((box.left + box.right) / 2.0, (area.left + area.right) / 2.0, 3.0);
  EXPECT_NEAR((box.top + box.bottom) / 2.0, (area.top + area.bottom) / 2.0, 3.0);
  EXPECT_NEAR(H_(box), expectedHeight, 3);
}

void ExpectProbes(const CFrameBuffer& frame, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    if (p.at.x < 0 || p.at.y < 0 || p.at.x >= frame.width || p.at.y >= frame.height) continue;
    EXPECT_EQ(Near(PixelAt(frame, p.at.x, p.at.y), p.colour, 24), p.equal)
        << p.what << " at " << p.at.x << "," << p.at.y << ": " << PixelAt(frame, p.at.x, p.at.y)
        << (p.equal ? " wanted " : " wanted anything but ") << p.colour;
  }
}

// The output picture of the GPU path: a texture behind a frame buffer, read back bottom-up.
class OutputTarget {
 public:
  OutputTarget(int w, int h) : m_w(w), m_h(h) {
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~OutputTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteTextures(1, &m_texture);
  }
  void Clear(Bgr c) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, m_w, m_h);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  CFrameBuffer Read() {
    CFrameBuffer frame;
    MakeFrame(&frame, m_w, m_h);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_w, m_h, GL_BGR, GL_UNSIGNED_BYTE, frame.pixels);
    return frame;
  }
  bool ok = false;

 private:
  int m_w, m_h;
  GLuint m_texture = 0, m_fbo = 0;
};

struct LayoutCase {
  int width, height, mode;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " mode " << c.mode; }

class GameLayouts : public testing::TestWithParam<LayoutCase> {};

// One frame of the output thread: sources into the manager's rectangles in order, then the overlay.
TEST_P(GameLayouts, SourcesFramesAndSubtitleLandInTheirRectangles) {
  const LayoutCase c = GetParam();
  const bool portrait = c.width < c.height;
  ASSERT_TRUE(GameSkin::Get().ok);
  ASSERT_TRUE(GLContext::Get().ok) << "no GL context (run under xvfb-run)";
  const std::vector<RECT> rects =
      portrait ? PortraitRects(c.width, c.height, c.mode) : LandscapeRects(c.width, c.height, c.mode);
  ASSERT_FALSE(rects.empty());

  GameCollaborators collaborators;
  CArrangerManager manager(nullptr, &collaborators);
  manager.SetOutputSize(c.width, c.height, 1);
  manager.SetLayout(c.mode);
  manager.SetSubtitleText(L"GAME");
  ASSERT_NE(collaborators.made, nullptr);
  EXPECT_EQ(collaborators.madePortrait, portrait);
  const ArrangerSize size = manager.GetArrangerSize();
  EXPECT_EQ(size.width, c.width);
  EXPECT_EQ(size.height, c.height);

  // What the output thread asks of the manager.
  const int sources = manager.GetSourceCount();
  EXPECT_EQ(sources, int(rects.size()) - (c.mode == 8 ? 3 : 1));
  std::vector<RECT> all;
  manager.GetRectsInOrder(&all, int(rects.size()));
  EXPECT_EQ(all, rects);
  std::vector<RECT> places;
  manager.Lock();
  manager.GetRectsInOrder(&places, sources);
  manager.Unlock();
  RECT content{};
  manager.GetContentRect(&content, 1);
  if (!portrait) {
    const std::vector<LONG> p = LandscapeLengths(c.width, c.height);
    EXPECT_EQ(content, (RECT{0, 0, p[3], p[2]}));
  } else if (c.mode != 9) {
    // The camera's own rectangle has that size.
    const RECT& camera = rects[c.mode == 8 ? 1 : 2];
    EXPECT_EQ(content, (RECT{0, 0, W_(camera), H_(camera)}));
  }

  // Game background picture, game and camera (mode 8: game and camera).
  std::vector<std::unique_ptr<SolidCapture>> captures;
  const std::vector<Bgr> colours =
      c.mode == 8 ? std::vector<Bgr>{kGame, kCamera} : std::vector<Bgr>{kGameBackground, kGame, kCamera};
  for (int i = 0; i < sources; ++i) {
    captures.push_back(std::make_unique<SolidCapture>(colours[size_t(i)]));
    captures.back()->Start(unsigned(i));
  }

  // The GPU path first: its first pass meets an arranger that has scaled no picture yet.
  const RECT& subtitleArea = rects.back();
  {
    SCOPED_TRACE("GPU path");
    OutputTarget target(c.width, c.height);
    ASSERT_TRUE(target.ok);
    IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
    pbo->Init(16, 16);
    IGPUCombiner* combiner = CProcessorFactory::CreateCombiner();
    combiner->Init();
    std::vector<unsigned> textures;
    for (int i = 0; i < sources; ++i) textures.push_back(CGLObjectFactory::CreateTexture());

    const std::vector<Placement> framesAt = ExpectedPlacements(portrait, true, c.width, c.height, c.mode, rects);
    CFrameBuffer frame;
    for (int pass = 0; pass < 2; ++pass) {
      target.Clear(kBackground);
      for (int i = 0; i < sources; ++i) {
        SIZE sourceSize{};
        ASSERT_EQ(captures[size_t(i)]->RenderToTexture(textures[size_t(i)], pbo, &sourceSize), S_OK);
        combiner->DrawTextureInRect(textures[size_t(i)], &places[size_t(i)], c.width, c.height, false);
      }
      manager.Lock();
      manager.DrawOverlayTexture(c.width, c.height, pbo);
      manager.Unlock();
      frame = target.Read();
      if (pass == 0 && portrait) {
        // The first pass has no scaled frame pictures yet: nothing is drawn where they go, least of
        // all a texture without a picture (which would show as a black box).
        for (const Placement& f : framesAt) {
          const POINT p{Centre(f.at).x, f.at.top + f.picture.border * H_(f.at) / f.picture.height / 2};
          EXPECT_FALSE(Near(PixelAt(frame, p.x, p.y), kBlack, 8)) << f.picture.name;
          EXPECT_FALSE(Near(PixelAt(frame, p.x, p.y), f.picture.colour, 24)) << f.picture.name;
        }
      }
    }
    ExpectProbes(frame, ExpectedProbes(c.mode, rects, framesAt));
    const float scaleY = portrait ? FloatRatio(c.width, 1920) : FloatRatio(c.height, 1440);
    ExpectSubtitleIn(frame, subtitleArea, int(kSubtitleHeight * scaleY));

    // Releasing the GL objects on the output thread leaves none, and the next pass makes them again.
    collaborators.made->ReleaseResources();
    target.Clear(kBackground);
    manager.DrawOverlayTexture(c.width, c.height, pbo);
    manager.DrawOverlayTexture(c.width, c.height, pbo);
    ExpectSubtitleIn(target.Read(), subtitleArea, int(kSubtitleHeight * scaleY));
    collaborators.made->ReleaseResources();

    glDeleteTextures(GLsizei(textures.size()), textures.data());
    combiner->Uninit();
    CProcessorFactory::DestroyCombiner(combiner);
    CGLObjectFactory::DestroyPBO(pbo);
  }
  {
    SCOPED_TRACE("CPU path");
    CFrameBuffer frame;
    MakeFrame(&frame, c.width, c.height);
    const RECT whole{0, 0, c.width, c.height};
    FillFrameRect(frame.pixels, c.width, c.height, &whole, Ref(kBackground));
    for (int i = 0; i < sources; ++i) EXPECT_EQ(captures[size_t(i)]->GetFrame(&frame, &places[size_t(i)]), S_OK);
    manager.Lock();
    manager.DrawOverlay(&frame, sources);
    manager.Unlock();
    ExpectProbes(frame,
                 ExpectedProbes(c.mode, rects, ExpectedPlacements(portrait, false, c.width, c.height, c.mode, rects)));
    ExpectSubtitleIn(frame, subtitleArea, int(kSubtitleHeight * FloatRatio(c.width, 1920)));
  }
}

INSTANTIATE_TEST_SUITE_P(Portrait, GameLayouts,
                         testing::Values(LayoutCase{540, 960, 8}, LayoutCase{540, 960, 9}, LayoutCase{540, 960, 10},
                                         LayoutCase{540, 960, 11}, LayoutCase{360, 640, 10}, LayoutCase{720, 1280, 9},
                                         LayoutCase{1080, 1920, 11}));
INSTANTIATE_TEST_SUITE_P(Landscape, GameLayouts,
                         testing::Values(LayoutCase{1920, 1080, 9}, LayoutCase{1920, 1080, 10},
                                         LayoutCase{1920, 1080, 11}, LayoutCase{1280, 720, 10},
                                         LayoutCase{960, 960, 11}, LayoutCase{640, 480, 9}));

// ---------------------------------------------------------------- the frame pictures the program ships

// The output sizes a landscape game broadcast meets: those the device page tells camera formats by,
// 1280 x 720 and 1920 x 1080 (common stored sizes), and one that no list holds.
const std::vector<std::pair<int, int>> kLandscapeOutputSizes = {{640, 480},  {960, 720},   {1280, 960}, {1920, 1440},
                                                                {1280, 720}, {1920, 1080}, {1001, 701}};

// The colour of a shipped frame picture's border (its top-left pixel).
Bgr ShippedFrameColour(const wchar_t* name) {
  CFrameBuffer picture;
  LoadGamePicture(&picture, GameSkinPicturePath({}, name));
  if (!HoldsGamePicture(picture)) return kBlack;
  return PixelAt(picture, 0, 0);
}

// Every pixel the overlay changed lies in one of the places, and each picture reaches the four edges
// of its own place: its border's colour within three pixels of each edge (a quarter along it, clear
// of the name in the top bar).
void ExpectFramesFillTheirPlaces(const CFrameBuffer& frame, Bgr ground, const std::vector<RECT>& places,
                                 const std::vector<Bgr>& colours) {
  int outside = 0;
  POINT first{-1, -1};
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (PixelAt(frame, x, y) == ground) continue;
      const bool inPlace = std::any_of(places.begin(), places.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      if (!inPlace && outside++ == 0) first = {x, y};
    }
  }
  EXPECT_EQ(outside, 0) << "pixels drawn outside the frame places, the first at " << first.x << "," << first.y;
  for (size_t i = 0; i < places.size(); ++i) {
    const RECT& r = places[i];
    const LONG x = r.left + W_(r) / 4, y = r.top + H_(r) / 4;
    struct Edge {
      const char* name;
      POINT at, inward;
    };
    for (const Edge& e : {Edge{"top", {x, r.top}, {0, 1}}, Edge{"bottom", {x, r.bottom - 1}, {0, -1}},
                          Edge{"left", {r.left, y}, {1, 0}}, Edge{"right", {r.right - 1, y}, {-1, 0}}}) {
      bool reached = false;
      for (int k = 0; k < 3 && !reached; ++k) {
        const LONG px = e.at.x + k * e.inward.x, py = e.at.y + k * e.inward.y;
        reached = px >= 0 && py >= 0 && px < frame.width && py < frame.height &&
                  Near(PixelAt(frame, int(px), int(py)), colours[i], 24);
      }
      EXPECT_TRUE(reached) << "picture " << i << " does not reach the " << e.name << " edge of its place " << r.left
                           << "," << r.top << "-" << r.right << "," << r.bottom;
    }
  }
}

// The landscape CPU path copies each frame picture, scaled by output / 1920 x output / 1440, whole from
// its place's top-left corner: a picture must have its place's size on the reference canvas, or it
// runs past the place (over the band, off the picture's edge) or leaves part of it bare. The GPU path
// stretches the same pictures into its places. The pictures are kept under screenshots/game-frames
// beside the test program.
TEST(LandscapeGameArranger, ShippedFramePicturesFillTheirPlacesAtEveryOutputSize) {
  ASSERT_TRUE(GLContext::Get().ok) << "no GL context (run under xvfb-run)";
  const std::vector<Bgr> colours = {ShippedFrameColour(L"game_frame_bigger_1920.png"),
                                    ShippedFrameColour(L"game_frame_smaller_1920.png"),
                                    ShippedFrameColour(L"game_camera_frame_1920.png")};
  for (const Bgr& c : colours) ASSERT_FALSE(c == kBlack) << "a shipped frame picture is missing or has no border";
  constexpr Bgr kGround{90, 20, 120};
  const std::filesystem::path shots = std::filesystem::path(Win32ExecutableDir()) / "screenshots" / "game-frames";
  std::filesystem::create_directories(shots);
  const auto keep = [&](const CFrameBuffer& frame, const std::string& name) {
    WritePicture((shots / (name + ".png")).wstring(), frame.width, frame.height, 24,
                 [&](int x, int y) { return PixelAt(frame, x, y); });
  };
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  pbo->Init(16, 16);
  for (const auto& [w, h] : kLandscapeOutputSizes) {
    for (int mode = 9; mode <= 11; ++mode) {
      const std::string name = std::to_string(w) + "x" + std::to_string(h) + "-mode" + std::to_string(mode);
      SCOPED_TRACE(name);
      CHorizontalGameArranger arranger;  // the pictures beside the test program, no title
      const std::vector<RECT> rects = LayOut(arranger, w, h, mode)[mode];
      ASSERT_FALSE(rects.empty());
      const std::vector<Bgr> placeColours = mode == 11   ? std::vector<Bgr>{colours[1], colours[2]}
                                            : mode == 10 ? std::vector<Bgr>{colours[0], colours[2]}
                                                         : std::vector<Bgr>{colours[0]};
      {
        SCOPED_TRACE("CPU path");
        CFrameBuffer frame;
        MakeFrame(&frame, w, h);
        const RECT whole{0, 0, w, h};
        FillFrameRect(frame.pixels, w, h, &whole, Ref(kGround));
        arranger.DrawOverlay(&frame, &rects, int(rects.size()) - 1, mode);
        keep(frame, name + "-cpu");
        ExpectFramesFillTheirPlaces(frame, kGround, LandscapeFramePlaces(false, w, h, mode, rects), placeColours);
      }
      {
        SCOPED_TRACE("GPU path");
        OutputTarget target(w, h);
        ASSERT_TRUE(target.ok);
        target.Clear(kGround);
        arranger.DrawOverlayTexture(&rects, w, h, mode, pbo);
        const CFrameBuffer frame = target.Read();
        keep(frame, name + "-gpu");
        ExpectFramesFillTheirPlaces(frame, kGround, LandscapeFramePlaces(true, w, h, mode, rects), placeColours);
        arranger.ReleaseResources();
      }
    }
  }
  CGLObjectFactory::DestroyPBO(pbo);
}

// ---------------------------------------------------------------- failures and edge cases

// Without the frame pictures (nor the subtitle backgrounds) neither path draws anything: in
// particular no texture that never received a picture.
TEST(GameArrangers, MissingPicturesDrawNothing) {
  ASSERT_TRUE(GLContext::Get().ok) << "no GL context (run under xvfb-run)";
  TempFolder empty;
  std::wstring root = Utf8ToWide(empty / "");
  root.pop_back();
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  pbo->Init(16, 16);
  struct Case {
    bool portrait;
    int w, h, mode;
  };
  for (const Case c :
       {Case{true, 540, 960, 10}, Case{true, 540, 960, 11}, Case{false, 1280, 720, 10}, Case{false, 1280, 720, 11}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    std::unique_ptr<CArranger> arranger;
    if (c.portrait) {
      arranger = std::make_unique<CCaddowGameArranger>(root);
    } else {
      arranger = std::make_unique<CHorizontalGameArranger>(root);
    }
    arranger->SetSubtitleText(L"GAME");
    const std::vector<RECT> rects = LayOut(*arranger, c.w, c.h, c.mode)[c.mode];
    arrangers_test::GuardedFrame g(c.w, c.h);
    arranger->DrawOverlay(&g.frame, &rects, 3, c.mode);
    EXPECT_TRUE(g.PicturesBytesUntouched());

    OutputTarget target(c.w, c.h);
    for (int pass = 0; pass < 2; ++pass) {
      target.Clear(kBackground);
      arranger->DrawOverlayTexture(&rects, c.w, c.h, c.mode, pbo);
    }
    const CFrameBuffer frame = target.Read();
    int other = 0;
    for (int y = 0; y < c.h; y += 3) {
      for (int x = 0; x < c.w; x += 3) other += !(PixelAt(frame, x, y) == kBackground);
    }
    EXPECT_EQ(other, 0);
    arranger->ReleaseResources();
  }
  CGLObjectFactory::DestroyPBO(pbo);
}

// Frames the CPU overlay must not write, rectangle lists too short for the mode, an empty title.
TEST(GameArrangers, OverlaysLeaveAloneWhatTheyCannotDrawInto) {
  const std::wstring& root = GameSkin::Get().root;
  ASSERT_TRUE(GameSkin::Get().ok);
  CCaddowGameArranger portrait(root);
  CHorizontalGameArranger landscape(root);
  ASSERT_TRUE(portrait.HasSubtitleManager());
  for (CArranger* a : {static_cast<CArranger*>(&portrait), static_cast<CArranger*>(&landscape)}) {
    a->SetSubtitleText(L"GAME");
    const bool isPortrait = a == &portrait;
    const int w = isPortrait ? 540 : 1280, h = isPortrait ? 960 : 720;
    const std::vector<RECT> rects = LayOut(*a, w, h, 10)[10];

    // Not a whole 24-bit picture of its size: untouched.
    arrangers_test::GuardedFrame deep(w, h, 32);
    a->DrawOverlay(&deep.frame, &rects, 3, 10);
    EXPECT_TRUE(deep.PicturesBytesUntouched());
    arrangers_test::GuardedFrame shortBlock(w, h);
    shortBlock.frame.capacity -= 1;
    a->DrawOverlay(&shortBlock.frame, &rects, 3, 10);
    EXPECT_TRUE(shortBlock.PicturesBytesUntouched());
    a->DrawOverlay(nullptr, &rects, 3, 10);

    // A list shorter than the mode needs: the subtitle goes into its last rectangle, no frame.
    const std::vector<RECT> two(rects.begin(), rects.begin() + 2);
    arrangers_test::GuardedFrame g(w, h);
    a->DrawOverlay(&g.frame, &two, 3, 10);
    CFrameBuffer copy;
    MakeFrame(&copy, w, h);
    std::memcpy(copy.pixels, g.frame.pixels, size_t(g.frame.capacity));
    ExpectSubtitleIn(copy, two.back(), int(kSubtitleHeight * FloatRatio(w, 1920)));
    int framed = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        framed += Near(PixelAt(copy, x, y), kFrameColour, 24) || Near(PixelAt(copy, x, y), kCameraFrameColour, 24);
      }
    }
    EXPECT_EQ(framed, 0);
    EXPECT_TRUE(g.GuardsIntact());

    // An empty title hides the subtitle.
    a->SetSubtitleText(L"");
    arrangers_test::GuardedFrame hidden(w, h);
    a->DrawOverlay(&hidden.frame, &two, 3, 10);
    EXPECT_TRUE(hidden.PicturesBytesUntouched());
  }
}

TEST(GameArrangers, PictureScalingIsKeptUntilTheSizeChanges) {
  CFrameBuffer picture;
  LoadGamePicture(&picture, GameSkinPicturePath(GameSkin::Get().root, L"game_camera_frame_1920.png"));
  ASSERT_EQ(picture.width, kCameraFramePicture.width);
  ASSERT_EQ(picture.bitsPerPixel, 32);

  // Portrait: rescaled only when the size asked for changes; a missing source gives a
  // transparent picture of that size.
  CFrameBuffer scaled;
  EXPECT_TRUE(CCaddowGameArranger::ScalePicture(picture, 160, 128, &scaled));
  EXPECT_EQ(scaled.width, 160);
  EXPECT_EQ(PixelAt(scaled, 80, 2), kCameraFrameColour);
  EXPECT_FALSE(CCaddowGameArranger::ScalePicture(picture, 160, 128, &scaled));
  CFrameBuffer none, fromNothing;
  none.bitsPerPixel = 32;
  EXPECT_TRUE(CCaddowGameArranger::ScalePicture(none, 8, 4, &fromNothing));
  ASSERT_EQ(fromNothing.width, 8);
  for (int i = 0; i < 8 * 4 * 4; ++i) ASSERT_EQ(fromNothing.pixels[i], 0);

  // Landscape: a picture whose reference size is its own is used itself, on every call.
  CHorizontalGameArranger::ReferenceScaled ref;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(CHorizontalGameArranger::ScaleToReference(picture, 1920, 1440, &ref), &picture);
  const CFrameBuffer* half = CHorizontalGameArranger::ScaleToReference(picture, 960, 720, &ref);
  ASSERT_NE(half, nullptr);
  EXPECT_NE(half, &picture);
  EXPECT_EQ(half->width, 160);
  EXPECT_EQ(half->height, 128);
  EXPECT_EQ(CHorizontalGameArranger::ScaleToReference(picture, 960, 720, &ref), half);
  EXPECT_EQ(CHorizontalGameArranger::ScaleToReference(picture, 5, 5, &ref), nullptr);  // 0 x 0
}

// The slot nothing calls still composes frames whole into their rectangles.
TEST(GameArrangers, ComposeFramesScalesEachFrameIntoItsRectangle) {
  CFrameBuffer frames[3];
  const Bgr colours[3] = {kGame, kCamera, kFrameColour};
  for (int i = 0; i < 3; ++i) {
    MakeFrame(&frames[i], 8, 6);
    const RECT all{0, 0, 8, 6};
    FillFrameRect(frames[i].pixels, 8, 6, &all, Ref(colours[i]));
  }
  const std::vector<RECT> rects = {{0, 0, 40, 30}, {40, 30, 80, 60}};
  CFrameBuffer out;
  MakeFrame(&out, 80, 60);
  CHorizontalGameArranger arranger(GameSkin::Get().root);
  arranger.ComposeFrames(out.pixels, 80, 60, &rects, frames, 3, false);  // two rectangles: two frames
  EXPECT_EQ(PixelAt(out, 20, 15), kGame);
  EXPECT_EQ(PixelAt(out, 60, 45), kCamera);
  EXPECT_EQ(PixelAt(out, 60, 15), kBlack);
  CCaddowGameArranger portrait(GameSkin::Get().root);
  MakeFrame(&out, 80, 60);
  portrait.ComposeFrames(out.pixels, 80, 60, &rects, frames, 1, false);  // one frame
  EXPECT_EQ(PixelAt(out, 20, 15), kGame);
  EXPECT_EQ(PixelAt(out, 60, 45), kBlack);
}

}  // namespace
