// The face kit module as its hosts see it: loaded by absolute path, bound by name, driven through
// its C operations, observed through its pixels, its call log and its test controls.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "gdiplus/CImage.h"
#include "nama/NamaApi.h"
#include "nama/NamaTestControl.h"
#include "temp_folder.h"
#include "wgl/wgl.h"
#include "win32/base.h"

namespace {

// The modules are looked for beside the test program, so the result does not depend on the working
// directory.
std::string ModulePath(const char* name) { return Win32ExecutableDir() + "/" + name; }

// Loads one kit module through its test control and binds the kit's functions by name, as a host
// does. A name the module lacks leaves a null pointer, since dlsym returns null for it; Ready must
// be asked before anything is called.
struct Kit {
  explicit Kit(const char* name) : control(ModulePath(name)) {
    void* h = control.handle();
    // Without a module every pointer keeps its null initialiser, and Ready then answers false.
    if (!h) return;
    getVersion = reinterpret_cast<FuGetVersionFn>(dlsym(h, "fuGetVersion"));
    // Kept untyped because the argument list depends on the version; Setup casts it once the
    // version is known.
    setup = dlsym(h, "fuSetup");
    createItem = reinterpret_cast<FuCreateItemFromPackageFn>(dlsym(h, "fuCreateItemFromPackage"));
    destroyItem = reinterpret_cast<FuDestroyItemFn>(dlsym(h, "fuDestroyItem"));
    destroyAll = reinterpret_cast<FuDestroyAllItemsFn>(dlsym(h, "fuDestroyAllItems"));
    setParamd = reinterpret_cast<FuItemSetParamdFn>(dlsym(h, "fuItemSetParamd"));
    setParamdv = reinterpret_cast<FuItemSetParamdvFn>(dlsym(h, "fuItemSetParamdv"));
    setParams = reinterpret_cast<FuItemSetParamsFn>(dlsym(h, "fuItemSetParams"));
    createTex = reinterpret_cast<FuCreateTexForItemFn>(dlsym(h, "fuCreateTexForItem"));
    render = reinterpret_cast<FuRenderItemsFn>(dlsym(h, "fuRenderItems"));
    renderEx = reinterpret_cast<FuRenderItemsExFn>(dlsym(h, "fuRenderItemsEx"));
    faceInfo = reinterpret_cast<FuGetFaceInfoFn>(dlsym(h, "fuGetFaceInfo"));
    isTracking = reinterpret_cast<FuIsTrackingFn>(dlsym(h, "fuIsTracking"));
    systemError = reinterpret_cast<FuGetSystemErrorFn>(dlsym(h, "fuGetSystemError"));
    errorString = reinterpret_cast<FuGetSystemErrorStringFn>(dlsym(h, "fuGetSystemErrorString"));
    // One process runs many tests, each with its own Kit, and a module that stays loaded keeps its
    // static state. The reset therefore comes before a test makes its first call.
    control.Reset();
  }
  // Covers the module, the set-up and both renders. The remaining pointers are not checked here,
  // so a test that needs one relies on the module exporting it.
  bool Ready() const { return control.ok() && getVersion && setup && renderEx && render; }
  // Sets the kit up in the form its version announces.
  int Setup() {
    // Static, so the bytes outlive the call should the kit keep the pointer. With its closing zero
    // the array has 8 bytes, the size that the call log shows as "fuSetup 8 data".
    static const char kTracker[] = "tracker";
    // Only the first character is compared: "5..." takes the legacy form without a size, "6..."
    // the form that passes sizes. This holds for versions with a one-digit major number.
    if (getVersion()[0] < '6') {
      return reinterpret_cast<FuSetupLegacyFn>(setup)(kTracker, nullptr, nullptr, 0);
    }
    return reinterpret_cast<FuSetupFn>(setup)(kTracker, sizeof(kTracker), nullptr, nullptr, 0);
  }
  // Returns the new item's handle, or 0 when the kit makes none. The length comes from the
  // string's size, so packages with zero bytes inside, such as PNGs, go over whole. The default is
  // six bytes that are no picture.
  int Item(const std::string& bytes = "bundle") { return createItem(bytes.data(), static_cast<int>(bytes.size())); }

