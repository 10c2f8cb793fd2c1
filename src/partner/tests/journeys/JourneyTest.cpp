// Journeys a new user takes through the whole program: started as a user starts it (fresh per-user
// folders, the installed guide and content), driven only by the X server's real pointer and
// keyboard at the places the skin gives its controls, and checked by what a person sees on the
// screen and what other programs read from the frame channel. The steps run in order on one
// started program, as one person's first session; each saves a picture of the screen beside the
// test program (screenshots/journeys/), for a reviewer.
//
// Run with --compositor the journey runs under xcompmgr, where the guide's dimming is blended by the
// compositing manager; without it, by the windows layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "JourneySupport.h"
#include "QrLink.h"

using namespace journeys;

namespace {

// The calls the engine made on the face kit, as the kit's record holds them.
std::string KitRecord(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last value the record shows for a parameter of the kit, by item: the kit of today carries
// the skin values on one item and clears them on the other.
std::map<int, double> LastKitValues(const std::string& record, const std::string& parameter) {
  std::map<int, double> values;
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string call, name;
    int item = 0;
    double value = 0;
    if (words >> call >> item >> name >> value && call == "fuItemSetParamd" && name == parameter) values[item] = value;
  }
  return values;
}

// The record's last lines that name a parameter, for a failure's message.
std::string KitLines(const std::string& record, const std::string& parameter) {
  std::vector<std::string> found;
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line))
    if (line.find(parameter) != std::string::npos) found.push_back(line);
  std::string out;
  for (size_t i = found.size() > 6 ? found.size() - 6 : 0; i < found.size(); ++i) out += "\n  " + found[i];
  return out;
}

// The machine's first IPv4 address that is not the loopback's: where a phone on the LAN connects.
std::string LanAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

// Whether a TCP socket listens on address:port (or on every address at port), per the kernel's table.
bool Listening(const std::string& address, int port) {
  in_addr wanted{};
  if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return false;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    unsigned slot = 0, local = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
    if (std::sscanf(line.c_str(), " %u: %X:%X %X:%X %X", &slot, &local, &localPort, &remote, &remotePort, &state) != 6)
      continue;
    if (state == 0x0A && static_cast<int>(localPort) == port && (local == wanted.s_addr || local == 0)) return true;
  }
  return false;
}

class Journey : public JourneyBase {
 protected:
  void SetUp() override {
    JourneyBase::SetUp();
    if (HasFatalFailure()) return;
    kitRecord_ = app_.Folder() + "/kit-record.txt";
    setenv("LIVECOMPANION_NAMA_CALL_LOG", kitRecord_.c_str(), 1);
  }
  void TearDown() override {
    JourneyBase::TearDown();
    unsetenv("LIVECOMPANION_NAMA_CALL_LOG");
  }

