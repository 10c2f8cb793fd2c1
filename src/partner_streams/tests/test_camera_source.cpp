// The camera source over synthetic cameras: crop geometry, open and close with their messages, the
// CPU and GPU frame paths, a device lost while running, and the static device and format lists.
#include <gtest/gtest.h>

#include <cstring>

#include "core/sources/CCamera.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_camera_support.h"
#include "texelcore/CGLObjectFactory.h"

using namespace camera_test;
using picture_test::MakeFrame;
using picture_test::Near;
using picture_test::PixelAt;
using picture_test::WaitFor;

namespace {

constexpr UINT kCameraError = 0x2C05;

class CameraSourceTest : public SyntheticCameraFixture {};

TEST_F(CameraSourceTest, CropFollowsTargetAspectSlimAndRotation) {
  struct Case {
    int frameW, frameH;
    RECT target;
    int slim, rotation;
    int cropW, cropH;
  };
  const Case cases[] = {
      {1280, 720, {0, 0, 540, 960}, 0, 0, 400, 720},    // 405 rounded down to a multiple of 8
      {1280, 720, {0, 0, 540, 960}, 40, 0, 440, 720},   // 594 wide after slimming: 445.5 -> 440
      {1280, 720, {0, 0, 540, 960}, 40, 1, 1160, 720},  // sides swapped after the widening
      {640, 480, {0, 0, 640, 480}, 0, 0, 640, 480},
      {640, 480, {100, 50, 740, 530}, 60, 1, 640, 480},  // landscape: no widening, no swap
      {1280, 720, {0, 0, 0, 0}, 0, 0, 1280, 720},        // an empty target keeps the frame
      {1280, 720, {0, 0, 2, 5000}, 0, 0, 0, 720},        // very narrow: width rounds to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH << " slim " << c.slim << " rot " << c.rotation);
    CCamera camera(window.hwnd());
    // A name no camera has: nothing opens, but the configuration is kept for the geometry.
    const CameraConfigs config = Config(L"No Such Cam", c.frameW, c.frameH);
    EXPECT_FALSE(camera.Open(&config));
    camera.SetSlimLevel(c.slim);
    camera.SetRotation(c.rotation);
    camera.SetTargetRect(&c.target);
    int w = -1, h = -1;
    camera.GetCropSize(&w, &h);
    EXPECT_EQ(w, c.cropW);
    EXPECT_EQ(h, c.cropH);
  }
  // A fitted crop without storing the rectangle.
  CCamera camera(window.hwnd());
  const CameraConfigs config = Config(L"No Such Cam", 1280, 720);
  camera.Open(&config);
  const RECT square{0, 0, 300, 300};
  camera.SetTargetRectEx(&square, false);
  int w, h, tw, th;
  camera.GetCropSize(&w, &h);
  camera.GetCrop(&tw, &th, nullptr, nullptr, nullptr);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(tw, 540) << "the stored target stays";
  EXPECT_EQ(th, 960);
  EXPECT_EQ(window.Take(kCameraError), std::vector<WPARAM>{}) << "no object, no error";
}

TEST_F(CameraSourceTest, OpenCloseAndReconfigurePostTheirMessages) {
  CCamera camera(window.hwnd());
  const CameraConfigs a = Config(L"Cam A", 320, 240);
  ASSERT_TRUE(camera.Open(&a));
  EXPECT_TRUE(camera.IsOpened());
  EXPECT_EQ(window.Take(UWM_STREAMS_CAMERA_STATE), (std::vector<WPARAM>{1}));
  // The same configuration again: nothing happens.
  EXPECT_TRUE(camera.Open(&a));
  EXPECT_TRUE(window.Take(UWM_STREAMS_CAMERA_STATE).empty());
  // Another width: closed silently, opened again.
  const CameraConfigs wider = Config(L"Cam A", 400, 240);
  EXPECT_TRUE(camera.Open(&wider));
  EXPECT_EQ(window.Take(UWM_STREAMS_CAMERA_STATE), (std::vector<WPARAM>{1}));
  // A refusing device: its code, and the camera stays closed.
  const CameraConfigs broken = Config(L"Broken Cam", 320, 240);
  EXPECT_FALSE(camera.Open(&broken));
  EXPECT_FALSE(camera.IsOpened());
  EXPECT_EQ(window.Take(kCameraError), (std::vector<WPARAM>{2}));
  EXPECT_FALSE(camera.Open(nullptr));
  EXPECT_TRUE(camera.Close(false));
  EXPECT_TRUE(window.Take(UWM_STREAMS_CAMERA_STATE).empty());
  EXPECT_TRUE(camera.Close(true));
  EXPECT_EQ(window.Take(UWM_STREAMS_CAMERA_STATE), (std::vector<WPARAM>{0}));
}

TEST_F(CameraSourceTest, CpuPathDeliversTheCroppedUprightPatternOnlyWhileProcessed) {
  CCamera camera(window.hwnd());
  const CameraConfigs config = Config(L"Cam A", 640, 480);
  ASSERT_TRUE(camera.Open(&config));
  const RECT portrait{0, 0, 270, 480};
  camera.SetTargetRect(&portrait);
  ASSERT_TRUE(WaitFor([&] { return camera.HasNewFrame(); }));
  EXPECT_FALSE(camera.HasNewFrame()) << "the same frame is not new twice";
  ASSERT_TRUE(WaitFor([&] { return camera.HasNewFrame(); })) << "the next one is";

  // The raw frame: the centre window (264 x 480) of the 640 x 480 picture, upright.
  CFrameBuffer raw;
  camera.GetRawFrame(&raw);
  ASSERT_EQ(raw.width, 264);
  ASSERT_EQ(raw.height, 480);
  EXPECT_TRUE(Near(PixelAt(raw, 60, 60), kTopLeft, 40));
  EXPECT_TRUE(Near(PixelAt(raw, 200, 60), kTopRight, 40));
  EXPECT_TRUE(Near(PixelAt(raw, 60, 420), kBottomLeft, 40));
  EXPECT_TRUE(Near(PixelAt(raw, 200, 420), kBottomRight, 40));

  // The composition: refused until the beauty pass processes this camera.
  CFrameBuffer composed;
  MakeFrame(&composed, 200, 100, 0x11);
  const RECT rect{120, 10, 180, 90};
  EXPECT_EQ(camera.GetFrame(&composed, &rect, false), E_FAIL);
  camera.SetProcessed(true);
  ASSERT_EQ(camera.GetFrame(&composed, &rect, false), S_OK);
  EXPECT_EQ(composed.width, 200) << "the output frame keeps its size";
  EXPECT_TRUE(Near(PixelAt(composed, 130, 20), kTopLeft, 40));
  EXPECT_TRUE(Near(PixelAt(composed, 170, 80), kBottomRight, 40));
  EXPECT_EQ(PixelAt(composed, 100, 50), (Bgr{0x11, 0x11, 0x11})) << "outside the rectangle";
  EXPECT_EQ(PixelAt(composed, 150, 5), (Bgr{0x11, 0x11, 0x11}));

  // The processed frame given back is what the processed path draws. The record is filled again
  // for each frame, as the beauty pass does: each frame given back is the one drawn, and the block
  // the record gets in exchange is never the camera's current one.
  CFrameBuffer processed;
  for (uint8_t fill : {0x77, 0x35, 0x5A}) {
    SCOPED_TRACE(fill);
    MakeFrame(&processed, 54, 96, fill);
    const uint8_t* given = processed.pixels;
    camera.PutProcessedFrame(&processed);
    EXPECT_NE(processed.pixels, given);
    ASSERT_EQ(camera.GetFrame(&composed, &rect, true), S_OK);
    EXPECT_EQ(PixelAt(composed, 150, 50), (Bgr{fill, fill, fill}));
  }
  EXPECT_EQ(camera.GetFrame(nullptr, &rect, true), E_FAIL);
}

TEST_F(CameraSourceTest, ALostDeviceReportsClosedAndDeliversNothing) {
  CCamera camera(window.hwnd());
  const CameraConfigs config = Config(L"Cam A", 160, 120, L"MJPEG");
  ASSERT_TRUE(camera.Open(&config));
  camera.SetProcessed(true);
  ASSERT_TRUE(WaitFor([&] { return camera.HasNewFrame(); }));
  cap::set_synthetic_camera_lost(L"Cam A", true);
  ASSERT_TRUE(WaitFor([&] { return !camera.IsOpened(); }));
  EXPECT_FALSE(camera.HasNewFrame());
  CFrameBuffer composed;
  MakeFrame(&composed, 64, 64);
  const RECT rect{0, 0, 64, 64};
  EXPECT_EQ(camera.GetFrame(&composed, &rect, false), E_FAIL);
  // Opening it again while it is gone fails with the library's code; plugged back in, it opens.
  const CameraConfigs other = Config(L"Cam A", 320, 240, L"MJPEG");
  window.Take(UWM_STREAMS_CAMERA_STATE);
  EXPECT_FALSE(camera.Open(&other));
  EXPECT_EQ(window.Take(kCameraError), (std::vector<WPARAM>{3}));
  cap::set_synthetic_camera_lost(L"Cam A", false);
  EXPECT_TRUE(camera.Open(&other));
}

TEST_F(CameraSourceTest, GpuPathUploadsTheCropAndTheProcessedFrame) {
  ASSERT_TRUE(picture_test::GLContext::Get().ok) << "no GL context (run under xvfb-run)";
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  pbo->Init(16, 16);
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  unsigned texture = CGLObjectFactory::CreateTexture();
  {
    CCamera camera(window.hwnd());
    const CameraConfigs config = Config(L"Cam B", 320, 240);
    SIZE size{};
    EXPECT_EQ(camera.RenderTexture(&texture, pbo, fbo, &size, false), E_FAIL) << "closed";
    ASSERT_TRUE(camera.Open(&config));
    const RECT square{0, 0, 100, 100};
    camera.SetTargetRect(&square);
    ASSERT_TRUE(WaitFor([&] { return camera.HasNewFrame(); }));

    // The beauty pass's upload: the 240 x 240 crop, upright.
    int w = 0, h = 0;
    camera.DecodeToTexture(texture, pbo, &w, &h, false);
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 240);
    CFrameBuffer uploaded = picture_test::TextureFrame(texture);
    ASSERT_EQ(uploaded.width, 240);
    EXPECT_TRUE(Near(PixelAt(uploaded, 40, 40), kTopLeft, 40));
    EXPECT_TRUE(Near(PixelAt(uploaded, 200, 200), kBottomRight, 40));
    camera.DecodeToTexture(0, pbo, &w, &h, false);
    EXPECT_EQ(w, 0);

    // The output pass: the raw crop, then (processed, no processor) the frame given back.
    EXPECT_EQ(camera.RenderTexture(&texture, pbo, fbo, &size, false), S_OK);
    EXPECT_EQ(size.cx, 240);
    EXPECT_EQ(size.cy, 240);
    EXPECT_EQ(camera.RenderTexture(&texture, pbo, fbo, &size, true), E_FAIL) << "not processed";
    CFrameBuffer processed;
    MakeFrame(&processed, 30, 20, 0x42);
    camera.PutProcessedFrame(&processed);
    camera.SetProcessed(true);
    ASSERT_EQ(camera.RenderTexture(&texture, pbo, fbo, &size, true), S_OK);
    EXPECT_EQ(size.cx, 30);
    EXPECT_EQ(size.cy, 20);
    EXPECT_EQ(PixelAt(picture_test::TextureFrame(texture), 15, 10), (Bgr{0x42, 0x42, 0x42}));
  }
  glDeleteTextures(1, &texture);
  CGLObjectFactory::DestroyFBO(fbo);
  CGLObjectFactory::DestroyPBO(pbo);
}

