/*
 * Turns an output size and a layout mode into rectangles, then marks the finished picture with
 * black strips or an inset outline. AddRect first settles the table row for the current size and
 * builds the mode's rectangles from that row. The order inside each list is a contract: pictures
 * come first and strips last, because the overlays find strips and inset by position alone. The
 * CPU and GPU overlays share one outline filter, made on first need and handed back by the
 * destructor.
 */
#include "core/layouts/CNormalArranger.h"

#include "core/base/CFrameBuffer.h"
#include "core/base/FrameUtils.h"
#include "core/layouts/IArrangerCollaborators.h"
#include "core/layouts/IArrangerRectFilter.h"
#include "partner_streams/ELayoutMode.h"

// clang-format off
const NormalLayoutConfig CNormalArranger::kConfigs[kConfigCount] = {
  // size          split           inset                 half            half70          half80
  { 640,  480,     0, 320, 480,    440,  330, 200, 150,    0,    0,   0,   0,    0,    0,   0,    0,    0},
  { 960,  720,     0, 480, 720,    660,  495, 300, 225,    0,    0,   0,   0,    0,    0,   0,    0,    0},
  {1280,  960,     0, 640, 960,    880,  660, 400, 300,    0,    0,   0,   0,    0,    0,   0,    0,    0},
  {1920, 1440,     0, 960, 1440,  1320,  990, 600, 450,    0,    0,   0,   0,    0,    0,   0,    0,    0},
  { 360,  640,    69, 180, 320,    248,  342, 112, 200,   69,  360, 320,  69,  360,  390,  69,  360,  510},
  { 540,  960,   104, 270, 480,    372,  399, 168, 300,  104,  540, 480, 104,  540,  584, 104,  540,  764},
  { 720, 1280,   139, 360, 640,    496,  684, 224, 400,  139,  720, 640, 139,  720,  778, 139,  720, 1018},
  {1080, 1920,   208, 540, 960,    774, 1026, 336, 600,  208, 1080, 960, 208, 1080, 1168, 208, 1080, 1528},
};
// clang-format on

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr int kWhite = 0xFFFFFF;

// A frame the CPU overlay may write: 24-bit, with a block that holds the whole picture.
bool IsWritableFrame(const CFrameBuffer* frame) {
  // The fill and the outline get only pixels, width and height, so a block smaller than stride
  // times height would let them write past its end.
  return frame && frame->pixels && frame->width > 0 && frame->height > 0 && frame->bitsPerPixel == 24 &&
         frame->capacity >= FrameStride(frame->width, 24) * frame->height;
}

}  // namespace

CNormalArranger::CNormalArranger(IArrangerCollaborators* collaborators) : m_collaborators(collaborators) {}

CNormalArranger::~CNormalArranger() {
  // Without collaborators there is no filter to hand back, since FrameFilter makes one only
  // through them.
  if (m_frameFilter && m_collaborators) m_collaborators->DestroyDrawRectangleFilter(m_frameFilter);
  m_frameFilter = nullptr;
}

// Both sides must match a row exactly. 800 x 600 matches none, so the caller's variables are
// rewritten to 640 x 480 and row 0 is chosen. The result tells only whether the row moved: a first
// call that lands on row 0 gives false, whether the size was listed or not.
bool CNormalArranger::ConfirmConfigIndex(int* width, int* height) {
  if (!width || !height) return false;
  int row = 0;
  bool known = false;
  for (int i = 0; i < kConfigCount; ++i) {
    if (kConfigs[i].width == *width && kConfigs[i].height == *height) {
      row = i;
      known = true;
      break;
    }
  }
  if (!known) {
    *width = kConfigs[0].width;
    *height = kConfigs[0].height;
  }
  const bool changed = row != m_configIndex;
  m_configIndex = row;
  return changed;
}

