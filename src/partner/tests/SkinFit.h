// Holds a laid-out window to what a person sees of it: every visible control that draws text or a
// picture lies inside the visible part of its window (the client area, cut by every container above
// it; what a scrolling container holds may lie above or below it, but the container itself must be
// seen whole), no visible text is wider or taller than its control (measured with the window's fonts
// by the real text renderer), and visible controls that draw do not overlap unless one of them
// carries layered="true" (drawn over the other on purpose), and every picture a control names, in
// any of its states and shown or not, can be read (as can every picture painted). Pages of tab
// layouts are shown one at a time, as a user switches to them, and scrolling containers are scrolled
// a view at a time to their end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/CControlUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CRenderEngine.h"
#include "duilib/CScrollBarUI.h"
#include "duilib/CTabLayoutUI.h"
#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace skinfit {

inline std::string Describe(DuiLib::CControlUI* c) {
  std::string name = WideToUtf8(c->GetName().GetData());
  if (name.empty()) name = WideToUtf8(c->GetClass()) + " \"" + WideToUtf8(c->GetText().GetData()) + "\"";
  const RECT& r = c->GetPos();
  std::ostringstream out;
  out << name << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return out.str();
}

inline RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

inline bool IsContainer(DuiLib::CControlUI* c) { return c->GetInterface(L"Container") != nullptr; }

// Text a user reads off the control: edits hold what the user typed, so they are not held to it.
inline bool DrawsText(DuiLib::CControlUI* c) {
  if (c->GetText().IsEmpty()) return false;
  return !c->GetInterface(L"Edit") && !c->GetInterface(L"RichEdit");
}

inline bool DrawsPicture(DuiLib::CControlUI* c) {
  if (!c->GetBkImage().IsEmpty() || !c->GetForeImage().IsEmpty()) return true;
  if (auto* b = static_cast<DuiLib::CButtonUI*>(c->GetInterface(L"Button")))
    if (!b->GetNormalImage().IsEmpty()) return true;
  if (auto* o = static_cast<DuiLib::COptionUI*>(c->GetInterface(L"Option")))
    if (!o->GetSelectedImage().IsEmpty()) return true;
  return false;
}

// A leaf that paints anything (text, picture or a colour of its own); containers are backgrounds.
inline bool Draws(DuiLib::CControlUI* c) {
  if (DrawsText(c) || DrawsPicture(c)) return true;
  return !IsContainer(c) && (c->GetBkColor() >> 24) != 0;
}

inline bool IsLayered(DuiLib::CControlUI* c) {
  LPCTSTR v = c->GetCustomAttribute(L"layered");
  return v && std::wstring(v) == L"true";
}

struct Drawn {
  DuiLib::CControlUI* control;
  RECT shown;
};

class Checker {
 public:
  // pictures: a folder to save each laid-out page in as a PNG picture, or empty.
  Checker(DuiLib::CPaintManagerUI* manager, RECT client, std::string where, std::string pictures = {})
      : manager_(manager), client_(client), where_(std::move(where)), pictures_(std::move(pictures)) {}

  // Lays the window out at its client size and checks it, then every page of every tab layout in
  // turn (nested ones too), each with the others as they were.
  void CheckAllPages() { Explore(); }

  const std::set<std::string>& Faults() const { return faults_; }

 private:
  void Layout() {
    const int w = client_.right - client_.left, h = client_.bottom - client_.top;
    pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    manager_->NeedUpdate();
    // Pictures a control paints in a way of its own are heard of here.
    DuiLib::CRenderEngine::PictureFailureHandler before = DuiLib::CRenderEngine::SetPictureFailureHandler(
        [this](const std::wstring& path) { unreadPainted_.insert(WideToUtf8(path)); });
    manager_->Render(pixels_.data(), w, h);
    DuiLib::CRenderEngine::SetPictureFailureHandler(before);
  }

