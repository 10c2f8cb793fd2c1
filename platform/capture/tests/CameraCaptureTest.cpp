// The camera half of the capture library through its public calls: the engine's device and format
// lists, the synthetic cameras in their device formats (pattern, moving frames, stamps), failure
// injection (Open error codes, a device lost while running), the engine's reads and the property
// values.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "coreaudio/mmdevice.h"

namespace {

// A 24-bit bottom-up frame with guard bytes past its last row.
struct Frame {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  // The stride uses the library's own rounding to 4 bytes, so 160 pixels take 480 bytes and 80
  // take 240. It is computed from the parameter w, not from a member.
  Frame(int w, int h, uint8_t fill = 0) : width(w), height(h), stride(((24 * w + 31) & ~31) / 8) {
    // The 64 extra bytes are the guard. They get the same fill as the picture, so a test picks a
    // fill that stray pixel writes are unlikely to repeat.
    bytes.assign(size_t(stride) * h + 64, fill);
  }
  // (x, y) counted from the picture's top.
  const uint8_t* Top(int x, int y) const { return bytes.data() + size_t(height - 1 - y) * stride + x * 3; }
  // Checks only the bytes from stride * height onward; an overrun shows when it changes one of
  // them.
  bool GuardIntact(uint8_t fill) const {
    for (size_t i = size_t(stride) * height; i < bytes.size(); ++i)
      if (bytes[i] != fill) return false;
    return true;
  }
};

// Takes the expected colour in the buffer's order of blue, green, red. The wide tolerance is
// needed because JPEG is lossy and YUY2 shares colour between neighbouring pixels, so pure colours
// do not come back exactly.
bool Near(const uint8_t* bgr, int b, int g, int r, int tolerance = 40) {
  return std::abs(bgr[0] - b) <= tolerance && std::abs(bgr[1] - g) <= tolerance && std::abs(bgr[2] - r) <= tolerance;
}

// The bound only keeps a broken build from hanging; a busy machine never fails a wait.
template <class Done>
bool WaitFor(Done done, int ms = 60000) {
  // The default of 60000 ms allows 12000 tries, 5 ms apart. The condition is tested once more
  // after the last sleep, so a late success still counts.
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Every camera made here offers the same two formats, in this order; the format list test relies
// on both the order and the values.
cap::SyntheticCameraSpec Spec(const wchar_t* name, const wchar_t* id, int number, int hidden = 0) {
  cap::SyntheticCameraSpec spec;
  spec.name = name;
  spec.id = id;
  spec.number = number;
  spec.hidden = hidden;
  spec.formats = {{L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 15}};
  return spec;
}

// Installs its own synthetic cameras and puts the library's table back afterwards.
class SyntheticCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = cap::get_synthetic_cameras();
    // The order matters: the list test finds these cameras by counting back from the end.
    cap::set_synthetic_cameras({Spec(L"Desk Cam", L"synthetic:desk", 41), Spec(L"Hidden Cam", L"synthetic:h", 42, 1),
                                Spec(L"Lost Cam", L"synthetic:lost", 43)});
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion, so a test that stops halfway does not leave the
    // camera lost for the next one.
    cap::set_synthetic_camera_lost(L"Lost Cam", false);
    cap::set_synthetic_cameras(saved_);
    cap::set_synthetic_audio_devices({});
  }

 private:
  std::vector<cap::SyntheticCameraSpec> saved_;
};

