// What the journeys share: reading what a person sees on the test's X server (pictures of the
// screen, colours, the frame channel's picture), saving it for a reviewer, the installed guide's
// tours, and the fixture that installs and starts the program and clicks at the main window's
// client places.
//
// With --compositor the journeys run under xcompmgr, where see-through windows are blended by the
// compositing manager; without it, by the windows layer.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
// Before the compositor helpers, which read pictures with Xutil.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppProcess.h"
#include "EngineOutputReader.h"
#include "RealInput.h"
#include "SkinPlaces.h"
#include "compositor.h"
#include "gdiplus/CImage.h"

namespace journeys {

// Set by main from --compositor.
inline bool g_compositor = false;

inline const char* Mode() { return g_compositor ? "xcompmgr" : "plain"; }

// The screen's pixels in a rectangle, 0x00RRGGBB.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

inline std::vector<uint32_t> Grab(const Area& a) {
  ScreenPicture p;
  if (!GrabScreen(a.x, a.y, a.width, a.height, &p)) return {};
  return p.pixels;
}

// Saves a picture under screenshots/journeys/<mode>/ beside the test program; name may hold a
// folder of its own.
inline void SavePicture(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name) {
  CImage picture;
  if (pixels.empty() || !picture.Create(width, height, 32)) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      *static_cast<uint32_t*>(picture.GetPixelAddress(x, y)) = pixels[size_t(y) * width + x] | 0xFF000000u;
  const std::filesystem::path path =
      std::filesystem::path(Win32ExecutableDir()) / "screenshots" / "journeys" / Mode() / (name + ".png");
  Win32CreateDirectories(path.parent_path().string());
  picture.Save(Utf8ToWide(path.string()).c_str());
}

// The whole screen, as a person sees it.
inline void SaveScreen(const std::string& name) { SavePicture(Grab(Area{0, 0, 1920, 1080}), 1920, 1080, name); }

inline double Fraction(const std::vector<uint32_t>& pixels, uint32_t colour) {
  if (pixels.empty()) return 1.0;
  return static_cast<double>(std::count(pixels.begin(), pixels.end(), colour)) / pixels.size();
}

inline uint32_t Mean(const std::vector<uint32_t>& pixels) {
  uint64_t sum[3] = {0, 0, 0};
  for (uint32_t p : pixels) {
    sum[0] += (p >> 16) & 0xFF;
    sum[1] += (p >> 8) & 0xFF;
    sum[2] += p & 0xFF;
  }
  const uint64_t n = std::max<uint64_t>(1, pixels.size());
  return static_cast<uint32_t>((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
}

// The colour most pixels have: a background's, whatever words lie on it.
inline uint32_t Commonest(const std::vector<uint32_t>& pixels) {
  std::map<uint32_t, size_t> counts;
  for (uint32_t p : pixels) ++counts[p];
  uint32_t best = 0;
  size_t most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}

// The colour a dimming of black at alpha a (0 to 255) over colour c gives.
inline uint32_t Dimmed(uint32_t c, int a) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) out |= (((c >> shift) & 0xFF) * (255 - a) / 255) << shift;
  return out;
}

// The channel's picture as a camera device reads it.
struct Frame {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool Read() { return ReadEngineOutput(&pixels, &width, &height); }
  // Mean colours of a 4 x 4 grid, top row first.
  std::vector<uint32_t> Cells() const { return GridMeans(pixels, width, height); }
  static std::vector<uint32_t> GridMeans(const std::vector<uint32_t>& px, int w, int h) {
    std::vector<uint32_t> cells;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        std::vector<uint32_t> cell;
        for (int y = h * row / 4; y < h * (row + 1) / 4; ++y)
          for (int x = w * col / 4; x < w * (col + 1) / 4; ++x) cell.push_back(px[size_t(y) * w + x]);
        cells.push_back(Mean(cell));
      }
    return cells;
  }
};

// How far apart the colours of the cells are: a flat picture (the grey default) spreads nothing.
inline int Spread(const std::vector<uint32_t>& cells) {
  int most = 0;
  for (uint32_t a : cells)
    for (uint32_t b : cells) most = std::max(most, ColourDistance(a, b));
  return most;
}