  // Declared first, so it is built before the pointers below and destroyed after them; the
  // constructor body needs its handle.
  NamaKitControl control;
  FuGetVersionFn getVersion = nullptr;
  void* setup = nullptr;
  FuCreateItemFromPackageFn createItem = nullptr;
  FuDestroyItemFn destroyItem = nullptr;
  FuDestroyAllItemsFn destroyAll = nullptr;
  FuItemSetParamdFn setParamd = nullptr;
  FuItemSetParamdvFn setParamdv = nullptr;
  FuItemSetParamsFn setParams = nullptr;
  FuCreateTexForItemFn createTex = nullptr;
  FuRenderItemsFn render = nullptr;
  FuRenderItemsExFn renderEx = nullptr;
  FuGetFaceInfoFn faceInfo = nullptr;
  FuIsTrackingFn isTracking = nullptr;
  FuGetSystemErrorFn systemError = nullptr;
  FuGetSystemErrorStringFn errorString = nullptr;
};

// Both sides divide by 4 without a remainder, so the default face box, the middle half of the
// frame, falls on whole pixels: 16 to 48 across and 12 to 36 down.
constexpr int kW = 64, kH = 48;

// RGBA rows: a mid-grey pattern with fine detail, so smoothing shows.
std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
      // A checkerboard: neighbours differ by 60 both across and down, and with even sides half of
      // the pixels have each value. The channel means are thus exactly 120 red, 110 green and 100
      // blue, which the thresholds in the tests build on.
      const uint8_t v = static_cast<uint8_t>(((x + y) % 2) ? 150 : 90);
      p[0] = v;
      p[1] = static_cast<uint8_t>(v - 10);
      p[2] = static_cast<uint8_t>(v - 20);
      p[3] = 255;
    }
  }
  return pixels;
}

// Channel is the byte offset within a pixel, 0 to 3. The picture must not be empty, as the sum is
// divided by its pixel count.
double Mean(const std::vector<uint8_t>& px, int channel) {
  double sum = 0;
  for (size_t i = channel; i < px.size(); i += 4) sum += px[i];
  return sum / (px.size() / 4);
}

// Sum of differences between horizontal neighbours of one channel: how much fine detail is left.
double Detail(const std::vector<uint8_t>& px) {
  // Only the first byte of each pixel is read. The untouched pattern gives 48 rows x 63 neighbour
  // pairs x 60 = 181440.
  double sum = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 1; x < kW; ++x) sum += std::abs(px[(y * kW + x) * 4] - px[(y * kW + x - 1) * 4]);
  }
  return sum;
}

// Renders a fresh pattern with the given items and returns the result. An item's place in the list
// is its slot, so {0, beauty} puts it in slot 1. The call is expected to succeed; tests of refused
// calls use renderEx directly.
std::vector<uint8_t> RenderBuffer(Kit& kit, std::vector<int> slots, int outFormat = 4) {
  std::vector<uint8_t> pixels = Pattern();
  // The render is told of 11 slots, so a shorter list is filled up with 0, which stands for no
  // item. The list is taken by value so the caller's copy keeps its length.
  slots.resize(11, 0);
  // Input and output are the same buffer, so this also exercises rendering in place.
  EXPECT_EQ(kit.renderEx(outFormat, pixels.data(), 4, pixels.data(), kW, kH, 1, slots.data(), 11), 1);
  return pixels;
}

// GoogleTest builds a new fixture for every test, so each one starts with a newly bound, reset and
// set-up kit.
class NamaKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal check: going on would call through null pointers. A failure here also keeps the test
    // body from running.
    ASSERT_TRUE(kit.Ready()) << "kit module not found beside the test program";
    ASSERT_EQ(kit.Setup(), 1);
  }
  Kit kit{"nama-6-0.so"};
};