  // Step 1: the first start shows the main window at its portrait size with the start tour over it.
  void FirstStart() {
    SCOPED_TRACE("first start");
    ASSERT_TRUE(app_.Start(&pid_));
    ASSERT_TRUE(WaitFor([&] {
      main_ = FindMainWindow(pid_);
      return main_.found && main_.mapped && main_.width == 753 && main_.height == 660;
    })) << "the main window never showed at 753 x 660";
    // The guide covers the main window exactly.
    XWindowState guide;
    ASSERT_TRUE(WaitFor([&] {
      guide = FindTopWindow(pid_, "CGuideWnd");
      return guide.found && guide.mapped && guide.x == main_.x && guide.y == main_.y && guide.width == main_.width &&
             guide.height == main_.height;
    })) << "no guide over the main window; the guide is at "
        << guide.x << "," << guide.y << " " << guide.width << " x " << guide.height;

    if (g_compositor) {
      // What the compositing manager receives: the guide's picture with its alpha (a window of the
      // 32-bit visual), so the manager blends it over whatever lies beneath, another program's
      // windows included, and not only over the windows this program knows.
      Display* display = XOpenDisplay(nullptr);
      ASSERT_NE(display, nullptr);
      XWindowAttributes attributes{};
      const bool read = XGetWindowAttributes(display, guide.window, &attributes);
      XCloseDisplay(display);
      ASSERT_TRUE(read);
      EXPECT_EQ(attributes.depth, 32) << "the guide reaches the compositing manager without its alpha";
    }

    const std::vector<TourStep> tour = ReadTour("START_APP_VER");
    ASSERT_EQ(tour.size(), 2u) << "the installed portrait start tour";
    SkinPlaces skin(true);
    ASSERT_TRUE(skin.ok());
    // The right panel's tab row is the skin's light background: dimmed, it is a mid grey, never
    // black; most of the window shows its own pixels, dimmed.
    const RECT row = skin.Rect(L"panelOptionsLayout");
    const uint32_t panel = 0xF4F6F7;
    std::vector<uint32_t> whole, options;
    // ...all around the card: no part of the window (a cell of a 4 x 4 grid) is mostly black.
    std::vector<std::string> blackCells;
    auto blackParts = [&] {
      blackCells.clear();
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
          const Area cell{main_.x + main_.width * col / 4, main_.y + main_.height * row / 4, main_.width / 4,
                          main_.height / 4};
          if (Fraction(Grab(cell), 0) > 0.5) blackCells.push_back(std::to_string(col) + "," + std::to_string(row));
        }
      return blackCells;
    };
    const bool dimmed = WaitFor([&] {
      whole = Grab(MainArea());
      options = Grab(ClientArea(row));
      return Fraction(whole, 0) <= 0.30 && ColourDistance(Commonest(options), Dimmed(panel, 0x99)) < 3 * 8 &&
             blackParts().empty();
    });
    SaveScreen("1-first-start");
    EXPECT_LE(Fraction(whole, 0), 0.30) << "pure black share of the main window under the guide";
    EXPECT_TRUE(blackParts().empty()) << "parts of the main window show black under the guide: "
                                      << ::testing::PrintToString(blackCells);
    EXPECT_LT(ColourDistance(Commonest(options), Dimmed(panel, 0x99)), 3 * 8)
        << "the tab row (" << row.left << "," << row.top << "," << row.right << "," << row.bottom << ") shows "
        << std::hex << Commonest(options) << ", the panel dimmed is " << Dimmed(panel, 0x99);
    EXPECT_TRUE(dimmed);