TEST_F(SyntheticCameras, EngineListsCarryNamesIdsNumbersAndFormats) {
  // Starts from a bogus pointer to prove that the call overwrites it rather than appending to it
  // or reading it.
  cap::CameraInfo* list = reinterpret_cast<cap::CameraInfo*>(1);
  const int count = cap::get_camera_list(&list);
  std::vector<const cap::CameraInfo*> nodes;
  for (const cap::CameraInfo* n = list; n; n = n->next) nodes.push_back(n);
  // The returned count must agree with a walk along the links, which also proves that the list is
  // ended.
  ASSERT_EQ(count, static_cast<int>(nodes.size()));
  // The synthetic cameras come last, in table order.
  ASSERT_GE(nodes.size(), 3u);
  // Counting from the end keeps the test independent of real cameras on the machine: with three
  // synthetic ones, size - 3 is Desk Cam and size - 2 is Hidden Cam.
  const cap::CameraInfo* desk = nodes[nodes.size() - 3];
  EXPECT_EQ(std::wstring(desk->name), L"Desk Cam");
  EXPECT_EQ(std::wstring(desk->id), L"synthetic:desk");
  EXPECT_EQ(desk->number, 41);
  EXPECT_EQ(desk->hidden, 0);
  // The engine's list keeps a hidden camera and only flags it, whereas the enumerator below drops
  // it.
  EXPECT_EQ(nodes[nodes.size() - 2]->hidden, 1);
  cap::delete_camera_info(list);
  cap::delete_camera_info(nullptr);

  // The assistant's view leaves the hidden camera out.
  std::vector<std::wstring> names;
  for (const cap::DeviceInfo& d : cap::DeviceEnumerator(0).get_devices(false)) names.push_back(d.name);
  EXPECT_NE(std::find(names.begin(), names.end(), L"Desk Cam"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), L"Hidden Cam"), names.end());

  cap::CameraOutputInfo* formats = nullptr;
  // The formats come back in the order in which Spec lists them.
  ASSERT_EQ(cap::get_camera_formats(L"Desk Cam", &formats), 2);
  EXPECT_EQ(std::wstring(formats->format), L"MJPEG");
  EXPECT_EQ(formats->width, 1280);
  EXPECT_EQ(formats->height, 720);
  EXPECT_EQ(formats->fps, 30);
  ASSERT_NE(formats->next, nullptr);
  EXPECT_EQ(std::wstring(formats->next->format), L"YUY2");
  EXPECT_EQ(formats->next->fps, 15);
  EXPECT_EQ(formats->next->next, nullptr);
  cap::delete_camera_outputinfo(formats);
  // Names are compared exactly.
  formats = reinterpret_cast<cap::CameraOutputInfo*>(1);
  // The bogus pointer must become null even though the lookup fails, so a caller can always walk
  // or delete the result.
  EXPECT_EQ(cap::get_camera_formats(L"desk cam", &formats), 0);
  EXPECT_EQ(formats, nullptr);
  EXPECT_EQ(cap::get_camera_formats(nullptr, &formats), 0);
  // An unknown name gives no object at all instead of falling back to another camera.
  EXPECT_EQ(cap::create_capture_camera(L"desk cam", 0, L"MJPEG", 64, 48, 30, nullptr, 0), nullptr);

  cap::set_synthetic_audio_devices({L"Test Microphone"});
  cap::AudioDevInfo* audio = nullptr;
  const int audioCount = cap::get_audio_input_devs(&audio);
  bool found = false;
  int walked = 0;
  // Searches the list rather than expecting one entry, since the machine may have audio inputs of
  // its own.
  for (const cap::AudioDevInfo* n = audio; n; n = n->next, ++walked)
    found |= std::wstring(n->name) == L"Test Microphone";
  EXPECT_TRUE(found);
  EXPECT_EQ(walked, audioCount);
  cap::delete_audio_devinfo(audio);
}

// The audio inputs are the ones SDL reports (its disk driver has one), then the configured ones.
TEST_F(SyntheticCameras, AudioInputsNameTheDevicesSdlReports) {
  // SDL chooses its audio driver from this variable, so it is set before the devices are asked
  // for, and no sound hardware is needed.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  const std::vector<std::wstring> sdl = CoreAudioDeviceNames(true);
  // With an empty SDL list the comparison below would pass without showing that SDL's devices are
  // included.
  ASSERT_FALSE(sdl.empty());
  cap::set_synthetic_audio_devices({L"Test Microphone"});
  cap::AudioDevInfo* audio = nullptr;
  cap::get_audio_input_devs(&audio);
  std::vector<std::wstring> listed;
  for (const cap::AudioDevInfo* n = audio; n; n = n->next) listed.emplace_back(n->name);
  cap::delete_audio_devinfo(audio);
  std::vector<std::wstring> expected = sdl;
  expected.emplace_back(L"Test Microphone");
  // Comparing whole vectors checks the order as well, and that nothing is listed twice or added.
  EXPECT_EQ(listed, expected);
}

TEST_F(SyntheticCameras, LongNamesAreCutToTheirFields) {
  const std::wstring longName(100, L'n');
  // Both texts are longer than their fields: 100 characters for the name and 300 for the id.
  cap::set_synthetic_cameras({Spec(longName.c_str(), std::wstring(300, L'i').c_str(), 7)});
  cap::CameraInfo* list = nullptr;
  cap::get_camera_list(&list);
  // The synthetic camera is the only one in the table and synthetic cameras are listed last, so
  // the last node is the one to check.
  const cap::CameraInfo* last = list;
  while (last && last->next) last = last->next;
  ASSERT_NE(last, nullptr);
  // 63 and 255 are the field sizes less one for the terminator. Building a wstring from the field
  // also relies on that terminator being there.
  EXPECT_EQ(std::wstring(last->name), std::wstring(63, L'n'));
  EXPECT_EQ(std::wstring(last->id), std::wstring(255, L'i'));
  cap::delete_camera_info(list);
}