TEST(NamaKitModules, BothVersionsSetUpInTheirOwnForm) {
  for (const char* name : {"nama.so", "nama-6-0.so"}) {
    SCOPED_TRACE(name);
    Kit kit(name);
    ASSERT_TRUE(kit.Ready());
    const bool legacy = std::string(name) == "nama.so";
    EXPECT_EQ(kit.getVersion()[0], legacy ? '5' : '6');
    // A refused set-up has to leave the kit unusable, which the item call below shows by returning
    // 0.
    kit.control.SetSetupResult(0);
    EXPECT_EQ(kit.Setup(), 0);
    EXPECT_EQ(kit.Item(), 0) << "no items before a set-up";
    kit.control.SetSetupResult(1);
    EXPECT_EQ(kit.Setup(), 1);
    // Two entries, because the refused set-up is logged as well as the accepted one.
    EXPECT_EQ(kit.control.Calls(legacy ? "fuSetup legacy data" : "fuSetup 8 data").size(), 2u);
    // Handles count from 1 in creation order after each set-up.
    EXPECT_EQ(kit.Item(), 1);
    EXPECT_EQ(kit.Item(), 2);
    EXPECT_EQ(kit.Item(), 3);
    kit.destroyItem(2);
    EXPECT_EQ(kit.control.LiveItems(), 2);
    kit.destroyAll();
    EXPECT_EQ(kit.control.LiveItems(), 0);
  }
}

TEST_F(NamaKitTest, BeautyParametersChangePixelsAsDefined) {
  const std::vector<uint8_t> original = Pattern();
  struct Case {
    const char* key;
    double value;
  };
  const Case cases[] = {{"blur_level", 0}, {"color_level", 0}, {"red_level", 0},
                        {"blur_level", 3}, {"color_level", 1}, {"red_level", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
    // A new item per case, destroyed at the end, so a level set in one case cannot show in the
    // next.
    const int beauty = kit.Item();
    ASSERT_EQ(kit.setParamd(beauty, c.key, c.value), 1);
    const std::vector<uint8_t> out = RenderBuffer(kit, {0, beauty});
    if (c.value == 0) {
      EXPECT_EQ(out, original) << "a level of 0 leaves the frame as it is";
    } else if (std::string(c.key) == "blur_level") {
      // The limit is 181440 / 4 = 45360, an average step between neighbours below 15 where the
      // pattern has 60.
      EXPECT_LT(Detail(out), Detail(original) / 4) << "smoothing removes fine detail";
      // Averaging spreads values without adding light, so the mean may move only by rounding and
      // by the repeated edge pixels.
      EXPECT_NEAR(Mean(out, 0), Mean(original, 0), 1.0);
    } else if (std::string(c.key) == "color_level") {
      for (int ch = 0; ch < 3; ++ch) EXPECT_GT(Mean(out, ch), Mean(original, ch) + 10) << "whitening brightens";
    } else {
      EXPECT_GT(Mean(out, 0), Mean(original, 0) + 10) << "rosiness adds red";
      EXPECT_NEAR(Mean(out, 1), Mean(original, 1), 0.01);
      EXPECT_LT(Mean(out, 2), Mean(original, 2) - 5) << "and takes blue";
    }
    kit.destroyItem(beauty);
  }
}

// The kit's own filters by name, blended by the filter level; neutral and unknown names change nothing.
TEST_F(NamaKitTest, FiltersGiveTheirLookByTheFilterLevel) {
  const std::vector<uint8_t> original = Pattern();
  // Three measures of a look, taken from channel means. The untouched pattern has pink (120 + 100)
  // / 2 - 110 = 0, warmth 120 - 100 = 20 and light 120 + 110 + 100 = 330.
  auto pink = [](const std::vector<uint8_t>& px) { return (Mean(px, 0) + Mean(px, 2)) / 2 - Mean(px, 1); };
  auto warmth = [](const std::vector<uint8_t>& px) { return Mean(px, 0) - Mean(px, 2); };
  auto light = [](const std::vector<uint8_t>& px) { return Mean(px, 0) + Mean(px, 1) + Mean(px, 2); };
  struct Case {
    const char* name;
    double level;
    // Left null where the filter must change nothing; the frame is then compared byte for byte.
    std::function<bool(const std::vector<uint8_t>&)> looks;
  };
  const Case cases[] = {
      {"", 1, nullptr},
      {"origin", 1, nullptr},
      {"fennenx", 1, nullptr},
      {"fennen1", 0, nullptr},
      {"fennen1", 1, [&](const auto& px) { return pink(px) > pink(original) + 25; }},
      {"fennen3", 0.5,
       [&](const auto& px) { return pink(px) > pink(original) + 10 && pink(px) < pink(original) + 25; }},
      {"bailiang", 1, [&](const auto& px) { return light(px) > light(original) + 60; }},
      {"nuansediao1", 1, [&](const auto& px) { return warmth(px) > warmth(original) + 20; }},
      {"xiaoqingxin1", 1, [&](const auto& px) { return warmth(px) < warmth(original) - 20; }},
      {"heibai2", 1, [&](const auto& px) { return std::abs(warmth(px)) < 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.level));
    const int beauty = kit.Item();
    kit.setParams(beauty, "filter_name", c.name);
    kit.setParamd(beauty, "filter_level", c.level);
    const std::vector<uint8_t> out = RenderBuffer(kit, {0, beauty});
    if (c.looks) {
      EXPECT_TRUE(c.looks(out)) << "pink " << pink(out) << ", warmth " << warmth(out) << ", light " << light(out);
    } else {
      EXPECT_EQ(out, original);
    }
    kit.destroyItem(beauty);
  }
}

TEST_F(NamaKitTest, OutputFormatZeroPutsBlueFirstAndItemsOutsideTheSlotsDoNothing) {
  const int beauty = kit.Item();
  kit.setParamd(beauty, "color_level", 1);
  kit.setParamd(beauty, "red_level", 2);
  kit.setParamd(beauty, "blur_level", 2);
  const std::vector<uint8_t> rgba = RenderBuffer(kit, {0, beauty});
  const std::vector<uint8_t> bgra = RenderBuffer(kit, {0, beauty}, 0);
  // Red and blue trade places between the two formats. The checks are fatal so that a wrong order
  // stops at the first pixel instead of reporting up to 3072 of them.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(bgra[i], rgba[i + 2]);
    ASSERT_EQ(bgra[i + 2], rgba[i]);
  }
  // A handle that names no item, and unknown pixel formats.
  EXPECT_EQ(RenderBuffer(kit, {0, 99}), Pattern());
  std::vector<uint8_t> pixels = Pattern();
  const int slots[11] = {};
  // Called directly because RenderBuffer expects success. An unknown output format must return 0,
  // set error 2 and leave the pixels untouched.
  EXPECT_EQ(kit.renderEx(7, pixels.data(), 4, pixels.data(), kW, kH, 1, slots, 11), 0);
  EXPECT_EQ(kit.systemError(), 2);
  EXPECT_EQ(pixels, Pattern());
}

