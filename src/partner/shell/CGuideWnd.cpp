/*
 * Runs a tour as a chain of pictures composed into a layered window. The caller fills the step
 * list, then ShowGuide enters NextStep, which advances m_current, lets ApplyStep place the window
 * and load the picture, and calls Redraw. A click inside m_clickRect calls NextStep again until
 * the index passes the end of the list. While m_current is -1 nothing is drawn and clicks do
 * nothing.
 */
#include "shell/CGuideWnd.h"

#include <algorithm>
#include <cstring>

#include "core/ShellUtilities.h"
#include "gdiplus/CImage.h"
#include "kit/PopupKeys.h"
#include "protocol/WindowMessages.h"
#include "win32/desktop.h"
#include "win32/windows.h"

namespace {

// The picture's pixel as 0xAARRGGBB, not premultiplied; 24-bit pictures are opaque.
uint32_t PixelAt(CImage& image, int x, int y) {
  // The bytes lie in memory as blue, green, red and, at 32 bits, alpha.
  const auto* p = static_cast<const uint8_t*>(image.GetPixelAddress(x, y));
  if (image.GetBPP() == 32) return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  if (image.GetBPP() == 24) return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  // Other depths give a fully transparent pixel, which BlendOver skips.
  return 0;
}

// Source-over of a straight-alpha pixel onto a premultiplied one.
void BlendOver(uint32_t* dst, uint32_t src) {
  // Example: 0x80FF0000 over opaque black 0xFF000000 has a = 128 and inv = 127. Red becomes 255 *
  // 128 / 255 = 128, alpha 128 + 127 = 255, and the result is 0xFF800000.
  const uint32_t a = src >> 24;
  if (a == 0) return;
  const uint32_t inv = 255 - a;
  auto channel = [&](int shift) {
    const uint32_t s = ((src >> shift) & 0xFF) * a / 255;
    const uint32_t d = ((*dst >> shift) & 0xFF) * inv / 255;
    return std::min<uint32_t>(255, s + d) << shift;
  };
  const uint32_t alpha = std::min<uint32_t>(255, a + ((*dst >> 24) * inv / 255));
  *dst = (alpha << 24) | channel(16) | channel(8) | channel(0);
}

bool Drawable(CImage& image) { return !image.IsNull() && (image.GetBPP() == 32 || image.GetBPP() == 24); }

}  // namespace

CGuideWnd::CGuideWnd() : CSkinnedWindow(kKind) {
  std::wstring folder;
  GetModuleFolderText(folder);
  // The skin folder is spelt "Skin" everywhere in this program.
  m_backgroundPath = folder + L"Skin/img/guide_bk_pic.png";
}

CGuideWnd::~CGuideWnd() = default;

bool CGuideWnd::CreateOwned(HWND owner) { return Create(owner) != nullptr; }

void CGuideWnd::ClearSteps() {
  m_steps.clear();
  // One before the first step, since NextStep increments before it reads.
  m_current = -1;
}

void CGuideWnd::AddStep(const GuideStep& step) { m_steps.push_back(step); }

void CGuideWnd::ShowGuide(int showCommand) {
  ::ShowWindow(m_hWnd, showCommand);
  // NextStep calls back with 0 when the tour ends; skipping the advance for 0 is what stops the
  // two from calling each other endlessly.
  if (showCommand != 0) NextStep();
}