// One step of a guide tour as the installed tour file holds it.
struct TourStep {
  std::string picture;
  int posX = 0, posY = 0;
  RECT click{};
};

inline std::vector<TourStep> ReadTour(const std::string& event) {
  std::ifstream in(Win32ExecutableDir() + "/guide/guide.json");
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::vector<TourStep> steps;
  if (!Json::parseFromStream(reader, in, &root, &errors)) return steps;
  for (const Json::Value& tour : root["Guides"]) {
    if (tour["EventName"].asString() != event) continue;
    for (const Json::Value& s : tour["Steps"]) {
      TourStep step;
      step.picture = Win32ExecutableDir() + "/guide/img/" + s["Img"].asString();
      step.posX = s["PosX"].asInt();
      step.posY = s["PosY"].asInt();
      const int x = step.posX + s["ClickRectX"].asInt(), y = step.posY + s["ClickRectY"].asInt();
      step.click = RECT{x, y, x + s["ClickRectW"].asInt(), y + s["ClickRectH"].asInt()};
      steps.push_back(step);
    }
  }
  return steps;
}

// The program installed as a user gets it and driven at its main window's client places.
class JourneyBase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_compositor) {
      compositor_ = std::make_unique<compositor_test::Compositor>();
      ASSERT_TRUE(compositor_->ok()) << "xcompmgr did not take the screen over";
    }
    ASSERT_TRUE(input_.ok()) << "no XTEST on the test's X server";
    // Installed as a user gets it: the guide's tours and the first-start content beside the program.
    for (const char* folder : {"guide", "Content"})
      std::filesystem::copy(
          Win32ExecutableDir() + "/" + folder, app_.Folder() + "/" + folder,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links);
  }
  void TearDown() override { app_.StopAll(); }

  // Screen position of a point of the main window's client area.
  int X(int clientX) const { return main_.x + clientX; }
  int Y(int clientY) const { return main_.y + clientY; }
  Area MainArea() const { return Area{main_.x, main_.y, main_.width, main_.height}; }
  Area ClientArea(const RECT& r) const { return Area{X(r.left), Y(r.top), r.right - r.left, r.bottom - r.top}; }
  void ClickControl(SkinPlaces& skin, const wchar_t* name) {
    const POINT p = skin.Centre(name);
    input_.Click(X(p.x), Y(p.y));
  }

  // Waits until the area's picture differs from before (a change a person sees).
  bool WaitChanged(const Area& a, const std::vector<uint32_t>& before, int threshold = 40) {
    return WaitFor([&] {
      const std::vector<uint32_t> now = Grab(a);
      if (now.size() != before.size()) return false;
      int differ = 0;
      for (size_t i = 0; i < now.size(); ++i) differ += ColourDistance(now[i], before[i]) > 30;
      return differ >= threshold;
    });
  }

  // "打开摄像头": the channel shows the camera's picture in place of the flat default.
  void OpenCameraIntoChannel(SkinPlaces& skin) {
    Frame frame;
    ASSERT_TRUE(WaitFor([&] { return frame.Read(); })) << "no picture in the channel";
    const int flat = Spread(frame.Cells());
    ClickControl(skin, L"openCamBtn");
    ASSERT_TRUE(WaitFor([&] { return frame.Read() && Spread(frame.Cells()) > flat + 60; }))
        << "the channel never showed the camera's picture";
  }

  // Each card of a tour shows words; a click on its button moves on, the last one ends the tour.
  void ClickThroughTour(const std::vector<TourStep>& tour, const std::string& pictureName) {
    for (size_t i = 0; i < tour.size(); ++i) {
      SCOPED_TRACE("tour step " + std::to_string(i + 1));
      CImage card;
      ASSERT_TRUE(SUCCEEDED(card.Load(tour[i].picture.c_str())));
      const Area cardArea{X(tour[i].posX), Y(std::max(0, tour[i].posY)), card.GetWidth(),
                          card.GetHeight() + std::min(0, tour[i].posY)};
      // The card is light with dark words on it.
      std::vector<uint32_t> shown;
      auto readable = [&] {
        shown = Grab(cardArea);
        size_t light = 0, dark = 0;
        for (uint32_t p : shown) {
          const int v = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
          light += v > 3 * 0xE0;
          dark += v < 3 * 0x80 && p != 0;
        }
        return light > 15000 && dark > 200;
      };
      EXPECT_TRUE(WaitFor(readable)) << "the card shows no words";
      SaveScreen(pictureName + "-" + std::to_string(i + 1));
      const std::vector<uint32_t> before = Grab(MainArea());
      input_.Click(X((tour[i].click.left + tour[i].click.right) / 2),
                   Y((tour[i].click.top + tour[i].click.bottom) / 2));
      if (i + 1 < tour.size()) {
        ASSERT_TRUE(WaitChanged(MainArea(), before)) << "the click did not move the tour on";
      }
    }
    ASSERT_TRUE(WaitFor([&] { return !FindTopWindow(pid_, "CGuideWnd").mapped; })) << "the guide stayed";
  }

  // The settings window ("btnSet"), laid out as its skin lays it out; null when it did not open.
  std::unique_ptr<SkinPlaces> OpenSettings(XWindowState* settings) {
    SkinPlaces skin(portrait_);
    ClickControl(skin, L"btnSet");
    EXPECT_TRUE(WaitFor([&] {
      *settings = FindTopWindow(pid_, "CSystemWnd");
      return settings->mapped && settings->width > 100;
    })) << "the settings window did not open";
    if (!settings->mapped) return nullptr;
    return std::make_unique<SkinPlaces>(L"SystemWnd.xml", SIZE{settings->width, settings->height});
  }

  // The settings window at its live page ("直播设置").
  std::unique_ptr<SkinPlaces> OpenLiveSettings(XWindowState* settings) {
    std::unique_ptr<SkinPlaces> page = OpenSettings(settings);
    if (!page) return nullptr;
    const POINT option = page->Centre(L"optLivingInfoSetting");
    input_.Click(settings->x + option.x, settings->y + option.y);
    page->SelectPage(L"systemMgrTab", 1);
    // The page shows once its size combo is drawn.
    const RECT combo = page->Rect(L"cmboResolution");
    EXPECT_TRUE(WaitFor([&] {
      return Commonest(Grab(Area{settings->x + combo.left, settings->y + combo.top, combo.right - combo.left,
                                 combo.bottom - combo.top})) == 0xF0F0F0;
    })) << "the live settings page did not show";
    return page;
  }

  // Closes the settings window with its "×".
  bool CloseSettings(const XWindowState& settings, SkinPlaces& page) {
    const POINT close = page.Centre(L"closeBtn");
    input_.Click(settings.x + close.x, settings.y + close.y);
    const bool closed = WaitFor([&] { return !FindTopWindow(pid_, "CSystemWnd").mapped; });
    EXPECT_TRUE(closed) << "the settings stayed open";
    return closed;
  }

  // Switches the settings' "引导模式" over, saves the screen as picture, then closes the settings
  // window; true when the switch showed switched over and the window closed.
  bool SetGuidanceMode(const std::string& picture) {
    XWindowState settings;
    const std::unique_ptr<SkinPlaces> page = OpenLiveSettings(&settings);
    if (!page) return false;
    const RECT option = page->Rect(L"optGuidanceSet");
    const Area knob{settings.x + option.left, settings.y + option.top, 36, option.bottom - option.top};
    const uint32_t before = Commonest(Grab(knob));
    input_.Click(settings.x + option.left + 18, settings.y + (option.top + option.bottom) / 2);
    const bool switched = WaitFor([&] { return ColourDistance(Commonest(Grab(knob)), before) > 60; });
    EXPECT_TRUE(switched) << "引导模式 does not switch over";
    SaveScreen(picture);
    return CloseSettings(settings, *page) && switched;
  }

  // The orientation the main window is laid out for.
  bool portrait_ = true;
  std::unique_ptr<compositor_test::Compositor> compositor_;
  RealInput input_;
  AppInstall app_;
  DWORD pid_ = 0;
  XWindowState main_;
};

}  // namespace journeys
