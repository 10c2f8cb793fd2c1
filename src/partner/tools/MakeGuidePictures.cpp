// Draws the new-user guide: the dimming background (Skin/img/guide_bk_pic.png) and one picture per
// tour step in guide/img, then writes the tour file the program reads. Each step of the tour source
// names the control it explains ("Target", a control of the main window's skin), where its card goes
// ("PosX", "PosY", main-window client pixels) and its words ("Title", "Text"). The picture holds the
// card, with its words and a button where the click area is, and an arrow from the card to a ring
// around the control, which the tool finds by laying the main window's skin out with the toolkit in
// the tour's orientation. The written tour places each picture and its click area accordingly.
// Usage: MakeGuidePictures <program folder> <tour source>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "duilib/CControlUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "gdiplus/CImage.h"
#include "gdiplus/TextCanvas.h"
#include "system/LayoutPoints.h"
#include "win32/base.h"

namespace {

constexpr int kCardW = 300, kCardH = 160;
// The button that leads on, where the tour's click area lies on the card.
constexpr int kButtonX = 150, kButtonY = 110, kButtonW = 120, kButtonH = 36;
constexpr uint32_t kAccent = 0x0096FF;
const wchar_t kFace[] = L"WenQuanYi Zen Hei";

void Put(CImage& image, int x, int y, uint32_t argb) {
  auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
  p[0] = argb & 0xFF;
  p[1] = (argb >> 8) & 0xFF;
  p[2] = (argb >> 16) & 0xFF;
  p[3] = argb >> 24;
}

bool InRounded(double x, double y, double left, double top, double right, double bottom, double radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

double ToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// Where each control of the main window lies in the orientation, as the window lays itself out.
class MainWindowLayout {
 public:
  MainWindowLayout(const std::string& skinFolder, bool portrait) {
    DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(skinFolder).c_str());
    DuiLib::CDialogBuilder builder;
    root_ = builder.Create(L"MasterWnd.xml", nullptr, nullptr, &manager_);
    if (!root_) return;
    manager_.AttachDialog(root_);
    const int width = portrait ? 753 : 965;
    const int leftWidth = portrait ? 428 : 640;
    Fixed(L"leftFuncUIVerticalLayout", leftWidth, -1);
    Fixed(L"leftFuncUITitle0VerticalLayout", leftWidth, -1);
    Fixed(L"leftFuncUIBtnAreaHorizontalLayout", portrait ? 100 : 640, portrait ? 580 : 100);
    if (auto* video = manager_.FindControl(L"leftFuncUIVideoHorizontalLayout")) video->SetVisible(!portrait);
    const std::vector<POINT> points = GetLayoutPoints(portrait ? 1 : 0);
    const wchar_t* buttons[kLayoutPointCount] = {L"GameOpt",       L"takePhotoBtn",     L"openCamBtn",
                                                 L"specialEffBtn", L"screenCaptureBtn", L"frameManagerBtn",
                                                 L"qrcodeBtn"};
    for (size_t i = 0; i < points.size() && i < kLayoutPointCount; ++i) {
      DuiLib::CControlUI* b = manager_.FindControl(buttons[i]);
      if (!b) continue;
      const RECT& r = b->GetPos();
      const int w = b->GetFixedWidth() > 0 ? b->GetFixedWidth() : r.right - r.left;
      const int h = b->GetFixedHeight() > 0 ? b->GetFixedHeight() : r.bottom - r.top;
      b->SetFixedWidth(w);
      b->SetFixedHeight(h);
      b->SetFixedXY(SIZE{points[i].x, points[i].y});
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * 660);
    manager_.Render(pixels.data(), width, 660);
  }
  bool Find(const std::string& name, RECT* rect) {
    DuiLib::CControlUI* c = root_ ? manager_.FindControl(Utf8ToWide(name).c_str()) : nullptr;
    if (!c) return false;
    *rect = c->GetPos();
    return rect->right > rect->left && rect->bottom > rect->top;
  }

 private:
  void Fixed(const wchar_t* name, int width, int height) {
    DuiLib::CControlUI* c = manager_.FindControl(name);
    if (!c) return;
    if (width >= 0) c->SetFixedWidth(width);
    if (height >= 0) c->SetFixedHeight(height);
  }
  DuiLib::CPaintManagerUI manager_;
  DuiLib::CControlUI* root_ = nullptr;
};

struct Step {
  std::string img, title, text;
  int cardX = 0, cardY = 0;
  RECT target{0, 0, 0, 0};
  bool last = false;
};

// The step's picture; its top-left corner in client pixels comes back in *origin.
bool MakeStepPicture(const std::string& path, const Step& s, POINT* origin) {
  constexpr int kMargin = 6;
  const RECT card{s.cardX, s.cardY, s.cardX + kCardW, s.cardY + kCardH};
  const RECT all{std::min(card.left, s.target.left - kMargin), std::min(card.top, s.target.top - kMargin),
                 std::max(card.right, s.target.right + kMargin), std::max(card.bottom, s.target.bottom + kMargin)};
  const int w = all.right - all.left, h = all.bottom - all.top;
  *origin = POINT{all.left, all.top};
  // In picture pixels: the card, the target's ring and the arrow from the card's nearest edge point.
  const double cl = card.left - all.left, ct = card.top - all.top;
  const double tl = s.target.left - all.left - 3, tt = s.target.top - all.top - 3;
  const double tr = s.target.right - all.left + 3, tb = s.target.bottom - all.top + 3;
  const double tx = (tl + tr) / 2, ty = (tt + tb) / 2;
  const double ax = std::clamp(tx, cl + 16, cl + kCardW - 16), ay = std::clamp(ty, ct + 16, ct + kCardH - 16);
  // The arrow ends at the ring's edge, towards the card.
  const double dx = ax - tx, dy = ay - ty, len = std::max(1.0, std::hypot(ax - tx, ay - ty));
  const double reach = std::min((tr - tl) / 2 / std::max(1e-3, std::fabs(dx / len)),
                                (tb - tt) / 2 / std::max(1e-3, std::fabs(dy / len)));
  const double hx = tx + dx / len * reach, hy = ty + dy / len * reach;
  const double ux = -dx / len, uy = -dy / len;  // the arrow's direction, from card to target

  CImage picture;
  if (!picture.Create(w, h, 32)) return false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      uint32_t argb = 0;
      const bool inRing =
          px >= tl - 3 && px < tr + 3 && py >= tt - 3 && py < tb + 3 && !(px >= tl && px < tr && py >= tt && py < tb);
      const bool onShaft = ToSegment(px, py, ax, ay, hx - ux * 8, hy - uy * 8) <= 2.0;
      // The head: a triangle 16 long, 14 wide, its tip on the ring.
      const double along = (hx - px) * ux + (hy - py) * uy, across = std::fabs((px - hx) * uy - (py - hy) * ux);
      const bool onHead = along >= 0 && along <= 16 && across <= along * 7 / 16;
      if (inRing || onShaft || onHead) argb = 0xFFFFC400u;
      if (InRounded(px, py, cl, ct, cl + kCardW, ct + kCardH, 14)) argb = 0xF8FFFFFFu;
      if (InRounded(px, py, cl + kButtonX, ct + kButtonY, cl + kButtonX + kButtonW, ct + kButtonY + kButtonH, 8))
        argb = 0xFF000000u | kAccent;
      if (py >= ct + 40 && py < ct + 42 && px >= cl + 16 && px < cl + kCardW - 16) argb = 0xFF000000u | kAccent;
      Put(picture, x, y, argb);
    }
  }
  {
    CTextCanvas canvas(static_cast<uint8_t*>(picture.GetBits()), w, h, picture.GetPitch());
    const auto text = [&](const std::string& words, float x, float y, float width, float height, float size, bool bold,
                          uint32_t argb, int align) {
      TextFont font{kFace, size, bold};
      TextFormat format;
      format.alignment = align;
      format.lineAlignment = 1;
      const TextRectF box{static_cast<float>(cl) + x, static_cast<float>(ct) + y, width, height};
      TextGradient fill{box, argb, argb, 0.f};
      canvas.DrawString(Utf8ToWide(words), font, format, box, fill, nullptr);
    };
    text(s.title, 16, 10, kCardW - 32, 28, 18, true, 0xFF1E2427, 0);
    std::istringstream lines(s.text);
    std::string line;
    float y = 46;
    while (std::getline(lines, line) && y < kButtonY - 4) {
      text(line, 16, y, kCardW - 32, 20, 14, false, 0xFF3C4A50, 0);
      y += 20;
    }
    text(s.last ? "知道了" : "下一步", kButtonX, kButtonY, kButtonW, kButtonH, 15, true, 0xFFFFFFFF, 1);
    canvas.Flush();
  }
  return picture.Save(Utf8ToWide(path).c_str()) == S_OK;
}