    ClickThroughTour(tour, "1-tour");
    if (HasFatalFailure()) return;
    // The window shows undimmed.
    EXPECT_TRUE(WaitFor([&] { return ColourDistance(Commonest(Grab(ClientArea(row))), panel) < 3 * 8; }))
        << std::hex << Commonest(Grab(ClientArea(row)));
    SaveScreen("1-guide-done");
  }

  // Step 2: the camera button opens the camera: the channel and the preview show its picture.
  void OpenCamera() {
    SCOPED_TRACE("camera");
    SkinPlaces skin(true);
    OpenCameraIntoChannel(skin);
    if (HasFatalFailure()) return;
    Frame frame;
    const XWindowState preview = FindChildWindow(main_.window);
    ASSERT_TRUE(preview.found);
    const Area previewArea{X(preview.x), Y(preview.y), preview.width, preview.height};
    std::vector<uint32_t> shown;
    EXPECT_TRUE(WaitFor([&] {
      if (!frame.Read()) return false;
      shown = Grab(previewArea);
      if (shown.empty()) return false;
      const std::vector<uint32_t> a = Frame::GridMeans(shown, preview.width, preview.height), b = frame.Cells();
      for (size_t i = 0; i < a.size(); ++i)
        if (ColourDistance(a[i], b[i]) > 48) return false;
      return true;
    })) << "the preview does not show the channel's picture";
    SaveScreen("2-camera");
  }

  // Step 3: the whitening slider moves only in edit mode; dragged, its knob and value follow the
  // pointer and the engine hands the value to the face kit.
  void Beauty() {
    SCOPED_TRACE("beauty");
    SkinPlaces skin(true);
    const std::vector<uint32_t> panelBefore = Grab(ClientArea(skin.Rect(L"camMgrTab")));
    ClickControl(skin, L"optBeautify");
    skin.SelectPage(L"camMgrTab", 1);
    // With the current face kit the page offers the fine face sliders in place of the face-shape row.
    skin.Hide(L"faceLayout");
    ASSERT_TRUE(WaitChanged(ClientArea(skin.Rect(L"camMgrTab")), panelBefore)) << "the beauty page did not show";
    const RECT slider = skin.Rect(L"whiteningSlider");
    const RECT label = skin.Rect(L"whiteningLabel");
    ASSERT_GT(slider.right - slider.left, 20) << "whiteningSlider is not on the page";
    const int thumb = 12, span = (slider.right - slider.left) - thumb;
    const int y = Y((slider.top + slider.bottom) / 2);
    auto xAt = [&](int value) { return X(slider.left + thumb / 2 + span * value / 100); };
    // The knob is drawn at value v where the knob's dark square is.
    auto knobAt = [&](int value) {
      const int left = slider.left + span * value / 100;
      const std::vector<uint32_t> px =
          Grab(ClientArea(RECT{left + 3, slider.top + 3, left + thumb - 3, slider.bottom - 3}));
      return !px.empty() && ColourDistance(Mean(px), 0x505050) < 30;
    };
    const size_t recordBefore = KitRecord(kitRecord_).size();
    const std::vector<uint32_t> labelBefore = Grab(ClientArea(label));
    // Out of edit mode the drag moves nothing: once the edit switch shows on (the server delivers
    // input in order), the knob is where it was.
    input_.Drag(xAt(10), y, xAt(80), y);
    const std::vector<uint32_t> editBefore = Grab(ClientArea(skin.Rect(L"optEditBeautify")));
    ClickControl(skin, L"optEditBeautify");
    ASSERT_TRUE(WaitChanged(ClientArea(skin.Rect(L"optEditBeautify")), editBefore, 10)) << "编辑 did not switch on";
    EXPECT_FALSE(knobAt(80)) << "the knob moved outside edit mode";
    for (const auto& [item, value] : LastKitValues(KitRecord(kitRecord_).substr(recordBefore), "color_level"))
      EXPECT_GT(std::abs(value - 80 / 50.0), 0.01) << "the kit's whitening followed a drag outside edit mode";
    SaveScreen("3-beauty-edit");
    input_.Drag(xAt(10), y, xAt(80), y);
    EXPECT_TRUE(WaitFor([&] { return knobAt(80); })) << "the knob did not follow the pointer";
    EXPECT_TRUE(WaitChanged(ClientArea(label), labelBefore, 5)) << "the value label did not change";
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& [item, value] : LastKitValues(KitRecord(kitRecord_).substr(recordBefore), "color_level"))
        if (std::abs(value - 80 / 50.0) < 0.01) return true;
      return false;
    })) << "the face kit's whitening does not follow the slider at 80; the kit's record ends with "
        << KitLines(KitRecord(kitRecord_).substr(recordBefore), "color_level");
    SaveScreen("3-beauty-dragged");
  }

  // Step 4: the single-line subtitle. The font list offers the table's faces the text renderer
  // draws, 微软雅黑 first and 宋体 next; switched on, the typed words reach the channel's picture.
  void Subtitle() {
    SCOPED_TRACE("subtitle");
    SkinPlaces skin(true);
    ClickControl(skin, L"optSubtitleType");
    skin.SelectPage(L"camMgrTab", 3);
    // The page's first visit plays its tour.
    XWindowState guide;
    ASSERT_TRUE(WaitFor([&] {
      guide = FindTopWindow(pid_, "CGuideWnd");
      return guide.mapped && guide.x == main_.x && guide.width == main_.width;
    })) << "no subtitle tour";
    ClickThroughTour(ReadTour("START_SUBTITLE_VER"), "4-tour");
    if (HasFatalFailure()) return;

    // The font list opens under its combo, one row a face.
    const RECT combo = skin.Rect(L"fontTypeComb");
    ClickControl(skin, L"fontTypeComb");
    XWindowState list;
    ASSERT_TRUE(WaitFor([&] {
      list = FindTopWindow(pid_, "ComboWnd");
      return list.mapped && list.x == X(combo.left) && list.y == Y(combo.bottom);
    })) << "the font list did not open under its combo";
    SaveScreen("4-subtitle-fonts");
    constexpr int kRow = 22;
    ASSERT_GE((list.height - 2) / kRow, 2) << "the font list has fewer than two faces";
    // Each row's words are as wide as the face's name drawn in the list's font.
    auto inkWidth = [&](int row) {
      const std::vector<uint32_t> px = Grab(Area{list.x + 1, list.y + 1 + row * kRow, list.width - 2, kRow});
      int left = list.width, right = -1;
      for (int y = 0; y < kRow; ++y)
        for (int x = 0; x < list.width - 2; ++x)
          if (ColourDistance(px[size_t(y) * (list.width - 2) + x], 0xFFFFFF) > 3 * 0x60 &&
              ColourDistance(px[size_t(y) * (list.width - 2) + x], 0xC1E3FF) > 3 * 0x60) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      return right < left ? 0 : right - left + 1;
    };
    for (const auto& [row, face] : {std::pair<int, const wchar_t*>{0, L"微软雅黑"}, {1, L"宋体"}}) {
      const int expected = skin.TextWidth(face);
      EXPECT_NEAR(inkWidth(row), expected, 4) << "row " << row << " does not read " << WideToUtf8(face);
    }
    // 微软雅黑 is chosen: the list closes.
    input_.Click(list.x + list.width / 2, list.y + 1 + kRow / 2);
    ASSERT_TRUE(WaitFor([&] { return !FindTopWindow(pid_, "ComboWnd").mapped; })) << "the font list stayed open";

    // The switch shows on once clicked.
    const RECT option = skin.Rect(L"optSingleSubtitle");
    const Area knob = ClientArea(RECT{option.left, option.top + 3, option.left + 36, option.top + 23});
    const uint32_t off = Commonest(Grab(knob));
    ClickControl(skin, L"optSingleSubtitle");
    EXPECT_TRUE(WaitFor([&] { return ColourDistance(Commonest(Grab(knob)), off) > 60; }))
        << "单行字幕 does not show on";

    Frame before;
    ASSERT_TRUE(WaitFor([&] { return before.Read(); }));
    ClickControl(skin, L"subtitleTextEdit");
    input_.Type(L"Hello 你好");
    // The words roll in from the right: once they are in, a line of the picture, wider than high,
    // shows them. The camera's black bar moves along the middle quarter of its rows, so that band
    // differs from the earlier picture whatever the words do: it is left out.
    Frame after;
    RECT band{};
    EXPECT_TRUE(WaitFor([&] {
      if (!after.Read() || after.width != before.width || after.height != before.height) return false;
      band = RECT{after.width, after.height, -1, -1};
      const int barTop = after.height * 3 / 8 - 4, barBottom = after.height * 5 / 8 + 4;
      for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width && (y < barTop || y >= barBottom); ++x)
          if (ColourDistance(after.pixels[size_t(y) * after.width + x], before.pixels[size_t(y) * after.width + x]) >
              60) {
            band = RECT{std::min<LONG>(band.left, x), std::min<LONG>(band.top, y), std::max<LONG>(band.right, x + 1),
                        std::max<LONG>(band.bottom, y + 1)};
          }
      return band.right - band.left >= 100 && band.bottom - band.top < band.right - band.left;
    })) << "the channel's picture shows no line of words; what changed is ("
        << band.left << "," << band.top << "," << band.right << "," << band.bottom << ")";
    SaveScreen("4-subtitle");
    SavePicture(after.pixels, after.width, after.height, "4-subtitle-channel");
  }

  // Step 5: "frameManagerBtn" opens the display-mode pop-up; picture in picture rearranges the
  // channel's picture.
  void Layout() {
    SCOPED_TRACE("layout");
    SkinPlaces skin(true);
    ClickControl(skin, L"frameManagerBtn");
    XWindowState popup;
    ASSERT_TRUE(WaitFor([&] {
      popup = FindTopWindow(pid_, "CDisplayManager");
      return popup.mapped && popup.width > 10;
    })) << "the display-mode pop-up did not open";
    SaveScreen("5-display-modes");
    Frame before;
    ASSERT_TRUE(WaitFor([&] { return before.Read(); }));
    SkinPlaces modes(L"DisplayManager.xml", SIZE{popup.width, popup.height});
    const POINT pip = modes.Centre(L"PipOpt");
    input_.Click(popup.x + pip.x, popup.y + pip.y);
    Frame after;
    int moved = 0;
    EXPECT_TRUE(WaitFor([&] {
      if (!after.Read() || after.width != before.width || after.height != before.height) return false;
      const std::vector<uint32_t> a = before.Cells(), b = after.Cells();
      moved = 0;
      for (size_t i = 0; i < a.size(); ++i) moved += ColourDistance(a[i], b[i]) > 60;
      return moved >= 2;
    })) << "the channel's layout did not change ("
        << moved << " of 16 cells)";
    EXPECT_TRUE(WaitFor([&] { return !FindTopWindow(pid_, "CDisplayManager").mapped; })) << "the pop-up stayed";
    SaveScreen("5-picture-in-picture");
    SavePicture(after.pixels, after.width, after.height, "5-picture-in-picture-channel");
  }

  // Step 6: "手机" opens the phone-camera window beside the main window; its QR picture, as a phone
  // reads it off the screen, names the machine's LAN address and a port the server listens on.
  void Phone() {
    SCOPED_TRACE("phone");
    SkinPlaces skin(true);
    ClickControl(skin, L"qrcodeBtn");
    XWindowState phone;
    ASSERT_TRUE(WaitFor([&] {
      phone = FindTopWindow(pid_, "CQRCodeWnd");
      return phone.mapped && phone.x == main_.x - phone.width && phone.y > main_.y && phone.y < main_.y + main_.height;
    })) << "the phone-camera window did not open beside the main window (at "
        << phone.x << "," << phone.y << ")";
    const std::string picture = Win32ExecutableDir() + "/screenshots/journeys/" + Mode() + "/6-phone-window.png";
    ServerText server;
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
      SavePicture(Grab(Area{phone.x, phone.y, phone.width, phone.height}), phone.width, phone.height, "6-phone-window");
      text = DecodeQrPicture(picture);
      return ReadServerLink(text, &server);
    })) << "no QR code a phone reads on the window (read: \""
        << text << "\")";
    SaveScreen("6-phone");
    EXPECT_EQ(server.address, LanAddress());
    EXPECT_TRUE(WaitFor([&] { return Listening(server.address, server.port); }))
        << "nothing listens on " << server.address << ":" << server.port;
  }

  // Step 7: in guidance mode "开始PK" records and "结束PK" stops; the recording's tile, with its
  // thumbnail, shows on the device page's "录像".
  void Recording() {
    SCOPED_TRACE("recording");
    if (!SetGuidanceMode("7-guidance-on")) return;
    SkinPlaces skin(true);
    skin.SelectPage(L"camMgrTab", 0);
    ClickControl(skin, L"optDevMgr");
    // Guidance mode shows the guidance panels in place of the camera's.
    skin.Hide(L"PartnerTab");
    skin.Show(L"GuidanceTab");
    skin.Show(L"GuidancePKTab");
    const Area start = ClientArea(skin.Rect(L"recorderVideoBtn"));
    ASSERT_GT(start.width, 0);
    EXPECT_TRUE(WaitFor([&] { return ColourDistance(Commonest(Grab(start)), 0x0096FF) < 30; }))
        << "开始PK is not on the device page";
    const std::vector<uint32_t> startShown = Grab(start);
    ClickControl(skin, L"recorderVideoBtn");
    // "结束PK" takes its place while the recording runs.
    const Area stop = ClientArea(skin.Rect(L"StopRecVideoBtn"));
    ASSERT_TRUE(WaitFor([&] {
      return ColourDistance(Commonest(Grab(stop)), 0x888888) < 30 ||
             ColourDistance(Commonest(Grab(start)), 0x888888) < 30;
    })) << "结束PK did not show";
    SaveScreen("7-recording");
    // Some pictures into the recording: the channel moves on a few frames.
    Frame frame;
    for (int i = 0; i < 3; ++i) WaitFor([&] { return frame.Read(); });
    const bool stopInPlace = ColourDistance(Commonest(Grab(stop)), 0x888888) < 30;
    const Area stopArea = stopInPlace ? stop : start;
    input_.Click(stopArea.x + stopArea.width / 2, stopArea.y + stopArea.height / 2);
    EXPECT_TRUE(WaitFor([&] { return ColourDistance(Commonest(Grab(start)), 0x0096FF) < 30; }))
        << "开始PK did not come back";
    // Out of guidance mode the device page offers "录像" again, which lists the recording (the
    // fresh user's only one) as a tile with a picture in it.
    if (!SetGuidanceMode("7-guidance-off")) return;
    skin.Show(L"PartnerTab");
    skin.Hide(L"GuidanceTab");
    skin.Hide(L"GuidancePKTab");
    const Area cameraChoice = ClientArea(skin.Rect(L"selCamComb"));
    EXPECT_TRUE(WaitFor([&] { return Commonest(Grab(cameraChoice)) == 0xF0F0F0; })) << "the device page is not back";
    const std::vector<uint32_t> devicePage = Grab(cameraChoice);
    ClickControl(skin, L"optDevVideo");
    ASSERT_TRUE(WaitChanged(cameraChoice, devicePage)) << "录像 did not show";
    skin.SelectPage(L"devMgrTab", 1);
    const Area list = ClientArea(skin.Rect(L"TileLayoutVideo"));
    ASSERT_GT(list.width, 0);
    size_t drawn = 0;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<uint32_t> px = Grab(list);
      const uint32_t background = Commonest(px);
      drawn = 0;
      for (uint32_t p : px) drawn += ColourDistance(p, background) > 60;
      return drawn > 3000;
    })) << "no recording's tile with a thumbnail on 录像 ("
        << drawn << " pixels drawn on the list)";
    SaveScreen("7-recording-tile");
  }

  // Step 8: the settings window's output size 720 x 1280 reaches the channel; a start with a stored
  // landscape camera file lays the window out for landscape.
  void Settings() {
    SCOPED_TRACE("settings");
    XWindowState settings;
    const std::unique_ptr<SkinPlaces> page = OpenLiveSettings(&settings);
    if (!page) return;
    const RECT combo = page->Rect(L"cmboResolution");
    input_.Click(settings.x + (combo.left + combo.right) / 2, settings.y + (combo.top + combo.bottom) / 2);
    XWindowState list;
    ASSERT_TRUE(WaitFor([&] {
      list = FindTopWindow(pid_, "ComboWnd");
      return list.mapped && list.x == settings.x + combo.left && list.y == settings.y + combo.bottom;
    })) << "the size list did not open under its combo";
    SaveScreen("8-settings-sizes");
    // The second row is 720 x 1280.
    input_.Click(list.x + list.width / 2, list.y + 1 + 22 + 11);
    Frame frame;
    EXPECT_TRUE(WaitFor([&] { return frame.Read() && frame.width == 720 && frame.height == 1280; }))
        << "the channel gives " << frame.width << " x " << frame.height;
    SaveScreen("8-settings-720x1280");
  }

  // The whitening of step 3 is what the face kit has at the session's end: nothing the program did
  // since (such as learning the face kit's version late, on a busy machine) put a stored value back.
  void WhiteningKept() {
    SCOPED_TRACE("whitening kept");
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& [item, value] : LastKitValues(KitRecord(kitRecord_), "color_level"))
        if (std::abs(value - 80 / 50.0) < 0.01) return true;
      return false;
    })) << "the face kit's whitening no longer follows the slider at 80; the kit's record ends with "
        << KitLines(KitRecord(kitRecord_), "color_level");
  }

  // The second half of step 8: a user whose stored camera file is landscape.
  void LandscapeStart() {
    SCOPED_TRACE("landscape start");
    app_.StopAll();
    AppInstall landscape;
    landscape.WriteDataFile("camera.json", R"({"camera": {"width": 1280, "height": 720, "fps": 15}})");
    DWORD pid = 0;
    ASSERT_TRUE(landscape.Start(&pid));
    XWindowState shown;
    EXPECT_TRUE(WaitFor([&] {
      shown = FindMainWindow(pid);
      return shown.mapped && shown.width == 965 && shown.height == 660;
    })) << "the window shows at "
        << shown.width << " x " << shown.height;
    SaveScreen("8-landscape-start");
    landscape.StopAll();
  }

  std::string kitRecord_;
};

TEST_F(Journey, ANewUsersFirstSession) {
  FirstStart();
  if (HasFatalFailure() || g_compositor) return;
  OpenCamera();
  if (HasFatalFailure()) return;
  Beauty();
  if (HasFatalFailure()) return;
  Subtitle();
  Layout();
  Phone();
  if (HasFatalFailure()) return;
  Recording();
  if (HasFatalFailure()) return;
  Settings();
  WhiteningKept();
  LandscapeStart();
}

}  // namespace