// Each device format runs through its encoder and the camera decoder: the pattern arrives upright,
// its bar moves, and every new frame has a new stamp.
TEST_F(SyntheticCameras, SyntheticFormatsDeliverTheMovingPatternWithChangingStamps) {
  struct Case {
    const wchar_t* format;
    int code;
  };
  for (const Case& c : {Case{L"MJPEG", cap::kCameraFormatMJPEG}, Case{L"YUY2", cap::kCameraFormatYUY2}}) {
    SCOPED_TRACE(testing::Message() << (c.code == cap::kCameraFormatMJPEG ? "MJPEG" : "YUY2"));
    // 160x120 at 60 is not among the formats in Spec; a synthetic camera takes the size and rate
    // asked for, which the checks after Open confirm.
    cap::Capture* camera = cap::create_capture_camera(L"Desk Cam", 41, c.format, 160, 120, 60, nullptr, 0);
    ASSERT_NE(camera, nullptr);
    // A negative stamp means that no picture has arrived yet.
    EXPECT_LT(camera->GetFrameStamp(), 0);
    ASSERT_EQ(camera->Open(), 0);
    EXPECT_TRUE(camera->IsOpened());
    EXPECT_EQ(camera->GetFormat(), c.code);
    EXPECT_EQ(camera->GetWidth(), 160);
    EXPECT_EQ(camera->GetHeight(), 120);
    EXPECT_EQ(camera->GetFps(), 60);
    ASSERT_TRUE(camera->Start());
    EXPECT_TRUE(camera->IsRunning());

    // The fill is neither 0 nor 255, the values the pattern's pure colours are made of, so an
    // overrun by them shows in the guard.
    Frame frame(160, 120, 0x5A);
    // The rectangle has the picture's own aspect, so the whole picture is read and frame
    // coordinates equal picture coordinates.
    const int64_t first = camera->ReadFrame(frame.bytes.data(), 1, 160, 120, 0, 0, 160, 120, 0);
    ASSERT_GE(first, 0);
    // The four points lie in the middle of each half across and near the top and bottom edges,
    // away from the moving bar in the middle rows. An upside-down picture would swap red with blue
    // here.
    EXPECT_TRUE(Near(frame.Top(40, 15), 0, 0, 255));   // top left red
    EXPECT_TRUE(Near(frame.Top(120, 15), 0, 255, 0));  // top right green
    EXPECT_TRUE(Near(frame.Top(40, 105), 255, 0, 0));  // bottom left blue
    EXPECT_TRUE(Near(frame.Top(120, 105), 255, 255, 255));
    EXPECT_TRUE(frame.GuardIntact(0x5A));

    // Stamps grow frame by frame, and the middle band (the bar) changes with them.
    std::vector<uint8_t> band(frame.Top(0, 59), frame.Top(0, 59) + 160 * 3);
    int64_t last = first;
    // Waits until the stamp is at least three past the first one, giving the bar time to move
    // before the rows are compared.
    ASSERT_TRUE(WaitFor([&] { return camera->GetFrameStamp() > last + 2; }));
    const int64_t later = camera->ReadFrame(frame.bytes.data(), 1, 160, 120, 0, 0, 160, 120, 0);
    EXPECT_GT(later, first);
    // Row 59 crosses the bar. If it were unchanged, the stamps would be counting repeats of one
    // picture.
    EXPECT_NE(std::vector<uint8_t>(frame.Top(0, 59), frame.Top(0, 59) + 160 * 3), band);

    // The engine's 14-argument read of a source window (a pan) into a smaller frame.
    Frame window(80, 120, 0x33);
    uint8_t* planes[4] = {window.bytes.data(), nullptr, nullptr, nullptr};
    int strides[4] = {window.stride, 0, 0, 0};
    // The source window starts at x = 80 and is 80 wide, the right half of the 160-pixel picture,
    // at its original size. The pixel format 3 is FFmpeg's AV_PIX_FMT_BGR24.
    ASSERT_GE(camera->ReadFrameInto(planes, strides, 3, 80, 120, 0, 0, 80, 120, 80, 0, 80, 120, 3), 0);
    // Window x = 40 is picture x = 80 + 40 = 120, the point that was green in the full read.
    EXPECT_TRUE(Near(window.Top(40, 15), 0, 255, 0));  // the right half: green on top
    EXPECT_TRUE(window.GuardIntact(0x33));
    // A source window outside the picture fails without writing.
    const std::vector<uint8_t> before = window.bytes;
    // 88 + 80 = 168 runs past the width of 160. The window is refused rather than clamped, and the
    // buffer must stay byte for byte the same.
    EXPECT_LT(camera->ReadFrameInto(planes, strides, 3, 80, 120, 0, 0, 80, 120, 88, 0, 80, 120, 3), 0);
    EXPECT_EQ(window.bytes, before);

    camera->Stop();
    EXPECT_FALSE(camera->IsRunning());
    camera->Close();
    EXPECT_FALSE(camera->IsOpened());
    // After Close not even the last picture can be read.
    EXPECT_LT(camera->ReadFrame(frame.bytes.data(), 1, 160, 120, 0, 0, 160, 120, 0), 0);
    cap::delete_capture(camera);
  }
}

