// A journey that visits everything a new user can reach, once for a portrait output (the first
// start's default) and once for a landscape one (a camera file stored before the start): every page
// and sub-page of the right panel, every button on the left and the pop-ups they open, the settings
// window's pages, each arrangement of the display-mode pop-up and guidance mode's rows. It clicks
// with the X server's real pointer where a person sees the controls, checks what a person sees
// (the page that shows, the option drawn as chosen, the channel's picture), saves a picture of the
// screen at each page (screenshots/journeys/<mode>/every-page/) and fails when the program's log
// tells of a picture that cannot be read or a skin control that is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "JourneySupport.h"
#include "edition.h"
#include "release_version.h"

namespace fs = std::filesystem;
using namespace journeys;

namespace {

constexpr uint32_t kChosenBlue = 0x0096FF;
// The virtual scene's picture: a colour far from each of the camera's (red, green, blue, white, black).
constexpr uint32_t kScenePicture = 0xC04090;

struct Orientation {
  const char* name;
  bool portrait;
};

// The program's log files ("log" beside the executable), read as they grow: the lines that tell of a
// picture that cannot be read or a skin control that is missing, each with the step it came in.
class LogWatch {
 public:
  explicit LogWatch(std::string folder) : folder_(std::move(folder)) {}

  void Read(const std::string& step) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      size_t& done = read_[entry.path().string()];
      in.seekg(static_cast<std::streamoff>(done));
      std::string line;
      // Whole lines only: a line being written is read once it ends.
      while (std::getline(in, line) && !in.eof()) {
        done += line.size() + 1;
        if (line.find("cannot be read") != std::string::npos ||
            (line.find("skin control") != std::string::npos && line.find("missing") != std::string::npos))
          faults_.push_back(step + ": " + line);
      }
    }
  }
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  std::string folder_;
  std::map<std::string, size_t> read_;
  std::vector<std::string> faults_;
};

// Words for a failure's message, one after another.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// The pixels of a picture that are near a colour.
size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour, int within) {
  size_t n = 0;
  for (uint32_t p : pixels) n += ColourDistance(p, colour) < within;
  return n;
}

// An option's words drawn in the chosen colour: pixels on the way from the option's background to
// that colour (the words' edges blend into the background), more than halfway there and nearer that
// way than to the greys, where the words of the other options lie.
bool ShowsChosen(const std::vector<uint32_t>& pixels, uint32_t chosen) {
  if (pixels.empty()) return false;
  const uint32_t background = Commonest(pixels);
  auto channel = [](uint32_t c, int i) { return static_cast<double>((c >> (16 - 8 * i)) & 0xFF); };
  double d[3], length = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = channel(chosen, i) - channel(background, i);
    length += d[i] * d[i];
  }
  if (length < 1) return false;
  size_t inked = 0;
  for (uint32_t p : pixels) {
    double v[3], along = 0;
    for (int i = 0; i < 3; ++i) {
      v[i] = channel(p, i) - channel(background, i);
      along += v[i] * d[i];
    }
    along /= length;
    const double grey = (v[0] + v[1] + v[2]) / 3;
    double off = 0, offGrey = 0;
    for (int i = 0; i < 3; ++i) {
      off += std::abs(v[i] - along * d[i]);
      offGrey += std::abs(v[i] - grey);
    }
    inked += along > 0.5 && off < 60 && off < offGrey;
  }
  return inked >= 6;
}

// Pixels that stand out from the commonest colour (by more than the given sum of the channels'
// differences): words or a drawing on a background.
size_t Ink(const std::vector<uint32_t>& pixels, int by = 3 * 64) {
  return pixels.size() - CountNear(pixels, Commonest(pixels), by + 1);
}

// The class name of a top-level window.
std::string ClassOf(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return "a window of another program";
  const std::string name = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

// The mapped top-level window that a person sees at a screen point above the given window (its class
// name), or empty when the window itself shows there.
std::string CoveringWindow(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "no display";
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::string over;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    bool above = false;  // children run from the bottom of the stack to its top
    for (unsigned i = 0; i < count && over.empty(); ++i) {
      if (children[i] == window) {
        above = true;
        continue;
      }
      XWindowAttributes a{};
      if (!above || !XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
      if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) over = ClassOf(display, children[i]);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return over;
}

// The mean colours of a 4 x 4 grid of the channel's picture, without the middle band of rows where
// the test camera's black bar moves: those change whatever the arrangement does.
std::vector<uint32_t> StillCells(const Frame& frame) {
  std::vector<uint32_t> cells;
  const int w = frame.width, h = frame.height;
  const int barTop = h * 3 / 8 - 4, barBottom = h * 5 / 8 + 4;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      std::vector<uint32_t> cell;
      for (int y = h * row / 4; y < h * (row + 1) / 4; ++y) {
        if (y >= barTop && y < barBottom) continue;
        for (int x = w * col / 4; x < w * (col + 1) / 4; ++x) cell.push_back(frame.pixels[size_t(y) * w + x]);
      }
      cells.push_back(Mean(cell));
    }
  return cells;
}

// A window of another program on the screen, of one colour: what a person captures a region of.
class Block {
 public:
  Block(int x, int y, int width, int height, uint32_t rgb) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~Block() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

 private:
  Display* display_;
  Window window_ = 0;
};

// The mean colour of a patch of the channel's picture, halfway down at x.
uint32_t ColourAt(const Frame& frame, int x) {
  std::vector<uint32_t> patch;
  for (int y = frame.height / 2 - 10; y < frame.height / 2 + 10; ++y)
    for (int col = x - 10; col < x + 10; ++col) patch.push_back(frame.pixels[size_t(y) * frame.width + col]);
  return Mean(patch);
}

// Whether no program holds the pointer. The region keeps it while the pointer is over one of its
// handles, and a press goes to the region until the pointer's move away has been read.
bool PointerFree() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return true;
  const int got = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                               CurrentTime);
  if (got == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return got != AlreadyGrabbed;
}

// Where the test camera's top half turns from its left colour to its right one in the channel's
// picture: the column, in the rows of the picture's top quarter, with the largest step between the
// colours eight pixels either side (the picture is scaled up, its edges soft), as a share of the
// width, and the colours either side. No split (at -1) when the top shows one colour only: the
// camera's middle is out of the picture.
struct CameraSplit {
  double at = -1;
  uint32_t left = 0, right = 0;

  explicit CameraSplit(const Frame& frame) {
    const int w = frame.width, h = frame.height;
    if (w < 32 || h < 16) return;
    std::vector<uint32_t> columns;
    for (int x = 0; x < w; ++x) {
      std::vector<uint32_t> column;
      for (int y = h / 16; y < h / 4; y += 2) column.push_back(frame.pixels[size_t(y) * w + x]);
      columns.push_back(Mean(column));
    }
    int best = -1, step = 0;
    for (int x = 8; x + 8 < w; ++x) {
      const int d = ColourDistance(columns[size_t(x - 8)], columns[size_t(x + 8)]);
      if (d > step) step = d, best = x;
    }
    if (step <= 3 * 100) return;
    at = static_cast<double>(best) / w;
    left = columns[size_t(best - 8)];
    right = columns[size_t(best + 8)];
  }
  // The camera's middle in the picture's middle, with the colours of another split on either side
  // (a picture turned by a quarter has a split in its middle too, of other colours).
  bool Centred(const CameraSplit* as = nullptr) const {
    return std::abs(at - 0.5) < 0.03 &&
           (!as || (ColourDistance(left, as->left) < 3 * 40 && ColourDistance(right, as->right) < 3 * 40));
  }
  std::string Text() const {
    if (at < 0) return "one colour across the top (no split)";
    char text[96];
    std::snprintf(text, sizeof text, "the split at %.2f of the width, %06x left of it, %06x right", at, left, right);
    return text;
  }
};