// A PNG package of size x size, one colour, opaque; its bytes.
std::string PngPackage(int size, uint8_t r, uint8_t g, uint8_t b) {
  // Stays in scope until the function returns, so the file is still there when its bytes are read
  // for the result.
  const TempFolder folder;
  const std::string path = folder / "package.png";
  CImage image;
  image.Create(size, size, 32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      // A 32-bit CImage stores blue, green, red, alpha, hence the reversed order.
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = 255;
    }
  }
  EXPECT_TRUE(SUCCEEDED(image.Save(Utf8ToWide(path).c_str())));
  return ReadFile(path);
}

TEST_F(NamaKitTest, PicturePackagesAreStickersOverTheFaceAndOtherItemsLeaveAMark) {
  const int sticker = kit.Item(PngPackage(8, 0, 200, 40));
  const int opaque = kit.Item("not a picture");
  ASSERT_GT(sticker, 0);
  const std::vector<uint8_t> out = RenderBuffer(kit, {0, 0, sticker, opaque});
  // Takes y from the top, while the frame's rows run bottom-up: yDown 0 is row 47, and yDown 24 is
  // row 23.
  auto at = [&](int x, int yDown) { return &out[((kH - 1 - yDown) * kW + x) * 4]; };
  // The sticker centred on the face (the middle of the frame), upright.
  const uint8_t* centre = at(kW / 2, kH / 2);
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[1], 200);
  EXPECT_EQ(centre[2], 40);
  // Six pixels left of the centre lies outside a sticker 8 pixels wide, which reaches about 4 each
  // way. The pattern's green is 80 or 140 there, so 200 could only come from a stretched sticker.
  EXPECT_NE(at(kW / 2 - 6, kH / 2)[1], 200) << "the sticker keeps its own size";
  // The other item sits in slot 3: a magenta mark in the top-left corner, 8 pixels on per slot.
  const uint8_t* mark = at(2 + 8 + 1, 3);
  EXPECT_EQ(mark[0], 255);
  EXPECT_EQ(mark[1], 0);
  EXPECT_EQ(mark[2], 255);
}