void CGuideWnd::NextStep() {
  ++m_current;
  if (m_current >= 0 && m_current < static_cast<int>(m_steps.size())) {
    const GuideStep& step = m_steps[m_current];
    ApplyStep(step);
    // A step without a window stays on the window the guide has (over the main window), rather
    // than being re-made owned by nothing.
    if (step.target && GetParent(m_hWnd) != step.target) {
      // The window is made anew to give it another owner. The index steps back by one because
      // ShowGuide advances it again: at step 2 it drops to 1 and returns to 2. On that second pass
      // the owner matches the target, so the window is not re-made again.
      DestroyWindow(m_hWnd);
      if (!CreateOwned(step.target)) return;
      SetWindowPos(m_hWnd, m_hOwner, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
      --m_current;
      ShowGuide(SW_SHOW);
    }
    Redraw();
    return;
  }
  ShowGuide(0);
  // The owner and the first step's picture path are read before ClearSteps empties the list.
  HWND owner = GetParent(m_hWnd);
  if (owner && !m_steps.empty() && m_steps.front().picturePath.find(L"start_app") != std::wstring::npos)
    PostMessageW(owner, UWM_SHOW_DEVICE_PAGE, 0, 0);
  ClearSteps();
}

void CGuideWnd::ApplyStep(const GuideStep& step) {
  m_picture = std::make_unique<CImage>();
  // A picture that fails to load leaves a null pointer, and Redraw then shows the background
  // alone.
  if (FAILED(m_picture->Load(step.picturePath.c_str()))) m_picture.reset();
  RECT area{};
  if (step.target) {
    RECT target{};
    GetWindowRect(step.target, &target);
    if (step.className == L"CLiveEffectWnd") {
      // Twice the target's width, growing to the right: a target from 100 to 400 is covered from
      // 100 to 700.
      area = RECT{target.left, target.top, target.left + 2 * (target.right - target.left), target.bottom};
    } else if (step.className == L"CSubtitleTemplateWnd" || step.target == m_hOwner) {
      area = target;
    } else {
      // The smallest rectangle that holds both windows: a target from 100 to 500 and an owner from
      // 300 to 1200 give 100 to 1200.
      RECT main{};
      GetWindowRect(m_hOwner, &main);
      area = RECT{std::min(target.left, main.left), std::min(target.top, main.top), std::max(target.right, main.right),
                  std::max(target.bottom, main.bottom)};
    }
  } else if (m_hOwner) {
    GetWindowRect(m_hOwner, &area);  // no window of the step's class: over the main window
  }
  MoveWindow(m_hWnd, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  // The file gives the click area relative to the picture, and mouse messages are in client
  // coordinates, so the picture's position is added: left 10 and right 110 with posX 50 become 60
  // and 160.
  m_clickRect = RECT{step.clickRect.left + step.posX, step.clickRect.top + step.posY, step.clickRect.right + step.posX,
                     step.clickRect.bottom + step.posY};
}

void CGuideWnd::Redraw() {
  // InitWindow also calls this on the first creation, when no step is current yet.
  if (m_current < 0 || m_current >= static_cast<int>(m_steps.size())) return;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC windowDc = GetDC(m_hWnd);
  HDC memory = CreateCompatibleDC(windowDc);
  BITMAPINFO info{};
  // A positive height makes the bitmap bottom-up, which is why the rows are turned over when they
  // are copied below.
  info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && memory) {
    HGDIOBJ previous = SelectObject(memory, dib);
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h, 0);  // premultiplied, top row first
    CImage background;
    if (SUCCEEDED(background.Load(m_backgroundPath.c_str())) && Drawable(background)) {
      const int bw = background.GetWidth(), bh = background.GetHeight();
      for (int y = 0; y < h; ++y) {
        // The background is stretched to the window by nearest pixel: with bw = 100 and w = 200,
        // column 50 takes source column 25.
        for (int x = 0; x < w; ++x) BlendOver(&picture[size_t(y) * w + x], PixelAt(background, x * bw / w, y * bh / h));
      }
    }
    const GuideStep& step = m_steps[m_current];
    if (m_picture && Drawable(*m_picture)) {
      for (int y = 0; y < m_picture->GetHeight(); ++y) {
        const int dy = step.posY + y;
        // The step's picture is drawn unscaled, and whatever falls outside the window is left out.
        if (dy < 0 || dy >= h) continue;
        for (int x = 0; x < m_picture->GetWidth(); ++x) {
          const int dx = step.posX + x;
          if (dx >= 0 && dx < w) BlendOver(&picture[size_t(dy) * w + dx], PixelAt(*m_picture, x, y));
        }
      }
    }
    auto* out = static_cast<uint32_t*>(bits);
    // With h = 3, row 0 of the composed picture goes to row 2 of the bitmap.
    for (int y = 0; y < h; ++y) std::memcpy(out + size_t(h - 1 - y) * w, picture.data() + size_t(y) * w, size_t(w) * 4);
    SIZE size{w, h};
    POINT origin{0, 0};
    // AC_SRC_ALPHA expects premultiplied colours, which BlendOver produces; the constant 255
    // leaves the per-pixel alpha as it is.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(m_hWnd, windowDc, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back first.
    SelectObject(memory, previous);
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  ReleaseDC(m_hWnd, windowDc);
}

void CGuideWnd::InitWindow() {
  // UpdateLayeredWindow fails on a window without this style, so it is set before the first
  // Redraw.
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  Redraw();
}

LRESULT CGuideWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_PAINT) {
    PAINTSTRUCT paint;
    // The empty paint marks the window as valid; otherwise WM_PAINT would keep coming. The picture
    // itself comes from UpdateLayeredWindow.
    BeginPaint(m_hWnd, &paint);
    EndPaint(m_hWnd, &paint);
    bHandled = TRUE;
  } else if (uMsg == WM_ERASEBKGND) {
    Redraw();
    bHandled = TRUE;
    return 1;
  } else if (IsSwallowedPopupKey(uMsg, wParam)) {
    bHandled = TRUE;
  }
  return 0;
}

bool CGuideWnd::InClickRect(LPARAM lParam) const {
  // The halves are signed, so 0xFFFF means -1 and not 65535. The right and bottom edges of the
  // area do not belong to it.
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  return x >= m_clickRect.left && x < m_clickRect.right && y >= m_clickRect.top && y < m_clickRect.bottom;
}

LRESULT CGuideWnd::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (m_current >= 0 && InClickRect(lParam)) SetCursor(LoadCursor(nullptr, IDC_HAND));
  return 0;
}

LRESULT CGuideWnd::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (m_current >= 0 && InClickRect(lParam)) {
    bHandled = TRUE;
    // NextStep may destroy and re-create this window, so nothing after it uses the window.
    NextStep();
  }
  return 0;
}