TEST_F(CameraSourceTest, ListsHonourCapacityAndFormatFilters) {
  wchar_t names[64][256], ids[64][256];
  int numbers[64];
  const unsigned all = CCamera::GetCameraList(names, 64, ids, numbers);
  ASSERT_GE(all, 4u);
  EXPECT_EQ(std::wstring(names[all - 4]), L"Cam A");
  EXPECT_EQ(std::wstring(ids[all - 4]), L"synthetic:Cam A");
  // A table of one entry receives one.
  wchar_t one[1][256], oneId[1][256];
  int oneNumber[1];
  EXPECT_EQ(CCamera::GetCameraList(one, 1, oneId, oneNumber), 1u);
  EXPECT_EQ(CCamera::GetCameraList(names, 0, ids, numbers), 0u);

  cap::SyntheticCameraSpec spec;
  spec.name = L"Formats Cam";
  spec.formats = {{L"MJPEG", 1280, 720, 30}, {L"YUY2", 1920, 1080, 30}, {L"MJPEG", 640, 480, 15},
                  {L"MJPEG", 640, 480, 20},  {L"YUY2", 320, 240, 30},   {L"MJPEG", 540, 960, 30}};
  cap::set_synthetic_cameras({spec});
  const CameraFormatMap formats = CCamera::GetCameraFormats(L"Formats Cam");
  ASSERT_EQ(formats.count(L"MJPEG"), 1u);
  EXPECT_EQ(formats.at(L"MJPEG").size(), 2u);  // 1280 x 720 at 30 and 640 x 480 at 15
  EXPECT_EQ(formats.at(L"MJPEG")[1].InputSize.cx, 640);
  EXPECT_EQ(formats.at(L"MJPEG")[1].MinFrameInterval, 15);
  EXPECT_EQ(formats.at(L"YUY2").size(), 1u);
  const CameraFormatMap rates = CCamera::GetCameraFrameRates(L"Formats Cam");
  EXPECT_EQ(rates.at(L"MJPEG").size(), 1u);
  // Portrait resolutions: MJPEG of at least 540 x 960 at 30 or more.
  const CameraFormatMap portrait = CCamera::GetCameraResolutions(L"Formats Cam");
  ASSERT_EQ(portrait.size(), 1u);
  ASSERT_EQ(portrait.at(L"MJPEG").size(), 1u);
  EXPECT_EQ(portrait.at(L"MJPEG")[0].MaxOutputSize.cy, 960);
  spec.formats = {{L"MJPEG", 1280, 720, 30}, {L"YUY2", 1920, 1080, 30}};
  cap::set_synthetic_cameras({spec});
  EXPECT_TRUE(CCamera::GetCameraResolutions(L"Formats Cam").empty());
  EXPECT_TRUE(CCamera::GetCameraFormats(L"No Such Cam").empty());

  cap::VideoProcAmpPropertyInfo procAmp{};
  cap::CameraControlPropertyInfo control{};
  EXPECT_FALSE(CCamera::ShowPropertyPages(L"Formats Cam", 0));
  EXPECT_TRUE(CCamera::GetPropertyPagesInfos(L"Formats Cam", &procAmp, &control));
  procAmp.Brightness = {99, 2};
  EXPECT_TRUE(CCamera::SetPropertyPagesInfos(L"Formats Cam", procAmp, control));
  EXPECT_TRUE(CCamera::GetPropertyPagesInfos(L"Formats Cam", &procAmp, &control));
  EXPECT_EQ(procAmp.Brightness.value, 99);
}

}  // namespace