TEST_F(NamaKitTest, LipColourTintsTheMouthOfTheTrackedFace) {
  const int makeup = kit.Item();
  kit.setParamd(makeup, "is_makeup_on", 1);
  kit.setParamd(makeup, "makeup_intensity_lip", 1);
  const double red[4] = {1, 0, 0, 1};
  kit.setParamdv(makeup, "makeup_lip_color", red, 4);
  std::vector<int> slots(11, 0);
  // The last of the 11 slots, so a render that stopped short of the end of the list would fail
  // here.
  slots[10] = makeup;
  std::vector<uint8_t> out = RenderBuffer(kit, slots);
  // Mouth: 35..65 % across and 70..80 % down the face (the middle half of the frame).
  const int x = kW / 2, yDown = kH / 4 + static_cast<int>(kH / 2 * 0.70);
  const uint8_t* p = &out[((kH - 1 - yDown) * kW + x) * 4];
  // With intensity and the colour's alpha both 1 the tint replaces the pixel entirely, so the
  // exact colour can be expected.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  kit.control.SetTracking(false);
  EXPECT_EQ(RenderBuffer(kit, slots), Pattern()) << "no face, no makeup";
}

TEST_F(NamaKitTest, FaceDataFollowsTheTrackingSwitch) {
  float rect[4] = {};
  EXPECT_EQ(kit.faceInfo(0, "face_rect", rect, 4), 0) << "nothing seen before a render";
  RenderBuffer(kit, {});
  EXPECT_EQ(kit.isTracking(), 1);
  ASSERT_EQ(kit.faceInfo(0, "face_rect", rect, 4), 1);
  // The rectangle holds left, top, right and bottom: the last value is the lower edge at 36, not
  // the height of 24.
  EXPECT_FLOAT_EQ(rect[0], kW / 4);
  EXPECT_FLOAT_EQ(rect[3], kH * 3 / 4);
  float rotation[4] = {};
  ASSERT_EQ(kit.faceInfo(0, "rotation", rotation, 4), 1);
  EXPECT_FLOAT_EQ(rotation[0], 1.0f);
  std::vector<float> landmarks(150);
  EXPECT_EQ(kit.faceInfo(0, "landmarks", landmarks.data(), 150), 1);
  // One float short of what the landmarks need, and the call is refused rather than partly filled.
  EXPECT_EQ(kit.faceInfo(0, "landmarks", landmarks.data(), 149), 0);
  EXPECT_EQ(kit.faceInfo(1, "face_rect", rect, 4), 0) << "one face only";
  // A test can move the face, in fractions of the frame; an empty box puts it back in the middle.
  kit.control.SetFaceBox(0.0, 0.5, 0.25, 1.0);
  // No render is needed in between: a moved box shows in the very next query. The fractions are
  // left, top, right, bottom, giving 0, 24, 16 and 48.
  ASSERT_EQ(kit.faceInfo(0, "face_rect", rect, 4), 1);
  EXPECT_FLOAT_EQ(rect[0], 0);
  EXPECT_FLOAT_EQ(rect[1], kH / 2);
  EXPECT_FLOAT_EQ(rect[2], kW / 4);
  EXPECT_FLOAT_EQ(rect[3], kH);
  // Left equals right, so the box has no width and counts as empty; the left edge returns to 16.
  kit.control.SetFaceBox(0.5, 0.5, 0.5, 0.75);
  ASSERT_EQ(kit.faceInfo(0, "face_rect", rect, 4), 1);
  EXPECT_FLOAT_EQ(rect[0], kW / 4);
  kit.control.SetTracking(false);
  EXPECT_EQ(kit.isTracking(), 0);
  EXPECT_EQ(kit.faceInfo(0, "face_rect", rect, 4), 0);
}

