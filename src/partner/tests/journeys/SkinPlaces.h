// Where a person finds a control of the running program: the main window's skin laid out as the
// program lays it out (its pages built from their own skin files at their own sizes, the portrait
// orientation's widths and button places), read in client pixels of the main window. The journeys
// aim the real pointer at these places, so a skin change moves the pointer with it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "duilib/CContainerUI.h"
#include "duilib/CControlUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CRenderEngine.h"
#include "duilib/CTabLayoutUI.h"
#include "system/LayoutPoints.h"
#include "win32/base.h"

namespace journeys {

// A page of a panel: the skin its class builds at the size it gives the skin's root.
struct PageSkin {
  const wchar_t* skin;
  int width, height;
};

class SkinPlaces : public DuiLib::IDialogBuilderCallback {
 public:
  // The main window at the orientation's size.
  explicit SkinPlaces(bool portrait) : SkinPlaces(L"MasterWnd.xml", SIZE{portrait ? 753 : 965, 660}) {
    if (root_ && portrait) Portrait();
    Layout();
  }
  // Another window at its size.
  SkinPlaces(const wchar_t* skin, SIZE size) : width_(size.cx), height_(size.cy) {
    DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(Win32ExecutableDir() + "/Skin").c_str());
    DuiLib::CDialogBuilder builder;
    root_ = builder.Create(skin, nullptr, this, &manager_);
    if (!root_) return;
    manager_.AttachDialog(root_);
    Layout();
  }

  bool ok() const { return root_ != nullptr; }

  // Shows page index of the tab layout named tab, as the user's choice of its option does.
  void SelectPage(const wchar_t* tab, int index) {
    if (auto* t = static_cast<DuiLib::CTabLayoutUI*>(Find(tab)->GetInterface(L"TabLayout")))
      t->SelectItem(index, false);
    Layout();
  }

  // Hides or shows a control as the program does at run time, and lays the rest out again.
  void Hide(const wchar_t* name) { Show(name, false); }
  void Show(const wchar_t* name, bool visible = true) {
    if (DuiLib::CControlUI* c = Find(name)) c->SetVisible(visible);
    Layout();
  }

  // The control's rectangle in the main window's client pixels (empty when it is not in the skin).
  RECT Rect(const wchar_t* name) {
    DuiLib::CControlUI* c = Find(name);
    return c ? c->GetPos() : RECT{};
  }
  // The same for a name that more than one page uses: the one inside the control named within.
  RECT RectIn(const wchar_t* within, const wchar_t* name) {
    DuiLib::CControlUI* c = manager_.FindSubControlByName(Find(within), name);
    return c ? c->GetPos() : RECT{};
  }
  POINT Centre(const wchar_t* name) {
    const RECT r = Rect(name);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // How wide the text renderer draws a text in the skin's default font.
  int TextWidth(const wchar_t* text) { return DuiLib::CRenderEngine::GetTextSize(&manager_, text, -1).cx; }

  DuiLib::CControlUI* Find(const wchar_t* name) { return manager_.FindControl(name); }

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override {
    static const std::map<std::wstring, PageSkin> pages = {
        {L"tabBeautify", {L"Beautify.xml", 440, 490}},
        {L"tabWhiteSlim", {L"WhiteSlim.xml", 440, 550}},
        {L"tabSubtitle", {L"CamSubtitle.xml", 440, 500}},
        {L"tabLivingSettings", {L"LivingSettingWnd.xml", 430, 250}},
        {L"tabSetFont", {L"FontSettingWnd.xml", 430, 250}},
        {L"tabVersionInfos", {L"VersionInfoWnd.xml", 430, 250}},
        {L"tabDevMgr", {L"DevManager.xml", 440, 490}},
        {L"tabDevSet", {L"DevSet.xml", 325, 500}},
        {L"tabDevVideo", {L"PlayVideoMgr.xml", 325, 500}},
        {L"tabDevPic", {L"PlayPicMgr.xml", 325, 500}},
        {L"tabPictureQuality", {L"ColorAdjustmentWnd.xml", 440, 550}},
        {L"tabMakeup", {L"Makeup.xml", 440, 550}},
        {L"tabSpecialEffects", {L"SpecialEffectsWnd.xml", 440, 490}},
        {L"tabVirtualDress", {L"VirtualDress.xml", 440, 380}},
    };
    auto* page = new DuiLib::CContainerUI;
    const auto it = pages.find(pstrClass);
    if (it == pages.end()) return page;
    DuiLib::CDialogBuilder builder;
    if (DuiLib::CControlUI* inner = builder.Create(it->second.skin, nullptr, this, &manager_)) {
      inner->SetFixedWidth(it->second.width);
      inner->SetFixedHeight(it->second.height);
      page->Add(inner);
    }
    return page;
  }

 private:
  // What the main window does for a portrait output: narrower left side, the function buttons in a
  // column beside the preview at the program's own layout points.
  void Portrait() {
    for (const wchar_t* name : {L"leftFuncUIVerticalLayout", L"leftFuncUITitle0VerticalLayout"})
      Find(name)->SetFixedWidth(428);
    DuiLib::CControlUI* area = Find(L"leftFuncUIBtnAreaHorizontalLayout");
    area->SetFixedWidth(100);
    area->SetFixedHeight(580);
    Find(L"leftFuncUIVideoHorizontalLayout")->SetVisible(false);
    Find(L"qrcodeBtn")->SetVisible(true);
    const wchar_t* caption[] = {L"btnSet", L"btnMin", L"btnClose"};
    for (int i = 0; i < 3; ++i) Find(caption[i])->SetFixedXY(SIZE{368 + 20 * i, 10});
    for (const wchar_t* name : {L"hideBtn", L"showBtn"}) Find(name)->SetFixedXY(SIZE{368 - 56, 6});
    const wchar_t* buttons[] = {L"GameOpt",          L"takePhotoBtn",    L"openCamBtn", L"specialEffBtn",
                                L"screenCaptureBtn", L"frameManagerBtn", L"qrcodeBtn"};
    const std::vector<POINT> points = GetLayoutPoints(1);
    for (size_t i = 0; i < points.size() && i < 7; ++i) {
      DuiLib::CControlUI* b = Find(buttons[i]);
      const RECT r = b->GetPos();
      const SIZE size{b->GetFixedWidth() ? b->GetFixedWidth() : r.right - r.left,
                      b->GetFixedHeight() ? b->GetFixedHeight() : r.bottom - r.top};
      b->SetFixedXY(SIZE{points[i].x, points[i].y});
      b->SetFixedWidth(size.cx);
      b->SetFixedHeight(size.cy);
    }
  }

  void Layout() {
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    manager_.SetInitSize(width_, height_);  // without a window, the client size
    manager_.NeedUpdate();
    manager_.Render(pixels_.data(), width_, height_);
  }

  int width_ = 965, height_ = 660;
  DuiLib::CPaintManagerUI manager_;
  DuiLib::CControlUI* root_ = nullptr;
  std::vector<uint32_t> pixels_;
};

}  // namespace journeys