// A camera that stamps its pictures carries each one's capture time in the block code; another
// camera's pictures carry none.
TEST_F(SyntheticCameras, AStampedCameraCarriesEachPicturesCaptureTimeInItsBlockCode) {
  // Milliseconds since boot, cut to 32 bits to match the value that read_time_stamp gives back.
  auto bootMs = [] {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  };
  cap::SyntheticCameraSpec stamped = Spec(L"Clock Cam", L"synthetic:clock", 44);
  stamped.stampTime = true;
  // The plain camera sits beside the stamped one so that the same reading code can be shown to
  // find nothing in its pictures.
  cap::set_synthetic_cameras({stamped, Spec(L"Desk Cam", L"synthetic:desk", 41)});
  for (const wchar_t* format : {L"MJPEG", L"YUY2"}) {
    for (const bool stamp : {true, false}) {
      SCOPED_TRACE(testing::Message() << (stamp ? "stamped " : "plain ") << (format[0] == L'M' ? "MJPEG" : "YUY2"));
      cap::Capture* camera = cap::create_capture_camera(stamp ? L"Clock Cam" : L"Desk Cam", stamp ? 44 : 41, format,
                                                        640, 480, 30, nullptr, 0);
      ASSERT_NE(camera, nullptr);
      // Taken before Open, so that any picture the camera makes is captured at or after this
      // moment.
      const uint32_t before = bootMs();
      ASSERT_EQ(camera->Open(), 0);
      ASSERT_TRUE(camera->Start());
      Frame frame(640, 480);
      // Retries until a picture is there. The upper time limit is taken only afterwards, so the
      // capture must lie between the two.
      ASSERT_TRUE(WaitFor([&] { return camera->ReadFrame(frame.bytes.data(), 1, 640, 480, 0, 0, 640, 480, 0) >= 0; }));
      const uint32_t after = bootMs();
      uint32_t ms = 0;
      // The reader gets its samples through the callback, in picture coordinates counted from the
      // top. Top turns them into the bottom-up buffer's rows.
      const bool read = cap::read_time_stamp(
          640, 480,
          [&](double x, double y) {
            const uint8_t* p = frame.Top(static_cast<int>(x), static_cast<int>(y));
            // The mean of the three channels serves as brightness, from 0 to 255.
            return (p[0] + p[1] + p[2]) / 3;
          },
          &ms);
      // An unstamped picture must be rejected; otherwise ordinary picture content could pass for a
      // time.
      EXPECT_EQ(read, stamp);
      if (stamp) {
        EXPECT_LE(before, ms);
        EXPECT_LE(ms, after);
      }
      camera->Stop();
      camera->Close();
      cap::delete_capture(camera);
    }
  }
}

// Creation succeeds even when an error is set, because the device is touched only in Open, which
// must return the configured code unchanged.
TEST_F(SyntheticCameras, OpenErrorCodesAreTheConfiguredOnes) {
  for (int code : {1, 2, 7, 14}) {
    cap::set_synthetic_open_error(L"Desk Cam", code);
    cap::Capture* camera = cap::create_capture_camera(L"Desk Cam", 41, L"YUY2", 64, 48, 30, nullptr, 0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Open(), code);
    EXPECT_FALSE(camera->IsOpened());
    // After a failed Open the object stays usable but closed: Start is refused and no stamp
    // appears. It can then be deleted without a Close.
    EXPECT_FALSE(camera->Start());
    EXPECT_LT(camera->GetFrameStamp(), 0);
    cap::delete_capture(camera);
  }
  // Code 0 removes the error, and a new capture of the same camera opens normally.
  cap::set_synthetic_open_error(L"Desk Cam", 0);
  cap::Capture* camera = cap::create_capture_camera(L"Desk Cam", 41, L"YUY2", 64, 48, 30, nullptr, 0);
  EXPECT_EQ(camera->Open(), 0);
  cap::delete_capture(camera);
}