class EveryPage : public JourneyBase, public ::testing::WithParamInterface<Orientation> {
 protected:
  void SetUp() override {
    portrait_ = Portrait();
    JourneyBase::SetUp();
    if (HasFatalFailure()) return;
    // This run's pictures only: numbered, an earlier run's would mix with them.
    std::error_code ec;
    fs::remove_all(
        fs::path(Win32ExecutableDir()) / "screenshots" / "journeys" / Mode() / "every-page" / GetParam().name, ec);
    // The log library writes only into a folder that exists beside the program.
    fs::create_directories(app_.Folder() + "/log");
    if (!Portrait()) app_.WriteDataFile("camera.json", R"({"camera": {"width": 1280, "height": 720, "fps": 15}})");
    // A home folder of the program's own, where the file chooser starts: one picture in it, for the
    // virtual scene.
    const std::string home = app_.Folder() + "/home";
    fs::create_directories(home);
    CImage picture;
    ASSERT_TRUE(picture.Create(64, 64, 32));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) *static_cast<uint32_t*>(picture.GetPixelAddress(x, y)) = kScenePicture | 0xFF000000u;
    ASSERT_TRUE(SUCCEEDED(picture.Save(Utf8ToWide(home + "/scene.png").c_str())));
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    JourneyBase::TearDown();
    // Everything the program wrote is on disk once it has ended.
    log_.Read("at the end");
    std::string lines;
    for (const std::string& line : log_.Faults()) lines += "\n  " + line;
    EXPECT_TRUE(log_.Faults().empty()) << "the program's log tells of pictures that cannot be read or skin "
                                          "controls that are missing:"
                                       << lines;
  }

  bool Portrait() const { return GetParam().portrait; }

  // The next picture's name (numbered, in the orientation's folder); the log lines written so far
  // are put down to it.
  std::string ShotName(const std::string& name) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++shots_);
    log_.Read(name);
    return std::string("every-page/") + GetParam().name + "/" + number + "-" + name;
  }
  // A picture of the screen for this page.
  void Shot(const std::string& name) { SaveScreen(ShotName(name)); }

  // A window of the program's own, once it shows (where placed says, when given), as drawn: some
  // windows are moved right after they are shown, and drawn where they end up.
  XWindowState Opened(const char* windowClass, const std::function<bool(const XWindowState&)>& placed = {}) {
    XWindowState w;
    if (!WaitFor([&] {
          w = FindTopWindow(pid_, windowClass);
          return w.mapped && w.width > 10 && (!placed || placed(w));
        }))
      return w;
    // Drawn once the screen there is no longer the black of the bare screen (for the pictures; what
    // the window covers shows through until then).
    WaitFor(
        [&] {
          w = FindTopWindow(pid_, windowClass);
          const Area a{std::max(0, w.x), std::max(0, w.y), std::min(w.width, 1920 - std::max(0, w.x)),
                       std::min(w.height, 1080 - std::max(0, w.y))};
          return Fraction(Grab(a), 0) < 0.5;
        },
        5000);
    return w;
  }
  bool Closed(const char* windowClass) {
    return WaitFor([&] { return !FindTopWindow(pid_, windowClass).mapped; });
  }

  // A control's place on the screen in a window laid out by its skin.
  static Area InWindow(const XWindowState& w, SkinPlaces& skin, const wchar_t* name) {
    const RECT r = skin.Rect(name);
    return Area{w.x + r.left, w.y + r.top, r.right - r.left, r.bottom - r.top};
  }
  void Click(const Area& a) { input_.Click(a.x + a.width / 2, a.y + a.height / 2); }
  // A click on a control of a pop-up, at the place the pop-up's skin gives it.
  void ClickIn(const XWindowState& w, const wchar_t* skinFile, const wchar_t* name) {
    SkinPlaces skin(skinFile, SIZE{w.width, w.height});
    Click(InWindow(w, skin, name));
  }
  // The pointer off every window, so that no control shows the pointer over it.
  void Park() { input_.MoveTo(1919, 1079); }

  // A spot of the main window that answers no click: the status line's first label. A press there
  // closes a drop-down list, which holds the pointer.
  void ClickNowhere() { input_.Click(X(60), Y(60)); }

  // Clicks an option of a row of page options and sees it chosen: its words turn to the chosen
  // colour and no other option of the row shows that colour; the page shows another picture unless
  // the option was chosen already.
  void Choose(const std::vector<std::pair<std::string, Area>>& row, size_t index, const Area& page, uint32_t chosen,
              const std::string& shot) {
    SCOPED_TRACE(row[index].first);
    const std::vector<uint32_t> before = Grab(page);
    const bool already = ShowsChosen(Grab(row[index].second), chosen);
    Click(row[index].second);
    Park();
    std::vector<std::string> alsoChosen;
    const bool shown = WaitFor([&] {
      alsoChosen.clear();
      for (size_t i = 0; i < row.size(); ++i)
        if (i != index && ShowsChosen(Grab(row[i].second), chosen)) alsoChosen.push_back(row[i].first);
      return ShowsChosen(Grab(row[index].second), chosen) && alsoChosen.empty();
    });
    EXPECT_TRUE(shown) << row[index].first << " is not shown as the only chosen option"
                       << (alsoChosen.empty() ? "" : "; also shown chosen: " + Join(alsoChosen));
    if (!already) {
      EXPECT_TRUE(WaitChanged(page, before)) << "the page did not change for " << row[index].first;
    }
    Shot(shot);
  }

  // The options of a row in a window laid out by its skin, with the words a person reads.
  static std::vector<std::pair<std::string, Area>> Row(
      const XWindowState& w, SkinPlaces& skin, const std::vector<std::pair<const char*, const wchar_t*>>& names) {
    std::vector<std::pair<std::string, Area>> row;
    for (const auto& [words, name] : names) row.push_back({words, InWindow(w, skin, name)});
    return row;
  }

  // --- the steps ---

  // The first start: the main window at the orientation's size, the start tour over it.
  void Start() {
    SCOPED_TRACE("start");
    ASSERT_TRUE(app_.Start(&pid_));
    const int width = Portrait() ? 753 : 965;
    ASSERT_TRUE(WaitFor([&] {
      main_ = FindMainWindow(pid_);
      return main_.found && main_.mapped && main_.width == width && main_.height == 660;
    })) << "the main window never showed at "
        << width << " x 660";
    ASSERT_TRUE(Opened("CGuideWnd").mapped) << "no start tour";
    ClickThroughTour(ReadTour(Portrait() ? "START_APP_VER" : "START_APP"),
                     std::string("every-page/") + GetParam().name + "/00-start-tour");
    if (HasFatalFailure()) return;
    Shot("start");
  }

  // "打开摄像头": the channel shows the camera's picture.
  void OpenCamera(SkinPlaces& skin) {
    SCOPED_TRACE("camera");
    OpenCameraIntoChannel(skin);
    if (HasFatalFailure()) return;
    Shot("camera");
  }

  // "画面": each arrangement of the display-mode pop-up, and the swap of the two places, clicked where
  // the pop-up shows them; each changes the channel's picture. A choice the main window covers
  // cannot be clicked by a person: it fails and is not clicked.
  void DisplayModes(SkinPlaces& skin) {
    SCOPED_TRACE("display modes");
    struct Choice {
      const char* words;
      const wchar_t* name;
    };
    // Full screen last: the arrangement the program starts in, so choosing it first changes nothing.
    std::vector<Choice> choices = {{"画中画", L"PipOpt"},
                                   {"交换画面", L"switchScreenBtn"},
                                   {"分屏", L"splitScreenOpt"},
                                   {"交换画面", L"switchScreenBtn"}};
    // Half screen is offered for portrait outputs only.
    if (Portrait()) choices.push_back({"半屏", L"halfScreenOpt"});
    choices.push_back({"全屏", L"FullOpt"});
    for (size_t i = 0; i < choices.size(); ++i) {
      const Choice& choice = choices[i];
      SCOPED_TRACE(choice.words);
      ClickControl(skin, L"frameManagerBtn");
      const XWindowState popup = Opened("CDisplayManager");
      ASSERT_TRUE(popup.mapped) << "the display-mode pop-up did not open";
      SkinPlaces modes(L"DisplayManager.xml", SIZE{popup.width, popup.height});
      // Only the 50 % half screen is offered.
      modes.Hide(L"half70ScreenOpt");
      modes.Hide(L"half80ScreenOpt");
      const Area place = InWindow(popup, modes, choice.name);
      Shot("display-modes-" + std::to_string(i + 1) + "-before-" + choice.words);
      const std::string over = CoveringWindow(popup.window, place.x + place.width / 2, place.y + place.height / 2);
      if (!over.empty()) {
        ADD_FAILURE() << "\"" << choice.words << "\" of the display-mode pop-up lies under " << over
                      << ": a person cannot click it (pop-up at " << popup.x << "," << popup.y << ")";
        // Closed as a person would: a press on the main window hides it.
        ClickNowhere();
        EXPECT_TRUE(Closed("CDisplayManager")) << "a click on the main window left the pop-up open";
        continue;
      }
      Frame before;
      ASSERT_TRUE(WaitFor([&] { return before.Read(); }));
      Click(place);
      Frame after;
      int moved = 0;
      EXPECT_TRUE(WaitFor([&] {
        if (!after.Read() || after.width != before.width || after.height != before.height) return false;
        const std::vector<uint32_t> a = StillCells(before), b = StillCells(after);
        moved = 0;
        for (size_t c = 0; c < a.size(); ++c) moved += ColourDistance(a[c], b[c]) > 60;
        return moved >= 1;
      })) << "the channel's picture did not change";
      EXPECT_TRUE(Closed("CDisplayManager")) << "the pop-up stayed";
      Shot("display-modes-" + std::to_string(i + 1) + "-" + choice.words);
      SavePicture(
          after.pixels, after.width, after.height,
          std::string("every-page/") + GetParam().name + "/channel-" + std::to_string(i + 1) + "-" + choice.words);
    }
  }

  // "收起" hides the side panel: the window keeps only its left side, and "展开" shows its words
  // inside it, where "收起" was; "展开" brings the panel back at the orientation's width.
  void PanelToggle(SkinPlaces& skin) {
    SCOPED_TRACE("收起 and 展开");
    const int full = main_.width, left = Portrait() ? 428 : 640;
    XWindowState w;
    auto widthBecomes = [&](int width) {
      return WaitFor([&] {
        w = FindMainWindow(pid_);
        return w.mapped && w.width == width;
      });
    };
    ClickControl(skin, L"hideBtn");
    EXPECT_TRUE(widthBecomes(left)) << "收起 left the window " << w.width << " wide, not its left side's " << left;
    skin.Hide(L"hideBtn");
    skin.Show(L"showBtn");
    const RECT show = skin.Rect(L"showBtn");
    EXPECT_LE(show.right, left) << "展开 lies where the hidden panel was";
    const Area button = ClientArea(show);
    // Light words on the button's darker ground.
    auto readable = [&] {
      const std::vector<uint32_t> pixels = Grab(button);
      const uint32_t ground = Commonest(pixels);
      const auto light = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        return ColourDistance(p, ground) > 200 && ColourDistance(p, 0xFFFFFF) < 150;
      });
      return ColourDistance(ground, 0xFFFFFF) > 200 && light > 20;
    };
    EXPECT_TRUE(WaitFor(readable)) << "展开 shows no words a person can read";
    Park();
    Shot("panel-hidden");
    Click(button);
    EXPECT_TRUE(widthBecomes(full)) << "展开 left the window " << w.width << " wide, not " << full;
    skin.Show(L"hideBtn");
    skin.Hide(L"showBtn");
    EXPECT_TRUE(WaitFor([&] {
      return ColourDistance(Commonest(Grab(ClientArea(skin.Rect(L"optDevMgr")))), 0xF4F6F7) < 30;
    })) << "the side panel did not come back";
    Park();
    Shot("panel-shown");
  }

  // "截屏": the veil over the screen; a quick drag over two windows of another program draws the
  // region from the press (30 pixels higher, where the size label goes) to the release, and the
  // channel shows what lies inside it, both windows side by side (a region that kept only the
  // first moves of the drag would show one); a second click ends the capture.
  void ScreenCapture(SkinPlaces& skin) {
    SCOPED_TRACE("screen capture");
    constexpr uint32_t kOrange = 0xE07020, kBlue = 0x2060D0;
    // The region's inside runs from x 128 to 392: half over each.
    const Block orange(40, 300, 400, 300, kOrange);
    const Block blue(260, 300, 180, 300, kBlue);
    ClickControl(skin, L"screenCaptureBtn");
    ASSERT_TRUE(Opened("CCaptureFrame").mapped) << "截屏 showed no veil over the screen";
    Shot("screen-capture-veil");
    input_.Drag(120, 380, 400, 560);
    XWindowState area;
    EXPECT_TRUE(WaitFor([&] {
      area = FindTopWindow(pid_, "CCaptureArea");
      return area.mapped && area.x == 120 && area.y == 350 && area.width == 280 && area.height == 210;
    })) << "the region does not follow the drag: "
        << area.width << " x " << area.height << " at " << area.x << "," << area.y;
    Frame frame;
    auto left = [&] { return ColourAt(frame, frame.width / 4); };
    auto right = [&] { return ColourAt(frame, frame.width * 3 / 4); };
    EXPECT_TRUE(WaitFor([&] {
      return frame.Read() && ColourDistance(left(), kOrange) < 60 && ColourDistance(right(), kBlue) < 60;
    })) << "the channel does not show the region: "
        << std::hex << left() << " on its left, " << right() << " on its right";
    Park();
    EXPECT_TRUE(WaitFor(PointerFree)) << "the region holds the pointer away from it";
    Shot("screen-capture-region");
    SavePicture(frame.pixels, frame.width, frame.height,
                std::string("every-page/") + GetParam().name + "/channel-screen-capture");
    ClickControl(skin, L"screenCaptureBtn");
    EXPECT_TRUE(Closed("CCaptureArea")) << "关闭捕捉 left the region on the screen";
    EXPECT_TRUE(WaitFor([&] { return frame.Read() && ColourDistance(left(), kOrange) > 60; }))
        << "the channel still shows the region after 关闭捕捉";

    // A slow hand: the region follows each move as it comes.
    ClickControl(skin, L"screenCaptureBtn");
    ASSERT_TRUE(Opened("CCaptureFrame").mapped) << "截屏 showed no veil the second time";
    input_.MoveTo(120, 380);
    input_.Button(true);
    for (const POINT to : {POINT{200, 420}, POINT{300, 500}, POINT{400, 560}}) {
      input_.MoveTo(to.x, to.y);
      EXPECT_TRUE(WaitFor([&] {
        area = FindTopWindow(pid_, "CCaptureArea");
        return area.mapped && area.x == 120 && area.y == 350 && area.width == to.x - 120 && area.height == to.y - 350;
      })) << "the region does not follow a slow drag to "
          << to.x << "," << to.y << ": " << area.width << " x " << area.height << " at " << area.x << "," << area.y;
    }
    input_.Button(false);
    EXPECT_TRUE(WaitFor([&] { return frame.Read() && ColourDistance(right(), kBlue) < 60; }))
        << "the channel does not show the slowly drawn region";
    Park();
    EXPECT_TRUE(WaitFor(PointerFree)) << "the slowly drawn region holds the pointer away from it";
    Shot("screen-capture-slow-region");
    ClickControl(skin, L"screenCaptureBtn");
    EXPECT_TRUE(Closed("CCaptureArea")) << "关闭捕捉 left the slowly drawn region on the screen";
  }

  std::vector<std::pair<std::string, Area>> MainRow(SkinPlaces& skin,
                                                    const std::vector<std::pair<const char*, const wchar_t*>>& names) {
    return Row(main_, skin, names);
  }
  Area Page(SkinPlaces& skin) { return ClientArea(skin.Rect(L"camMgrTab")); }

  // A page of the right panel: its option clicked, the panel shows another picture.
  void OpenPanelPage(SkinPlaces& skin, const wchar_t* option, int page, const std::string& shot) {
    const Area area = Page(skin);
    const std::vector<uint32_t> before = Grab(area);
    ClickControl(skin, option);
    skin.SelectPage(L"camMgrTab", page);
    if (page != 0) {
      EXPECT_TRUE(WaitChanged(area, before)) << "the page did not show";
    }
    Shot(shot);
  }

  // A drop-down list opens under its combo; a press beside it closes it.
  void DropDown(const Area& combo, const std::string& shot) {
    input_.Click(combo.x + combo.width / 2, combo.y + combo.height / 2);
    const XWindowState list = Opened("ComboWnd");
    EXPECT_TRUE(list.mapped && list.x == combo.x && list.y == combo.y + combo.height)
        << "the list did not open under its combo";
    Shot(shot);
    ClickNowhere();
    EXPECT_TRUE(Closed("ComboWnd")) << "the list stayed open";
  }

  // "设备": the device, recording and snapshot pages, and the lists of the device page.
  void DevicePages(SkinPlaces& skin) {
    SCOPED_TRACE("devices");
    OpenPanelPage(skin, L"optDevMgr", 0, "devices");
    const auto row = MainRow(skin, {{"设备", L"optDevSet"}, {"录像", L"optDevVideo"}, {"截图", L"optDevPic"}});
    Choose(row, 1, Page(skin), kChosenBlue, "devices-recordings");
    Choose(row, 2, Page(skin), kChosenBlue, "devices-snapshots");
    Choose(row, 0, Page(skin), kChosenBlue, "devices-camera");
    skin.SelectPage(L"devMgrTab", 0);
    DropDown(ClientArea(skin.Rect(L"selCamComb")), "devices-camera-list");
    DropDown(ClientArea(skin.Rect(L"outputSizeComb")), "devices-size-list");
  }

  // "美颜": whitening and slimming, picture quality, makeup; "新建" asks for a name.
  void BeautyPages(SkinPlaces& skin) {
    SCOPED_TRACE("beauty");
    OpenPanelPage(skin, L"optBeautify", 1, "beauty");
    const auto row =
        MainRow(skin, {{"美白瘦脸", L"optWhiteSlim"}, {"画质调节", L"optPictureQuality"}, {"美妆", L"optMakeup"}});
    Choose(row, 1, Page(skin), kChosenBlue, "beauty-picture-quality");
    Choose(row, 2, Page(skin), kChosenBlue, "beauty-makeup");
    Choose(row, 0, Page(skin), kChosenBlue, "beauty-whitening");
    skin.SelectPage(L"beautifyTab", 0);
    // "新建" adds a preset beside the first one.
    const RECT presets = skin.Rect(L"titleLayoutBeautifyEffect");
    const std::vector<uint32_t> before = Grab(ClientArea(presets));
    ClickControl(skin, L"createNewBeautifyBtn");
    Park();
    EXPECT_TRUE(WaitChanged(ClientArea(presets), before, 100)) << "新建 added no preset";
    Shot("beauty-new-preset");
    // A preset's menu opens on a right click; "重命名" asks for its name.
    input_.Click(X(presets.left + 42), Y(presets.top + 12), 3);
    const XWindowState menu = Opened("CRightBeautifyMenu");
    ASSERT_TRUE(menu.mapped) << "a right click on a preset opened no menu";
    Shot("beauty-preset-menu");
    ClickIn(menu, L"RightBeautifyMenu.xml", L"renameBtn");
    const XWindowState rename = Opened("CRenameWnd");
    ASSERT_TRUE(rename.mapped) << "重命名 asked for no name";
    Shot("beauty-preset-rename");
    ClickIn(rename, L"RenameWnd.xml", L"btnCancel");
    EXPECT_TRUE(Closed("CRenameWnd")) << "取消 left the name dialog open";
  }

  // The divider above the strip of applied effects ("我的特效"): its row in the panel, or -1.
  int StripDivider(SkinPlaces& skin) {
    const Area page = Page(skin);
    const std::vector<uint32_t> px = Grab(page);
    for (int y = 0; y < page.height; ++y) {
      int line = 0;
      for (int x = 0; x < page.width; ++x) line += px[size_t(y) * page.width + x] == 0xE5E5E5;
      if (line > page.width * 3 / 4) return y;
    }
    return -1;
  }

  // "特效": every page, the dress parts, a suite into the strip of applied effects, and the filters
  // again after the styles.
  void EffectPages(SkinPlaces& skin) {
    SCOPED_TRACE("special effects");
    OpenPanelPage(skin, L"optSpecialEffects", 2, "effects");
    // The scenes are offered for landscape outputs only; the styles' page shows by its option alone.
    if (Portrait()) skin.Hide(L"optScene");
    skin.Hide(L"tabCamStyle");
    std::vector<std::pair<const char*, const wchar_t*>> names = {{"滤镜", L"optCamFilter"}, {"风格", L"optCamStyle"}};
    if (!Portrait()) names.push_back({"场景", L"optScene"});
    for (const auto& more : std::vector<std::pair<const char*, const wchar_t*>>{
             {"挂件", L"optWidget"}, {"装扮", L"optVirtualDress"}, {"手势", L"optGesture"}})
      names.push_back(more);
    const auto row = MainRow(skin, names);
    std::map<std::string, int> dividers;
    // The styles right after the filters, then the filters again: the styles' page gives way.
    for (size_t i = 0; i < row.size(); ++i) {
      Choose(row, i, Page(skin), kChosenBlue, std::string("effects-") + names[i].first);
      dividers[row[i].first] = StripDivider(skin);
      if (i == 1) Choose(row, 0, Page(skin), kChosenBlue, "effects-滤镜-after-风格");
      if (std::string(names[i].first) == "装扮") DressPages(skin);
    }
    std::set<int> rows;
    std::vector<std::string> places;
    for (const auto& [page, y] : dividers) {
      rows.insert(y);
      places.push_back(page + " " + std::to_string(y));
    }
    EXPECT_TRUE(rows.size() == 1 && *rows.begin() >= 0)
        << "the strip of applied effects (我的特效) does not stay in its place; its divider's row on each page: "
        << Join(places);
  }

  // The dress parts; a suite chosen shows in the strip at once, and 清除全部 takes it off.
  void DressPages(SkinPlaces& skin) {
    skin.SelectPage(L"SpecialEffectsWndTab", 3);
    const auto row = MainRow(skin, {{"套装", L"optVirtualDressSuite"},
                                    {"头饰", L"optVirtualDressHeadwear"},
                                    {"头部", L"optVirtualDressHead"},
                                    {"脸部", L"optVirtualDressFace"},
                                    {"眼部", L"optVirtualDressEye"},
                                    {"嘴部", L"optVirtualDressMouth"}});
    const Area parts = ClientArea(skin.Rect(L"virtualDressTab"));
    for (size_t i = 1; i < row.size(); ++i)
      Choose(row, i, parts, kChosenBlue, std::string("effects-装扮-") + row[i].first);
    Choose(row, 0, parts, kChosenBlue, "effects-装扮-套装");
    const int divider = StripDivider(skin);
    ASSERT_GE(divider, 0) << "no strip of applied effects under the dress page";
    const Area page = Page(skin);
    const Area strip{page.x, page.y + divider + 1, page.width, 31};
    const std::vector<uint32_t> empty = Grab(strip);
    // The first suite, the first cell of the part's list.
    input_.Click(parts.x + 40, parts.y + 30);
    EXPECT_TRUE(WaitChanged(strip, empty, 20)) << "the suite chosen does not show in the strip (我的特效)";
    Shot("effects-装扮-suite-chosen");
    // The beauty page has a strip of its own, hidden.
    Click(ClientArea(skin.RectIn(L"tabSpecialEffects", L"clearEffectBtn")));
    Park();
    EXPECT_TRUE(WaitFor([&] { return Ink(Grab(strip)) < 10; })) << "清除全部 left the strip full";
    Shot("effects-strip-cleared");
  }

  // "字幕": its tour on the first visit, the template window, the colour pop-ups, the font list.
  void SubtitlePage(SkinPlaces& skin) {
    SCOPED_TRACE("subtitles");
    ClickControl(skin, L"optSubtitleType");
    skin.SelectPage(L"camMgrTab", 3);
    ASSERT_TRUE(Opened("CGuideWnd").mapped) << "no subtitle tour";
    ClickThroughTour(ReadTour(Portrait() ? "START_SUBTITLE_VER" : "START_SUBTITLE"), ShotName("subtitle-tour"));
    // The tour covers the window until it ends.
    if (FindTopWindow(pid_, "CGuideWnd").mapped) return;
    Shot("subtitles");

    ClickControl(skin, L"selectTemplateBtn");
    const XWindowState templates = Opened("CSubtitleTemplateWnd");
    EXPECT_TRUE(templates.mapped) << "字幕模板 opened no templates";
    Shot("subtitles-templates");
    if (templates.mapped) {
      ClickIn(templates, L"SubtitleTemplateWnd.xml", L"closeBtn");
      EXPECT_TRUE(Closed("CSubtitleTemplateWnd")) << "× left the templates open";
    }
    for (const auto& [button, shot] : {std::pair<const wchar_t*, const char*>{L"fontColorBtn", "subtitles-text-colour"},
                                       {L"fontBkColorBtn", "subtitles-background-colour"}}) {
      ClickControl(skin, button);
      EXPECT_TRUE(Opened("CDrawingBoardWnd").mapped) << shot << ": no colours";
      Shot(shot);
      ClickNowhere();
      EXPECT_TRUE(Closed("CDrawingBoardWnd")) << shot << ": the colours stayed";
    }
    DropDown(ClientArea(skin.Rect(L"fontTypeComb")), "subtitles-fonts");
  }

  // No other window over any part of a window: a 5 x 5 grid of its points shows the window itself.
  void ExpectUncovered(const XWindowState& w, const std::string& what) {
    std::vector<std::string> under;
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const int x = w.x + 1 + (w.width - 3) * i / 4, y = w.y + 1 + (w.height - 3) * j / 4;
        const std::string over = CoveringWindow(w.window, x, y);
        if (!over.empty()) under.push_back(over + " at " + std::to_string(x) + "," + std::to_string(y));
      }
    EXPECT_TRUE(under.empty()) << what << " lies under other windows: " << Join(under);
  }

  // A pop-up as a person must see it to use it: wholly on the screen, no other window over any part
  // of it, and each edge standing out from what lies beside it (a white window on a white page
  // seems to run on under the page).
  void ExpectWhollyInView(const XWindowState& w, const std::string& what) {
    EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= 1920 && w.y + w.height <= 1080)
        << what << " leaves the screen: at " << w.x << "," << w.y << ", " << w.width << " x " << w.height;
    ExpectUncovered(w, what);
    struct Side {
      const char* name;
      Area edge, beside;
    };
    const Side sides[] = {{"left", {w.x, w.y, 1, w.height}, {w.x - 1, w.y, 1, w.height}},
                          {"right", {w.x + w.width - 1, w.y, 1, w.height}, {w.x + w.width, w.y, 1, w.height}},
                          {"top", {w.x, w.y, w.width, 1}, {w.x, w.y - 1, w.width, 1}},
                          {"bottom", {w.x, w.y + w.height - 1, w.width, 1}, {w.x, w.y + w.height, w.width, 1}}};
    for (const Side& side : sides) {
      if (side.beside.x < 0 || side.beside.y < 0 || side.beside.x + side.beside.width > 1920 ||
          side.beside.y + side.beside.height > 1080)
        continue;
      const std::vector<uint32_t> edge = Grab(side.edge), beside = Grab(side.beside);
      size_t apart = 0;
      for (size_t i = 0; i < edge.size() && i < beside.size(); ++i)
        apart += ColourDistance(edge[i], beside[i]) > 3 * 16;
      EXPECT_GE(apart * 10, edge.size() * 9)
          << what << ": its " << side.name << " edge cannot be told from what lies beside it (" << apart << " of "
          << edge.size() << " pixels differ)";
    }
  }

  // The subtitle page's four colour pop-ups ("字色" and "底色" of each subtitle): each wholly in
  // view, and a colour clicked in each shows in its swatch (from the second on, the press moves the
  // focus from the cell picked before).
  void SubtitleColours(SkinPlaces& skin) {
    SCOPED_TRACE("subtitle colours");
    struct Target {
      const wchar_t* button;
      const wchar_t* swatch;
      int cell;  // of the palette's three rows of six, left to right
      uint32_t colour;
      const char* shot;
    };
    const Target targets[] = {
        {L"fontColorBtn", L"fontShowLabelUI", 12, 0x92D050, "subtitles-colour-text"},
        {L"fontBkColorBtn", L"fontBkShowLabelUI", 1, 0xC00000, "subtitles-colour-background"},
        {L"MultipleFontColorBtn", L"MultipleFontShowLabelUI", 13, 0x00B050, "subtitles-colour-lines-text"},
        {L"MultipleFontBkColorBtn", L"MultipleFontBkShowLabelUI", 2, 0xFF0000, "subtitles-colour-lines-background"}};
    for (const Target& t : targets) {
      SCOPED_TRACE(t.shot);
      ClickControl(skin, t.button);
      const XWindowState palette = Opened("CDrawingBoardWnd");
      ASSERT_TRUE(palette.mapped) << "no colours";
      Shot(t.shot);
      ExpectWhollyInView(palette, "the colours");
      // The cells sit under the title (inset 8, 6; the title 22 high), 23 pixels apart.
      const Area cell{palette.x + 8 + (t.cell % 6) * 23, palette.y + 6 + 22 + (t.cell / 6) * 23, 20, 20};
      const std::vector<uint32_t> unpicked = Grab(cell);
      Click(cell);
      // The cell shows as picked, in the pop-up still open.
      EXPECT_TRUE(WaitChanged(cell, unpicked, 20)) << "the cell clicked did not change";
      EXPECT_TRUE(FindTopWindow(pid_, "CDrawingBoardWnd").mapped) << "the pick closed the colours";
      ClickNowhere();
      EXPECT_TRUE(Closed("CDrawingBoardWnd")) << "the colours stayed";
      // Seen once the pop-up, which may cover it, is gone.
      const Area swatch = ClientArea(skin.Rect(t.swatch));
      const Area inside{swatch.x + 3, swatch.y + 3, swatch.width - 6, swatch.height - 6};
      EXPECT_TRUE(WaitFor([&] { return ColourDistance(Mean(Grab(inside)), t.colour) < 3 * 12; }, 10000))
          << "the colour clicked does not show in the swatch: it shows " << std::hex << Mean(Grab(inside));
    }
  }

  // "拍照": the device page shows its snapshots with the new one.
  void Snapshot(SkinPlaces& skin) {
    SCOPED_TRACE("snapshot");
    skin.SelectPage(L"camMgrTab", 0);
    skin.SelectPage(L"devMgrTab", 2);
    const Area list = ClientArea(skin.Rect(L"TileLayoutPicture"));
    const std::vector<uint32_t> before = Grab(list);
    ClickControl(skin, L"takePhotoBtn");
    EXPECT_TRUE(WaitChanged(list, before, 1000)) << "拍照 showed no snapshot on the device page";
    EXPECT_TRUE(WaitFor([&] { return ShowsChosen(Grab(ClientArea(skin.Rect(L"optDevPic"))), kChosenBlue); }))
        << "截图 is not shown as chosen";
    Shot("snapshot");
  }

  // "手机" (portrait outputs only): the phone-camera window, its Wi-Fi and USB pages.
  void Phone(SkinPlaces& skin) {
    SCOPED_TRACE("phone");
    ClickControl(skin, L"qrcodeBtn");
    const XWindowState phone = Opened("CQRCodeWnd");
    ASSERT_TRUE(phone.mapped) << "手机 opened no phone-camera window";
    SkinPlaces window(L"QRCodeWnd.xml", SIZE{phone.width, phone.height});
    const auto row = Row(phone, window, {{"Wi-Fi", L"wifiQrcodeOpt"}, {"USB", L"usbQrcodeOpt"}});
    const Area body{phone.x, phone.y + 60, phone.width, phone.height - 60};
    Choose(row, 0, body, kChosenBlue, "phone-wifi");
    Choose(row, 1, body, kChosenBlue, "phone-usb");
    Choose(row, 0, body, kChosenBlue, "phone-wifi-again");
    Click(InWindow(phone, window, L"closeQRCodeBtn"));
    EXPECT_TRUE(Closed("CQRCodeWnd")) << "× left the phone-camera window open";
  }

  // "特效" on the left: the hot-key board, its library with the sound groups and the animations.
  void LiveEffects(SkinPlaces& skin) {
    SCOPED_TRACE("live effects");
    ClickControl(skin, L"specialEffBtn");
    // The board opens at the preview's right edge, 300 pixels above its bottom; the library to its left.
    const XWindowState preview = FindChildWindow(main_.window);
    const int right = X(preview.x + preview.width), bottom = Y(preview.y + preview.height);
    auto besidePreview = [&](const XWindowState& w) { return w.x == right && w.y == bottom - 300; };
    const XWindowState board = Opened("CLiveEffectHotKeyWnd", besidePreview);
    ASSERT_TRUE(board.mapped) << "特效 opened no hot-key board";
    EXPECT_TRUE(besidePreview(board)) << "the board is at " << board.x << "," << board.y << ", not beside the preview";
    Shot("live-effects-board");
    SkinPlaces keys(L"LiveEffectHotKeyWnd.xml", SIZE{board.width, board.height});
    Click(InWindow(board, keys, L"btn_selection_open"));
    const XWindowState library =
        Opened("CLiveEffectWnd", [&](const XWindowState& w) { return w.x + w.width == board.x && w.y == board.y; });
    ASSERT_TRUE(library.mapped) << "特效库 opened no library";
    SkinPlaces window(L"LiveEffectWnd.xml", SIZE{library.width, library.height});
    const Area body{library.x, library.y + 30, library.width, library.height - 30};
    constexpr uint32_t kChosenLilac = 0x8990D7;
    const auto groups = Row(
        library, window, {{"氛围", L"optAmbience"}, {"搞笑", L"optFunny"}, {"主持", L"optMc"}, {"音乐", L"optMusic"}});
    for (size_t i : {1, 2, 3, 0}) Choose(groups, i, body, kChosenLilac, std::string("live-effects-") + groups[i].first);
    const auto tabs = Row(library, window, {{"音效", L"opt_audio_effect"}, {"动画", L"opt_flash_effect"}});
    Choose(tabs, 1, body, kChosenLilac, "live-effects-动画");
    Choose(tabs, 0, body, kChosenLilac, "live-effects-音效");
    LiveEffectAnimations(board, library, window);
    keys.Hide(L"btn_selection_open");
    keys.Show(L"btn_selection_close");
    Click(InWindow(board, keys, L"btn_selection_close"));
    EXPECT_TRUE(Closed("CLiveEffectWnd")) << "收起 left the library open";
    Click(InWindow(board, keys, L"closebtn"));
    EXPECT_TRUE(Closed("CLiveEffectHotKeyWnd")) << "X left the board open";
  }

  // How many of the cells of StillCells differ from those of another picture.
  static int CellsMoved(const Frame& frame, const std::vector<uint32_t>& before) {
    const std::vector<uint32_t> now = StillCells(frame);
    int moved = 0;
    for (size_t c = 0; c < now.size() && c < before.size(); ++c) moved += ColourDistance(now[c], before[c]) > 60;
    return moved;
  }

  // Waits until the channel shows the test camera with its middle in the middle (within the window's
  // rounding to 8 camera pixels), with the colours of as either side when given; split is the last seen.
  bool CameraCentred(Frame* frame, CameraSplit* split, const CameraSplit* as = nullptr) {
    return WaitFor(
        [&] {
          if (!frame->Read()) return false;
          *split = CameraSplit(*frame);
          return split->Centred(as);
        },
        10000);
  }

  // "旋转90°" on the device page turns the camera's picture in the channel; unticked, the picture is
  // as before, the camera's middle in the middle (not the camera's left edge).
  void CameraTurn(SkinPlaces& skin) {
    SCOPED_TRACE("旋转90°");
    ClickControl(skin, L"optDevMgr");
    skin.SelectPage(L"camMgrTab", 0);
    ClickControl(skin, L"optDevSet");
    skin.SelectPage(L"devMgrTab", 0);
    Frame frame;
    CameraSplit split(frame);
    ASSERT_TRUE(CameraCentred(&frame, &split)) << "before the turn the channel shows " << split.Text();
    const CameraSplit before = split;
    const std::vector<uint32_t> plain = StillCells(frame);
    const Area turn = ClientArea(skin.Rect(L"optFlip90Degrees"));
    Click(turn);
    Park();
    int moved = 0;
    EXPECT_TRUE(WaitFor([&] { return frame.Read() && (moved = CellsMoved(frame, plain)) >= 4; }))
        << "旋转90° did not turn the channel's picture (" << moved << " of 16 cells changed)";
    Shot("devices-turned");
    SavePicture(frame.pixels, frame.width, frame.height,
                std::string("every-page/") + GetParam().name + "/channel-turned");
    Click(turn);
    Park();
    EXPECT_TRUE(CameraCentred(&frame, &split, &before))
        << "unticked, 旋转90° leaves " << split.Text() << " in the channel, not as before the turn: " << before.Text();
    Shot("devices-turned-back");
    SavePicture(frame.pixels, frame.width, frame.height,
                std::string("every-page/") + GetParam().name + "/channel-turned-back");
  }

  // Game live on and off again ("游戏直播", then its question's "关闭"): the camera's picture is framed
  // as before, the camera's middle in the middle.
  void GameLiveFraming(SkinPlaces& skin) {
    SCOPED_TRACE("framing after game live");
    Frame frame;
    CameraSplit split(frame);
    ASSERT_TRUE(CameraCentred(&frame, &split)) << "before game live the channel shows " << split.Text();
    const CameraSplit before = split;
    const std::vector<uint32_t> plain = StillCells(frame);
    ClickControl(skin, L"GameOpt");
    ASSERT_TRUE(Opened("CBrameGameWnd").mapped) << "游戏直播 opened no game window";
    // The game arrangement shows the camera small, in its corner.
    EXPECT_TRUE(WaitFor([&] { return frame.Read() && CellsMoved(frame, plain) >= 4; }))
        << "game live did not change the channel's picture";
    SavePicture(frame.pixels, frame.width, frame.height,
                std::string("every-page/") + GetParam().name + "/channel-game-live");
    ClickControl(skin, L"GameOpt");
    const XWindowState ask = Opened("CCancelGameWnd");
    ASSERT_TRUE(ask.mapped) << "no question before game live ends";
    ClickIn(ask, L"CancelGameWnd.xml", L"closeGameBtnCue");
    EXPECT_TRUE(Closed("CBrameGameWnd")) << "the game window stayed after game live ended";
    EXPECT_TRUE(CameraCentred(&frame, &split, &before))
        << "after game live the channel shows " << split.Text() << ", not as before it: " << before.Text();
    Shot("after-game-live");
    SavePicture(frame.pixels, frame.width, frame.height,
                std::string("every-page/") + GetParam().name + "/channel-after-game-live");
  }

  // The share of the pixels of the channel's top left (where the live effects' animations play,
  // above the band where the camera's bar moves) that differ from the same pixels of another picture.
  static double CornerChanged(const Frame& now, const Frame& before) {
    if (now.width != before.width || now.height != before.height || now.pixels.empty()) return 0;
    size_t changed = 0, total = 0;
    for (int y = now.height / 32; y < now.height / 4; ++y)
      for (int x = now.width / 32; x < now.width / 4; ++x, ++total) {
        const size_t i = size_t(y) * now.width + x;
        changed += ColourDistance(now.pixels[i], before.pixels[i]) > 60;
      }
    return total ? static_cast<double>(changed) / total : 0;
  }

  // A click at a screen point that fires an animation: it plays over the channel's picture, whose top
  // left changes from before within five seconds (read over and over, so that an animation shown for a
  // moment is seen too), then it ends and the picture is as before.
  void ExpectAnimation(int x, int y, const Frame& before, const std::string& shot) {
    SCOPED_TRACE(shot);
    input_.Click(x, y);
    Park();
    Frame now;
    double most = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          if (now.Read()) most = std::max(most, CornerChanged(now, before));
          return most > 0.1;
        },
        5000))
        << "the animation drew nothing in the channel: at most " << most << " of the top left changed";
    Shot(shot);
    SavePicture(now.pixels, now.width, now.height, std::string("every-page/") + GetParam().name + "/channel-" + shot);
    EXPECT_TRUE(WaitFor([&] { return now.Read() && CornerChanged(now, before) < 0.01; }, 15000))
        << "the animation did not end";
  }

  // The animations of the hot-key board and of its library, both open, play over the channel's
  // picture: the board's fourth key (the first animation of its first keys) and the library's first
  // animation.
  void LiveEffectAnimations(const XWindowState& board, const XWindowState& library, SkinPlaces& window) {
    SCOPED_TRACE("live effects' animations");
    Frame before;
    ASSERT_TRUE(WaitFor([&] { return before.Read(); }));
    // The keys as the board lays them out: cells of 86 x 66 in three columns 96 apart from x 8, rows
    // 73 apart from y 38 (below the board's 30 pixel title).
    ExpectAnimation(board.x + 8 + 43, board.y + 38 + 73 + 33, before, "live-effects-board-animation");
    Click(InWindow(library, window, L"opt_flash_effect"));
    window.SelectPage(L"liveEffectTab", 1);
    // The first cell of the list: 86 wide, 10 in from the list's left, 6 down.
    const Area list = InWindow(library, window, L"lievEffectAnimotionTile");
    ExpectAnimation(list.x + 10 + 43, list.y + 6 + 30, before, "live-effects-library-animation");
    window.SelectPage(L"liveEffectTab", 0);
  }

  // "游戏直播": the game window, its connection pages and its three capture pickers; a second click
  // asks, and 关闭 leaves game live.
  void GameLive(SkinPlaces& skin) {
    SCOPED_TRACE("game live");
    ClickControl(skin, L"GameOpt");
    const XWindowState game = Opened("CBrameGameWnd");
    ASSERT_TRUE(game.mapped) << "游戏直播 opened no game window";
    Shot("game");
    SkinPlaces window(L"BrameGameWnd.xml", SIZE{game.width, game.height});
    const auto row = Row(game, window, {{"WiFi连接", L"wifiQrcodeOpt"}, {"USB连接", L"usbQrcodeOpt"}});
    const Area qr = InWindow(game, window, L"usbQrcodeOpt");
    const Area body{game.x, qr.y + qr.height, game.width, 200};
    Choose(row, 1, body, kChosenBlue, "game-usb");
    Choose(row, 0, body, kChosenBlue, "game-wifi");
    // The USB connection's status line shows on the USB page only.
    window.Hide(L"usbConnectedLabel");
    for (const auto& [button, windowClass, shot] :
         {std::tuple<const wchar_t*, const char*, const char*>{L"btnFullScreenCapture", "CFullScreenCaptureWnd",
                                                               "game-screen-capture"},
          {L"btnSpecificWndScreenCapture", "CSpecificWndScreenCaptureWnd", "game-window-capture"},
          {L"btnSpecificGameScreenCapture", "CSpecificGameScreenCaptureWnd", "game-game-capture"}}) {
      Click(InWindow(game, window, button));
      const XWindowState picker = Opened(windowClass);
      EXPECT_TRUE(picker.mapped) << shot << ": no picker";
      if (!picker.mapped) continue;
      Shot(shot);
      // The picker's skin is its class name without the leading C.
      ClickIn(picker, (Utf8ToWide(std::string(windowClass).substr(1)) + L".xml").c_str(), L"btnCancel");
      EXPECT_TRUE(Closed(windowClass)) << shot << ": 取消 left the picker open";
    }
    ClickControl(skin, L"GameOpt");
    const XWindowState ask = Opened("CCancelGameWnd");
    ASSERT_TRUE(ask.mapped) << "no question before game live ends";
    Shot("game-leave");
    ClickIn(ask, L"CancelGameWnd.xml", L"closeGameBtnCue");
    EXPECT_TRUE(Closed("CBrameGameWnd")) << "the game window stayed after game live ended";
  }

  // "设置": the settings window's pages.
  void SettingsPages(SkinPlaces& skin) {
    SCOPED_TRACE("settings");
    XWindowState settings;
    const std::unique_ptr<SkinPlaces> page = OpenSettings(&settings);
    if (!page) return;
    const auto row = Row(settings, *page,
                         {{"运行设置", L"optRunningSetting"},
                          {"直播设置", L"optLivingInfoSetting"},
                          {"文件路径", L"optFilesPath"},
                          {"字体设置", L"optSetFont"},
                          {"版本信息", L"optVersionInfos"}});
    const Area pages = InWindow(settings, *page, L"systemMgrTab");
    for (size_t i : {0, 1, 2, 3, 4}) Choose(row, i, pages, kChosenBlue, std::string("settings-") + row[i].first);
    CloseSettings(settings, *page);
  }

  // The marker under the right panel's page options: beneath 设备, 美颜, 特效 and 字幕 in turn as each
  // is chosen (its place is a share of its bar, so a bar wider than the four options puts it under
  // the next one).
  void PanelTabMarker(SkinPlaces& skin) {
    SCOPED_TRACE("tab marker");
    const RECT bar = skin.Rect(L"camMgrTabSlider");
    // The bar's row across the whole panel, from the first option's left to the last one's right.
    const RECT first = skin.Rect(L"optDevMgr"), last = skin.Rect(L"optFile");
    const Area row =
        ClientArea(RECT{first.left, (bar.top + bar.bottom) / 2, last.right, (bar.top + bar.bottom) / 2 + 1});
    // The marker is the dark mark on the bar's light track; the middle of its columns, or -1.
    auto marker = [&] {
      const std::vector<uint32_t> px = Grab(row);
      int sum = 0, n = 0;
      for (int x = 0; x < static_cast<int>(px.size()); ++x)
        if (ColourDistance(px[x], 0x505050) < 3 * 24) sum += x, ++n;
      return n ? row.x + sum / n : -1;
    };
    const std::pair<const char*, const wchar_t*> options[] = {
        {"设备", L"optDevMgr"}, {"美颜", L"optBeautify"}, {"特效", L"optSpecialEffects"}, {"字幕", L"optSubtitleType"}};
    for (int page = 0; page < 4; ++page) {
      const auto& [words, name] = options[page];
      SCOPED_TRACE(words);
      // From the second on, each option moves the marker from where the one before left it: it is
      // looked at once it has moved. The first may be chosen already.
      const int before = marker();
      ClickControl(skin, name);
      skin.SelectPage(L"camMgrTab", page);
      Park();
      const Area under = ClientArea(skin.Rect(name));
      int at = -1;
      auto isUnder = [&] { return at >= under.x && at < under.x + under.width; };
      EXPECT_TRUE(WaitFor([&] {
        at = marker();
        return page == 0 ? isUnder() : at != before;
      })) << "the marker stays at x "
          << before;
      EXPECT_TRUE(isUnder()) << "the marker is at x " << at << ", not under " << words << " (" << under.x << " to "
                             << under.x + under.width << ")";
      Shot(std::string("tab-marker-") + words);
    }
  }

  // "版本信息" shows the program's version (the one the start tour recorded), "字体设置" lists the
  // interface's fonts (every face of its table a font of this system stands for) and a face picked
  // there is stored.
  void VersionAndFontPages() {
    SCOPED_TRACE("version and fonts");
    XWindowState settings;
    const std::unique_ptr<SkinPlaces> page = OpenSettings(&settings);
    if (!page) return;
    auto at = [&](const wchar_t* name) { return InWindow(settings, *page, name); };
    Click(at(L"optVersionInfos"));
    page->SelectPage(L"systemMgrTab", 4);
    Park();
    // The version's words on the label (an empty label shows its background only).
    size_t ink = 0;
    EXPECT_TRUE(WaitFor([&] { return (ink = Ink(Grab(at(L"labelVersion")), 3 * 40)) >= 20; }, 10000))
        << "版本 shows no version: " << ink << " pixels stand out on its label";
    Shot("settings-version");
    // The start tour recorded the version it was shown for.
    EXPECT_NE(app_.ReadDataFile(EDITION_PROGRAM_NAME ".json")
                  .find(std::string("\"VersionNum\" : \"") + LC_RELEASE_VERSION_TEXT + "\""),
              std::string::npos)
        << "the start tour did not record the program's version";

    Click(at(L"optSetFont"));
    page->SelectPage(L"systemMgrTab", 3);
    const Area combo = at(L"cmboFonts");
    Click(combo);
    XWindowState list;
    constexpr int kFaces = 8, kRow = 22;
    EXPECT_TRUE(WaitFor([&] {
      list = FindTopWindow(pid_, "ComboWnd");
      return list.mapped && list.height == kFaces * kRow + 2;
    })) << "the font list holds "
        << (list.height - 2) / kRow << " faces, not " << kFaces;
    Shot("settings-font-list");
    if (list.mapped) {
      // The second face of the table, "黑体".
      input_.Click(list.x + list.width / 2, list.y + 1 + kRow + kRow / 2);
      EXPECT_TRUE(Closed("ComboWnd")) << "the font list stayed open";
      EXPECT_TRUE(WaitFor([&] {
        return app_.ReadDataFile(EDITION_PROGRAM_NAME ".json").find("黑体") != std::string::npos;
      })) << "the face picked is not stored";
      Park();
      Shot("settings-font-chosen");
    }
    CloseSettings(settings, *page);
  }

  // "虚拟场景" (直播设置): "选择文件" opens the chooser in front of the window (a topmost one); a picture
  // picked there and "开始" put the picture where the camera's picture is green in the channel, and
  // "停止" brings the green back.
  void VirtualScene(SkinPlaces& skin) {
    SCOPED_TRACE("virtual scene");
    KeySamples channel;
    // The camera's picture, with its green quarter, in the channel (a region captured before took
    // the camera's place).
    if (!(channel.Read() && channel.green > 1000)) ClickControl(skin, L"openCamBtn");
    ASSERT_TRUE(WaitFor([&] { return channel.Read() && channel.green > 1000; }))
        << "the camera's green is not in the channel";
    XWindowState settings;
    const std::unique_ptr<SkinPlaces> page = OpenLiveSettings(&settings);
    if (!page) return;
    const POINT button = page->Centre(L"virtualSceneModeBtn");
    input_.Click(settings.x + button.x, settings.y + button.y);
    const XWindowState scene = Opened("CVirtualSceneWnd");
    ASSERT_TRUE(scene.mapped) << "虚拟场景 opened no window";
    Shot("virtual-scene");
    SkinPlaces window(L"VirtualSceneWnd.xml", SIZE{scene.width, scene.height});
    KeyWithPicture(scene, window, channel);
    Click(InWindow(scene, window, L"closeBtn"));
    EXPECT_TRUE(Closed("CVirtualSceneWnd")) << "× left the virtual scene window open";
  }

  // Samples of the channel's picture near the camera's green and near the virtual scene's picture.
  struct KeySamples {
    Frame frame;
    int green = 0, picked = 0;
    bool Read() {
      if (!frame.Read()) return false;
      green = picked = 0;
      for (size_t i = 0; i < frame.pixels.size(); i += 7) {
        green += ColourDistance(frame.pixels[i], 0x00FF00) < 3 * 50;
        picked += ColourDistance(frame.pixels[i], kScenePicture) < 3 * 30;
      }
      return true;
    }
  };

  // In the open virtual scene window: the picture chosen in the chooser, the key started, then
  // stopped.
  void KeyWithPicture(const XWindowState& scene, SkinPlaces& window, KeySamples& channel) {
    Click(InWindow(scene, window, L"openVirtualScenePathBtn"));
    const XWindowState chooser = Opened("CFileChooserWnd");
    ASSERT_TRUE(chooser.mapped) << "选择文件 opened no chooser";
    Park();
    Shot("virtual-scene-chooser");
    ExpectUncovered(chooser, "the chooser");
    // The picture waits in the home folder, where the chooser starts: its only picture.
    SkinPlaces files(L"FileChooserWnd.xml", SIZE{chooser.width, chooser.height});
    const Area list = InWindow(chooser, files, L"fileList");
    Click(Area{list.x, list.y, list.width, 24});
    Click(InWindow(chooser, files, L"okBtn"));
    ASSERT_TRUE(Closed("CFileChooserWnd")) << "确定 left the chooser open";
    // Pure green as the key: its green bar at the right end, then 开始.
    const Area greenBar = InWindow(scene, window, L"greenSilder");
    input_.Click(greenBar.x + greenBar.width - 1, greenBar.y + greenBar.height / 2);
    Click(InWindow(scene, window, L"startBtn"));
    EXPECT_TRUE(WaitFor([&] { return channel.Read() && channel.picked > 1000 && channel.green < channel.picked / 10; }))
        << "the picture does not take the green's place in the channel: " << channel.green << " green, "
        << channel.picked << " of the picture's colour";
    Park();
    Shot("virtual-scene-keyed");
    SavePicture(channel.frame.pixels, channel.frame.width, channel.frame.height,
                std::string("every-page/") + GetParam().name + "/channel-virtual-scene");
    Click(InWindow(scene, window, L"stopBtn"));
    EXPECT_TRUE(WaitFor([&] { return channel.Read() && channel.green > 1000 && channel.picked < channel.green / 10; }))
        << "停止 left the picture in the channel";
  }

  // The guidance rows as drawn: the screen rows through the middle of each source's name ("PK1"...),
  // read in the rows' first 80 pixels.
  static std::vector<int> GuidanceRows(const Area& rows) {
    const Area column{rows.x, rows.y, std::min(80, rows.width), rows.height};
    const std::vector<uint32_t> px = Grab(column);
    std::vector<int> middles;
    if (px.empty()) return middles;
    const uint32_t background = Commonest(px);
    int start = -1;
    for (int y = 0; y <= column.height; ++y) {
      bool inked = false;
      for (int x = 0; x < column.width && y < column.height && !inked; ++x)
        inked = ColourDistance(px[size_t(y) * column.width + x], background) > 3 * 40;
      if (inked && start < 0) start = y;
      if (!inked && start >= 0) {
        middles.push_back(column.y + (start + y - 1) / 2);
        start = -1;
      }
    }
    return middles;
  }

  // Guidance mode, switched on in the settings: the device page shows the guidance rows, and on
  // each row a person reads "编辑"; it opens the source's place.
  void Guidance(SkinPlaces& skin) {
    SCOPED_TRACE("guidance");
    if (!SetGuidanceMode(ShotName("guidance-on"))) return;
    skin.SelectPage(L"camMgrTab", 0);
    // Guidance mode shows the device page's first page.
    skin.SelectPage(L"devMgrTab", 0);
    ClickControl(skin, L"optDevMgr");
    skin.Hide(L"PartnerTab");
    skin.Show(L"GuidanceTab");
    skin.Show(L"GuidancePKTab");
    const Area rows = ClientArea(skin.Rect(L"titleLayoutGuidancePK"));
    std::vector<int> names;
    EXPECT_TRUE(WaitFor([&] { return (names = GuidanceRows(rows)).size() == 3; }))
        << "guidance mode shows " << names.size() << " rows, not 3";
    Shot("guidance-rows");
    // Each row: the source's option (80 wide), a gap of 25, the show check box (14), a gap of 50, the
    // edit button (41); the option sits 5 pixels lower than the button.
    const int wordsX = rows.x + 80 + 25 + 14 + 50 + 41 / 2;
    for (size_t i = 0; i < names.size(); ++i) {
      // The words in the button's middle, where "编辑" is drawn: they stand out from the button.
      const Area words{wordsX - 14, names[i] - 5 - 9, 28, 18};
      size_t ink = 0;
      EXPECT_TRUE(WaitFor([&] { return (ink = Ink(Grab(words), 3 * 24)) >= 20; }, 5000))
          << "编辑 of row PK" << i + 1 << " cannot be read: " << ink << " pixels stand out from " << std::hex
          << Commonest(Grab(words));
    }
    if (names.empty()) return;
    input_.Click(wordsX, names[0] - 5);
    const XWindowState edit = Opened("CGuidanceEditInfoWnd");
    EXPECT_TRUE(edit.mapped) << "编辑 opened no place of the source";
    if (edit.mapped) {
      Shot("guidance-edit");
      ExpectWhollyInView(edit, "the guidance source's place");
      ClickIn(edit, L"GuidanceEditInfoWnd.xml", L"cancleBtn");
      EXPECT_TRUE(Closed("CGuidanceEditInfoWnd")) << "关闭 left the place open";
    }
    SetGuidanceMode(ShotName("guidance-off"));
  }

  // "关闭": the main window goes.
  void Close(SkinPlaces& skin) {
    SCOPED_TRACE("close");
    ClickControl(skin, L"btnClose");
    EXPECT_TRUE(WaitFor([&] { return !FindMainWindow(pid_).mapped; })) << "关闭 left the main window open";
    Shot("closed");
  }

  LogWatch log_{app_.Folder() + "/log"};
  int shots_ = 0;
};

TEST_P(EveryPage, AsANewUserFindsThem) {
  Start();
  if (HasFatalFailure()) return;
  SkinPlaces skin(Portrait());
  ASSERT_TRUE(skin.ok());
  OpenCamera(skin);
  if (HasFatalFailure()) return;
  CameraTurn(skin);
  GameLiveFraming(skin);
  DisplayModes(skin);
  PanelToggle(skin);
  ScreenCapture(skin);
  DevicePages(skin);
  BeautyPages(skin);
  EffectPages(skin);
  SubtitlePage(skin);
  SubtitleColours(skin);
  Snapshot(skin);
  if (Portrait()) Phone(skin);
  LiveEffects(skin);
  GameLive(skin);
  SettingsPages(skin);
  PanelTabMarker(skin);
  VersionAndFontPages();
  VirtualScene(skin);
  Guidance(skin);
  Close(skin);
}

INSTANTIATE_TEST_SUITE_P(Orientations, EveryPage,
                         ::testing::Values(Orientation{"portrait", true}, Orientation{"landscape", false}),
                         [](const ::testing::TestParamInfo<Orientation>& info) {
                           return std::string(info.param.portrait ? "Portrait" : "Landscape");
                         });

}  // namespace