void CNormalArranger::AddRect(RectMap* rectMap, int mode) {
  // m_size is passed by address, so W and H below agree with the chosen row even for an unlisted
  // size. A true result is only logged; the layout goes on.
  if (ConfirmConfigIndex(&m_size.width, &m_size.height)) {
    OutputDebugStringA("CNormalArranger AddRect ConfirmConfigIndex error\n");
  }
  if (!rectMap || mode < LAYOUT_FULL || mode > LAYOUT_SCREEN_PIP) return;
  // A mode already in the map keeps its rectangles even when the size has changed since, so its
  // entry must be removed before a new layout can take effect.
  if (rectMap->count(mode)) return;

  const NormalLayoutConfig& r = kConfigs[m_configIndex];
  const LONG W = m_size.width;
  const LONG H = m_size.height;
  std::vector<RECT> rects;
  switch (mode) {
    case LAYOUT_FULL:
      rects.push_back({0, 0, W, H});
      break;
    case LAYOUT_HALF:
    case LAYOUT_HALF70:
    case LAYOUT_HALF80: {
      LONG t = r.halfTop, w = r.halfWidth, h = r.halfHeight;
      // At 720 x 1280 the 70 % row gives t 139 and h 778: the band runs from 139 to 917, the
      // strips from 0 to 139 and from 917 to 1280.
      if (mode == LAYOUT_HALF70) t = r.half70Top, w = r.half70Width, h = r.half70Height;
      if (mode == LAYOUT_HALF80) t = r.half80Top, w = r.half80Width, h = r.half80Height;
      rects.push_back({0, t, w, t + h});
      rects.push_back({0, 0, W, t});
      rects.push_back({0, t + h, W, H});
      break;
    }
    case LAYOUT_SPLIT: {
      // At 1080 x 1920 the halves meet at x 540 between y 208 and 1168. In the landscape rows t is
      // 0 and h equals H, so both strips come out empty and DrawOverlay skips them.
      const LONG t = r.splitTop, w = r.splitWidth, h = r.splitHeight;
      rects.push_back({0, t, w, t + h});
      rects.push_back({W - w, t, W, t + h});
      rects.push_back({0, 0, W, t});
      rects.push_back({0, t + h, W, H});
      break;
    }
    default: {  // picture in picture, of the camera or of the screen
      const LONG x = r.insetLeft, y = r.insetTop, w = r.insetWidth, h = r.insetHeight;
      rects.push_back({0, 0, W, H});
      rects.push_back({x, y, x + w, y + h});
      break;
    }
  }
  rectMap->emplace(mode, std::move(rects));
}

void CNormalArranger::DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int, int mode) {
  if (!rects || !IsWritableFrame(frame)) return;
  if (mode >= LAYOUT_HALF && mode <= LAYOUT_SPLIT) {
    // The trailing two rectangles are the strips around the band: black.
    const size_t n = rects->size();
    // Counts back from the end, so it serves the three rectangles of a half mode and the four of
    // split alike; k <= n keeps the index from wrapping on a short list.
    for (size_t k = 1; k <= 2 && k <= n; ++k) {
      const RECT& strip = (*rects)[n - k];
      if (strip.right - strip.left > 0 && strip.bottom - strip.top > 0) {
        FillFrameRect(frame->pixels, frame->width, frame->height, &strip, kBlack);
      }
    }
  } else if (mode == LAYOUT_PIP && rects->size() >= 2) {
    // The outline tool expects its rectangle inside the picture.
    RECT inset = (*rects)[1];
    // Clips a local copy, so the shared layout list stays as AddRect built it.
    if (!ClipRectToCanvas(&inset, frame->width, frame->height)) return;
    IArrangerRectFilter* filter = FrameFilter();
    if (!filter) return;
    filter->SetColor(kWhite);
    filter->DrawToBuffer(frame->pixels, &inset, frame->width, frame->height);
  }
}

void CNormalArranger::DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode, IPBO*) {
  if (!rects || mode != LAYOUT_PIP || rects->size() < 2) return;
  IArrangerRectFilter* filter = FrameFilter();
  if (!filter) return;
  filter->SetRect(&(*rects)[1], width, height);
  filter->Draw();
}

void CNormalArranger::ReleaseResources() {
  if (m_frameFilter) m_frameFilter->Uninit();
}

IArrangerRectFilter* CNormalArranger::FrameFilter() {
  // A failed creation leaves the pointer null, so the next overlay tries again.
  if (!m_frameFilter && m_collaborators) {
    m_frameFilter = m_collaborators->CreateDrawRectFilter();
    if (m_frameFilter) m_frameFilter->Init();
  }
  return m_frameFilter;
}