TEST_F(SyntheticCameras, ALostDeviceStopsDeliveringAndReportsClosed) {
  cap::Capture* camera = cap::create_capture_camera(L"Lost Cam", 43, L"MJPEG", 64, 48, 60, nullptr, 0);
  ASSERT_EQ(camera->Open(), 0);
  ASSERT_TRUE(camera->Start());
  // The stream must be delivering before the device is lost; otherwise this would test a failed
  // start instead.
  ASSERT_TRUE(WaitFor([&] { return camera->GetFrameStamp() >= 1; }));

  cap::set_synthetic_camera_lost(L"Lost Cam", true);
  // Nothing is called on the capture itself here: it has to notice the loss on its own and report
  // itself closed.
  ASSERT_TRUE(WaitFor([&] { return !camera->IsOpened(); }));
  EXPECT_FALSE(camera->IsRunning());
  const int64_t stamp = camera->GetFrameStamp();
  // At 60 frames a second, 60 ms would bring about three more pictures, so an unchanged stamp
  // shows that delivery has ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(camera->GetFrameStamp(), stamp);
  EXPECT_FALSE(camera->Start()) << "a gone device does not stream again";
  camera->Stop();
  cap::delete_capture(camera);  // joins the worker of a lost device

  // While the switch is on, a new capture of the camera fails too, with Open code 3.
  cap::Capture* again = cap::create_capture_camera(L"Lost Cam", 43, L"MJPEG", 64, 48, 60, nullptr, 0);
  EXPECT_EQ(again->Open(), 3);
  cap::delete_capture(again);
  cap::set_synthetic_camera_lost(L"Lost Cam", false);
  // The loss belongs to the camera's switch, so a fresh object works once that is cleared.
  again = cap::create_capture_camera(L"Lost Cam", 43, L"MJPEG", 64, 48, 60, nullptr, 0);
  EXPECT_EQ(again->Open(), 0);
  EXPECT_TRUE(again->Start());
  cap::delete_capture(again);
}

TEST_F(SyntheticCameras, PropertyValuesAreKeptPerCamera) {
  EXPECT_FALSE(cap::show_property_pages(L"Desk Cam", 0));
  cap::VideoProcAmpPropertyInfo procAmp{};
  cap::CameraControlPropertyInfo control{};
  // Nothing has been set on this camera in this test, so these values are the reference for the
  // later checks.
  ASSERT_TRUE(cap::get_property_pages_infos(L"Desk Cam", &procAmp, &control));
  EXPECT_EQ(procAmp.Brightness.flags, 2);
  EXPECT_EQ(control.Zoom.flags, 0);

  // The braces zero every property, so only the ones assigned below carry a nonzero flag. Each
  // assignment gives the value first and then the flags.
  cap::VideoProcAmpPropertyInfo change{};
  change.Brightness = {200, 2};
  change.Gain = {9, 1};
  cap::CameraControlPropertyInfo controlChange{};
  controlChange.Focus = {12, 2};
  ASSERT_TRUE(cap::set_property_pages_infos(L"Desk Cam", change, controlChange));
  cap::VideoProcAmpPropertyInfo after{};
  cap::CameraControlPropertyInfo controlAfter{};
  ASSERT_TRUE(cap::get_property_pages_infos(L"Desk Cam", &after, &controlAfter));
  EXPECT_EQ(after.Brightness.value, 200);
  EXPECT_EQ(after.Gain.value, 9);
  EXPECT_EQ(after.Gain.flags, 1);
  // Contrast was passed as value 0 with flags 0. Its old value must survive, so a caller can
  // change one setting without reading the others first.
  EXPECT_EQ(after.Contrast.value, procAmp.Contrast.value) << "unflagged values stay";
  EXPECT_EQ(controlAfter.Focus.value, 12);
  // Another camera keeps its own values.
  cap::VideoProcAmpPropertyInfo other{};
  ASSERT_TRUE(cap::get_property_pages_infos(L"Lost Cam", &other, &controlAfter));
  // Compared with the value read before the change, so the 200 set on Desk Cam must not show up
  // here.
  EXPECT_EQ(other.Brightness.value, procAmp.Brightness.value);

  // An unknown name or a null structure is answered with false, for reading and for setting alike.
  EXPECT_FALSE(cap::get_property_pages_infos(L"No Such Cam", &procAmp, &control));
  EXPECT_FALSE(cap::get_property_pages_infos(L"Desk Cam", nullptr, &control));
  EXPECT_FALSE(cap::set_property_pages_infos(L"No Such Cam", change, controlChange));
}

}  // namespace
