// The main window laid out for the output orientation: its size, the preview, the left panel and the
// buttons, and what an orientation change ends (game live, the phone camera in landscape output).
#include <vector>

#include "devices/CBrameGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/COptionUI.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/MasterWndMessages.h"
#include "models/CameraJsonFile.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CDisplayManager.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "system/LayoutPoints.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

// Puts a floating control at rc, relative to its container, and keeps it there through later
// layouts.
void PlaceFloating(DuiLib::CControlUI* control, const RECT& rc) {
  if (!control) return;
  control->SetFixedXY(SIZE{rc.left, rc.top});
  control->SetFixedWidth(rc.right - rc.left);
  control->SetFixedHeight(rc.bottom - rc.top);
  control->SetPos(rc, true);
}

}  // namespace

void CMasterWnd::AddLayoutRoutes() {
  m_routes.AddMessage(UWM_STREAMS_ORIENTATION_CHANGED, this,
                      [this](WPARAM, LPARAM landscape) { OnOrientationChanged(landscape); });
  // Non-zero turns desktop composition off, 0 back on.
  m_routes.AddMessage(UWM_SET_AERO_MODE, this, [this](WPARAM off, LPARAM) {
    if (m_systemInfo) m_systemInfo->EnableAeroMode(off != 0);
  });
}

void CMasterWnd::OnOrientationChanged(LPARAM) {
  // Each step runs when the companion it needs exists; the special-effects panel's and the
  // phone-camera window's steps join with them.
  const CameraJsonValues camera = ReadCameraJson();
  if (m_devTab) {
    m_devTab->OnOutputSizeChanged(camera.width, camera.height, camera.fps);
    m_devTab->MatchCameraFormat(SlimValue());
  }
  if (m_systemWnd) m_systemWnd->ForwardToVirtualScene(camera.width, camera.height);
  if (IsGameLive() && m_streams) {
    SetVisible(m_showBtn, false);
    SetVisible(m_hideBtn, false);
    m_gameLive.LeaveForOrientation();
  }
  if (m_preview) m_preview->SetCanvasSize(camera.width, camera.height);
  LeaveGuidancePk();
  // The phone camera is offered in portrait output only.
  if (camera.width >= camera.height && m_streams) {
    m_streams->StopRtmpServer();
    if (CQRCodeWnd* phone = GetQRCodeWnd()) phone->ShowWindow(false);
  }
  if (m_specialEffects)
    m_specialEffects->OnOutputSizeChanged(camera.width, camera.height, camera.width >= camera.height);
  if (m_subtitleTab) m_subtitleTab->OnOutputSizeChanged(camera.width, camera.height);
  if (m_systemWnd) {
    m_systemWnd->InitRunningSettings();
    m_systemWnd->ShowRecordFolders();
  }
  ApplyOrientationLayout(camera.width, camera.height);
  if (m_devTab) m_devTab->SendMsgAssistantLayout();
  if (m_displayManager) m_displayManager->UpdateForOutput();
  ++m_orientationChanges;
}

void CMasterWnd::ApplyOrientationLayout(int width, int height) {
  if (!m_streams) return;
  const bool landscape = width > height;
  if (landscape)
    SetVisible(m_qrcodeBtn, false);
  else
    SetVisible(m_qrcodeBtn, m_streams->GetLayoutMode() != LAYOUT_CUSTOM);

  const int clientWidth = landscape ? kLandscapeClientWidth : kPortraitClientWidth;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  MoveWindow(m_hWnd, window.left, window.top, clientWidth, kClientHeight, TRUE);
  if (m_preview) {
    if (landscape)
      MoveWindow(m_preview->GetHWND(), 0, 80, 640, 480, FALSE);
    else
      MoveWindow(m_preview->GetHWND(), 100, 80, 328, 580, FALSE);
  }
  const int leftWidth = landscape ? 640 : 428;
  if (m_leftFuncUIVerticalLayout) m_leftFuncUIVerticalLayout->SetFixedWidth(leftWidth);
  if (m_leftFuncUITitle0VerticalLayout) m_leftFuncUITitle0VerticalLayout->SetFixedWidth(leftWidth);
  if (m_leftFuncUIBtnAreaHorizontalLayout) {
    m_leftFuncUIBtnAreaHorizontalLayout->SetFixedWidth(landscape ? 640 : 100);
    m_leftFuncUIBtnAreaHorizontalLayout->SetFixedHeight(landscape ? 100 : 580);
    m_leftFuncUIBtnAreaHorizontalLayout->SetBkColor(0xFFFFFFFF);
  }
  SetVisible(m_leftFuncUIVideoHorizontalLayout, landscape);
  const std::vector<POINT> points = GetLayoutPoints(landscape ? 0 : 1);
  const int captionLeft = landscape ? 580 : 368;
  PlaceFloating(m_btnSet, RECT{captionLeft, 10, captionLeft + 12, 22});
  PlaceFloating(m_btnMin, RECT{captionLeft + 20, 10, captionLeft + 32, 22});
  PlaceFloating(m_btnClose, RECT{captionLeft + 40, 10, captionLeft + 52, 22});
  // 收起 and 展开 share one place left of them, on the side that stays when the panel is hidden.
  for (DuiLib::CControlUI* toggle : {m_hideBtn, m_showBtn})
    PlaceFloating(toggle, RECT{captionLeft - 56, 6, captionLeft - 8, 26});
  ResizeClient(clientWidth, kClientHeight);
  SetVisible(m_showBtn, false);
  SetVisible(m_hideBtn, true);
  if (!landscape) {
    // Game live is a landscape-only mode.
    if (IsGameLayout()) {
      LeaveGameLive(false);
      if (CBrameGameWnd* game = GetGameWnd()) game->ShowWindow(false);
    }
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, false);
  }
  if (static_cast<int>(points.size()) < kLayoutPointCount) return;
  DuiLib::CControlUI* buttons[kLayoutPointCount] = {
      m_gameOpt, m_takePhotoBtn, m_openCamBtn, m_specialEffBtn, m_screenCaptureBtn, m_frameManagerBtn, m_qrcodeBtn};
  for (int i = 0; i < kLayoutPointCount; ++i) {
    DuiLib::CControlUI* b = buttons[i];
    if (!b) continue;
    PlaceFloating(b,
                  RECT{points[i].x, points[i].y, points[i].x + b->GetFixedWidth(), points[i].y + b->GetFixedHeight()});
  }
  m_PaintManager.NeedUpdate();
}