TEST_F(NamaKitTest, InjectedErrorsAreReportedOncePerRender) {
  // The injected error stays in force for later renders until it is set back to 0, which is why
  // the second half of the test clears it before rendering again.
  kit.control.SetRenderError(42);
  RenderBuffer(kit, {});
  EXPECT_EQ(kit.systemError(), 42);
  EXPECT_EQ(kit.systemError(), 0) << "reading the error clears it";
  EXPECT_STREQ(kit.errorString(42), "kit error 42");
  kit.control.SetRenderError(0);
  RenderBuffer(kit, {});
  EXPECT_EQ(kit.systemError(), 0);
}

TEST_F(NamaKitTest, CallLogRecordsEverySetCallWithKeyAndValue) {
  // Drops what the fixture's own set-up logged, so the list below starts with the item.
  kit.control.ClearCallLog();
  const int item = kit.Item();
  kit.setParamd(item, "blur_level", 3);
  kit.setParams(item, "filter_name", "origin");
  const double colour[4] = {0.5, 0, 0, 1};
  kit.setParamdv(item, "makeup_lip_color", colour, 4);
  const uint8_t rgba[4] = {1, 2, 3, 4};
  kit.createTex(item, "tex_eye", rgba, 1, 1);
  // The whole log is compared, so an extra, missing or reordered entry fails too. A package is
  // logged by its size and its new handle, a texture by its name and dimensions, without pixels.
  EXPECT_EQ(
      kit.control.CallLog(),
      (std::vector<std::string>{"fuCreateItemFromPackage 6 -> 1", "fuItemSetParamd 1 blur_level 3",
                                "fuItemSetParams 1 filter_name origin", "fuItemSetParamdv 1 makeup_lip_color 0.5 0 0 1",
                                "fuCreateTexForItem 1 tex_eye 1 1"}));
}

// The texture render gives the same picture as the buffer render, in a texture of the kit's that it
// keeps from render to render; the host may delete it once the kit dropped its items.
TEST_F(NamaKitTest, TextureRenderAgreesWithBufferRender) {
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  // The order matters: GLEW can load the GL functions only once a context is current. The && chain
  // stops at the first step that fails.
  ASSERT_TRUE(rc && wglMakeCurrent(dc, rc) && WglInitGlew() == 0) << "no GL context (run under xvfb-run)";
  const int beauty = kit.Item();
  kit.setParamd(beauty, "blur_level", 2);
  kit.setParamd(beauty, "red_level", 1);
  const int sticker = kit.Item(PngPackage(6, 10, 20, 250));
  std::vector<int> slots(11, 0);
  slots[1] = beauty;
  slots[2] = sticker;

  const std::vector<uint8_t> pattern = Pattern();
  GLuint input = 0;
  glGenTextures(1, &input);
  glBindTexture(GL_TEXTURE_2D, input);
  // The texture stores no alpha, so GL supplies full alpha when it is read. That agrees with the
  // pattern's 255, which lets the two renders be compared byte for byte.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
  glBindTexture(GL_TEXTURE_2D, 0);

  const int out = kit.render(static_cast<int>(input), nullptr, kW, kH, 1, slots.data(), 11);
  ASSERT_GT(out, 0);
  ASSERT_NE(static_cast<GLuint>(out), input);
  // The same texture name must come back, so the kit reuses its texture instead of making one per
  // render.
  EXPECT_EQ(kit.render(static_cast<int>(input), nullptr, kW, kH, 2, slots.data(), 11), out);
  std::vector<uint8_t> fromTexture(pattern.size());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(out));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, fromTexture.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(fromTexture, RenderBuffer(kit, slots));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The kit drops its items first; only then does the host delete the texture the kit had
  // returned.
  kit.destroyAll();
  GLuint deleted = static_cast<GLuint>(out);
  glDeleteTextures(1, &deleted);
  const int again = kit.Item();
  slots = {0, again};
  const int next = kit.render(static_cast<int>(input), nullptr, kW, kH, 3, slots.data(), 11);
  EXPECT_GT(next, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(next));
  GLint width = 0;
  // The name itself proves little, since GL may hand out a deleted name again. A width of 64 shows
  // that the texture behind it really has storage.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, kW) << "a fresh texture after the host deleted the last one";
  // The textures go while the context is still current, as deleting them needs it. Then the
  // context is released and deleted, and the device context it was made on goes last.
  GLuint last = static_cast<GLuint>(next);
  glDeleteTextures(1, &last);
  glDeleteTextures(1, &input);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
}

}  // namespace