bool IsPortraitTour(const std::string& event) {
  return event.size() > 4 && event.compare(event.size() - 4, 4, "_VER") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program folder> <tour source>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  Json::Value tours;
  {
    std::ifstream in(argv[2]);
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!in || !Json::parseFromStream(reader, in, &tours, &errors)) {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[2], errors.c_str());
      return 1;
    }
  }
  Win32CreateDirectories(root + "/guide/img");
  Win32CreateDirectories(root + "/Skin/img");
  CImage background;
  if (!background.Create(8, 8, 32)) return 1;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Put(background, x, y, 0x99000000u);  // black at 60 %
  if (background.Save(Utf8ToWide(root + "/Skin/img/guide_bk_pic.png").c_str()) != S_OK) return 1;

  MainWindowLayout landscape(root + "/Skin", false);
  MainWindowLayout portrait(root + "/Skin", true);
  const std::string folder = root + "/" + tours["Path"].asString();
  for (Json::Value& tour : tours["Guides"]) {
    Json::Value& steps = tour["Steps"];
    for (Json::ArrayIndex i = 0; i < steps.size(); ++i) {
      Json::Value& step = steps[i];
      Step s;
      s.img = step["Img"].asString();
      s.title = step["Title"].asString();
      s.text = step["Text"].asString();
      s.cardX = step["PosX"].asInt();
      s.cardY = step["PosY"].asInt();
      s.last = i + 1 == steps.size();
      const std::string target = step["Target"].asString();
      MainWindowLayout& layout = IsPortraitTour(tour["EventName"].asString()) ? portrait : landscape;
      if (!layout.Find(target, &s.target)) {
        std::fprintf(stderr, "%s: no control \"%s\" in the main window\n", s.img.c_str(), target.c_str());
        return 1;
      }
      POINT origin{};
      if (!MakeStepPicture(folder + s.img, s, &origin)) {
        std::fprintf(stderr, "cannot write %s\n", s.img.c_str());
        return 1;
      }
      step["PosX"] = static_cast<int>(origin.x);
      step["PosY"] = static_cast<int>(origin.y);
      step["ClickRectX"] = static_cast<int>(s.cardX - origin.x + kButtonX);
      step["ClickRectY"] = static_cast<int>(s.cardY - origin.y + kButtonY);
      step["ClickRectW"] = kButtonW;
      step["ClickRectH"] = kButtonH;
      for (const char* ours : {"Target", "Title", "Text"}) step.removeMember(ours);
    }
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  std::ofstream out(root + "/guide/guide.json");
  out << Json::writeString(writer, tours) << "\n";
  return out ? 0 : 1;
}