  // The window as laid out, for a reviewer to look at.
  void SavePicture() {
    if (pictures_.empty()) return;
    const int w = client_.right - client_.left, h = client_.bottom - client_.top;
    CImage picture;
    if (!picture.Create(w, h, 32)) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *static_cast<uint32_t*>(picture.GetPixelAddress(x, y)) =
            pixels_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] | 0xFF000000u;
    std::string name = where_ + (page_.empty() ? "" : " " + page_);
    std::replace(name.begin(), name.end(), ' ', '_');
    Win32CreateDirectories(pictures_);
    picture.Save(Utf8ToWide(pictures_ + "/" + name + ".png").c_str());
  }

  void Explore() {
    Layout();
    SavePicture();
    CheckNow();
    ExploreScrolls();
    std::vector<DuiLib::CTabLayoutUI*> tabs;
    CollectVisibleTabs(manager_->GetRoot(), &tabs);
    for (DuiLib::CTabLayoutUI* tab : tabs) {
      const int original = tab->GetCurSel();
      for (int i = 0; i < tab->GetCount(); ++i) {
        if (i == original || !visited_.insert({tab, i}).second) continue;
        tab->SelectItem(i, false);
        page_ = WideToUtf8(tab->GetName().GetData()) + " page " + std::to_string(i);
        Explore();
      }
      visited_.insert({tab, original});
      if (tab->GetCurSel() != original) {
        tab->SelectItem(original, false);
        Layout();
      }
    }
  }

  // Each shown container that holds more than it shows, scrolled a view at a time to its end, as a
  // user scrolls it, then back to its top; once, on the first page that shows it.
  void ExploreScrolls() {
    std::vector<DuiLib::CContainerUI*> boxes;
    CollectScrolling(manager_->GetRoot(), &boxes);
    const std::string page = page_;
    for (DuiLib::CContainerUI* box : boxes) {
      if (!scrolled_.insert(box).second) continue;
      const int range = box->GetScrollRange().cy;
      const int view = std::max(box->GetHeight(), 1);
      for (int at = view; range > 0; at += view) {
        box->SetScrollPos(SIZE{0, std::min(at, range)});
        page_ = page + (page.empty() ? "" : ", ") + WideToUtf8(box->GetName().GetData()) + " scrolled by " +
                std::to_string(std::min(at, range));
        Layout();
        SavePicture();
        CheckNow();
        if (at >= range) break;
      }
      if (range > 0) {
        box->SetScrollPos(SIZE{0, 0});
        Layout();
      }
    }
    page_ = page;
  }

  static void CollectScrolling(DuiLib::CControlUI* c, std::vector<DuiLib::CContainerUI*>* out) {
    if (!c || !c->IsVisible()) return;
    auto* box = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container"));
    if (!box || c->GetInterface(L"Combo")) return;
    if (box->GetVerticalScrollBar()) out->push_back(box);
    for (int i = 0; i < box->GetCount(); ++i) CollectScrolling(box->GetItemAt(i), out);
  }

  static void CollectVisibleTabs(DuiLib::CControlUI* c, std::vector<DuiLib::CTabLayoutUI*>* out) {
    if (!c || !c->IsVisible()) return;
    if (auto* tab = static_cast<DuiLib::CTabLayoutUI*>(c->GetInterface(L"TabLayout"))) out->push_back(tab);
    if (auto* box = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container")))
      for (int i = 0; i < box->GetCount(); ++i) CollectVisibleTabs(box->GetItemAt(i), out);
  }

  void Fault(const std::string& what) { faults_.insert(where_ + (page_.empty() ? "" : ", " + page_) + ": " + what); }

  void CheckNow() {
    drawn_.clear();
    CheckPictures(manager_->GetRoot());
    for (const std::string& path : unreadPainted_)
      if (!unreadNamed_.count(path)) Fault("a picture painted cannot be read: " + path);
    unreadPainted_.clear();
    Walk(manager_->GetRoot(), client_, client_);
    for (size_t i = 0; i < drawn_.size(); ++i) {
      for (size_t j = i + 1; j < drawn_.size(); ++j) {
        const Drawn& a = drawn_[i];
        const Drawn& b = drawn_[j];
        if (IsLayered(a.control) || IsLayered(b.control)) continue;
        if (IsEmpty(Intersect(a.shown, b.shown))) continue;
        Fault(Describe(a.control) + " overlaps " + Describe(b.control));
      }
    }
  }

  // Every control of the tree, hidden ones too: what they name shows once they are shown.
  void CheckPictures(DuiLib::CControlUI* c) {
    if (!c) return;
    std::vector<DuiLib::CDuiString> images;
    c->GetImages(&images);
    for (const DuiLib::CDuiString& image : images) {
      // Once for each control: it is the same on every page shown.
      if (!checkedPictures_.insert({c, image}).second) continue;
      std::set<std::string> heard;
      DuiLib::CRenderEngine::PictureFailureHandler before = DuiLib::CRenderEngine::SetPictureFailureHandler(
          [&heard](const std::wstring& path) { heard.insert(WideToUtf8(path)); });
      const bool readable = DuiLib::CRenderEngine::CanReadImage(image.c_str());
      DuiLib::CRenderEngine::SetPictureFailureHandler(before);
      if (readable) continue;
      unreadNamed_.insert(heard.begin(), heard.end());
      Fault(Describe(c) + " names the picture \"" + WideToUtf8(image) + "\", which cannot be read");
    }
    auto* box = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container"));
    if (!box) return;
    CheckPictures(box->GetVerticalScrollBar());
    for (int i = 0; i < box->GetCount(); ++i) CheckPictures(box->GetItemAt(i));
  }

  // bound: where c must lie to be seen (a scrolling container's content may lie above or below it,
  // as it scrolls into view); clip: what of it is shown now, cut by every container above it.
  void Walk(DuiLib::CControlUI* c, RECT bound, RECT clip) {
    if (!c || !c->IsVisible()) return;
    const RECT& pos = c->GetPos();
    auto* box = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container"));
    // A combo's rows show in its drop-down window, not in this one.
    if (box && c->GetInterface(L"Combo")) box = nullptr;
    const bool scrolls = box && box->GetVerticalScrollBar();
    // A scrolling container cut by those above it hides the end of what it scrolls for good.
    if ((Draws(c) || scrolls) && !Contains(bound, pos)) {
      std::ostringstream out;
      out << Describe(c) << " runs out of the visible (" << bound.left << "," << bound.top << "," << bound.right << ","
          << bound.bottom << ")";
      Fault(out.str());
    }
    if (Draws(c)) {
      const RECT shown = Intersect(clip, pos);
      if (!IsEmpty(shown) && !IsContainer(c)) drawn_.push_back({c, shown});
    }
    if (DrawsText(c)) CheckText(c);
    if (!box) return;
    RECT innerBound = Intersect(bound, pos);
    if (scrolls) {
      innerBound.top = -(1 << 20);
      innerBound.bottom = 1 << 20;
    }
    const RECT innerClip = Intersect(clip, pos);
    for (int i = 0; i < box->GetCount(); ++i) Walk(box->GetItemAt(i), innerBound, innerClip);
  }

  void CheckText(DuiLib::CControlUI* c) {
    const SIZE text =
        DuiLib::CRenderEngine::GetTextSize(manager_, c->GetText().GetData(), c->GetFont(), c->IsShowHtml());
    const RECT pad = c->GetTextPadding();
    const int width = c->GetWidth() - pad.left - pad.right;
    const int height = c->GetHeight() - pad.top - pad.bottom;
    const bool wraps = (c->GetTextStyle() & DuiLib::DUI_DT_WORDBREAK) != 0;
    if ((!wraps && text.cx > width) || text.cy > height) {
      std::ostringstream out;
      out << Describe(c) << ": text " << text.cx << " x " << text.cy << " in " << width << " x " << height;
      Fault(out.str());
    }
  }

  DuiLib::CPaintManagerUI* manager_;
  RECT client_;
  std::string where_;
  std::string pictures_;
  std::string page_;
  std::vector<uint32_t> pixels_;
  std::set<std::pair<DuiLib::CTabLayoutUI*, int>> visited_;
  std::set<DuiLib::CContainerUI*> scrolled_;
  std::vector<Drawn> drawn_;
  std::set<std::string> faults_;
  std::set<std::string> unreadPainted_;  // paths of pictures that failed while the page was painted
  std::set<std::string> unreadNamed_;    // those a control's own pictures explain
  std::set<std::pair<DuiLib::CControlUI*, std::wstring>> checkedPictures_;
};

// The faults of a window laid out at width x height, every page shown in turn (each saved as a
// picture in the folder pictures, when one is given).
inline std::set<std::string> FindFaults(DuiLib::CPaintManagerUI* manager, int width, int height,
                                        const std::string& where, const std::string& pictures = {}) {
  Checker checker(manager, RECT{0, 0, width, height}, where, pictures);
  checker.CheckAllPages();
  return checker.Faults();
}

}  // namespace skinfit
