// The small window in which the streamer types a guidance source's place: X, Y, width and height in
// output pixels. "更新" moves the source's filled rectangle in the engine and asks the owner to send
// every guidance source to the assistant; "关闭" (or Escape) hides it and gives the owner back its
// input. The device tab makes one at start, hidden, and opens it for a shown source.
//
// Threads: the UI thread only.
#pragma once

#include "duilib/CEditUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "win32/base.h"

class ISorvelStreams;

class CGuidanceEditInfoWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"GuidanceEditInfoWnd.xml", L"CGuidanceEditInfoWnd", skinned_style::kDialog,
                                           0};
  CGuidanceEditInfoWnd() : CSkinnedWindow(kKind) {}
  ~CGuidanceEditInfoWnd() override;

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetElementId(unsigned elementId) { m_elementId = elementId; }
  unsigned GetElementId() const { return m_elementId; }
  // Stores the four values and shows each in its edit.
  void SetValues(int x, int y, int w, int h);
  // {X, Y, X + W, Y + H} of the accepted values.
  RECT GetEditRect() const;

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // A guidance source's place lies inside the output: right and bottom strictly within, like left
  // and top.
  static bool LiesInsideOutput(const RECT& r, const SIZE& output) {
    return r.left >= 0 && r.left < output.cx && r.top >= 0 && r.top < output.cy && r.right >= 0 &&
           r.right < output.cx && r.bottom >= 0 && r.bottom < output.cy;
  }

  static constexpr const wchar_t* kPromptText = L"请输入数字,最多可输入10字";

 private:
  void OnTextChanged(DuiLib::CControlUI* sender);
  void ShowPrompts();
  void Close();

  ISorvelStreams* m_streams = nullptr;
  DuiLib::CControlUI* m_okBtn = nullptr;
  DuiLib::CControlUI* m_closeBtn = nullptr;
  DuiLib::CEditUI* m_xEdit = nullptr;
  DuiLib::CEditUI* m_yEdit = nullptr;
  DuiLib::CEditUI* m_wEdit = nullptr;
  DuiLib::CEditUI* m_hEdit = nullptr;
  int m_x = 0;
  int m_y = 0;
  int m_w = 0;
  int m_h = 0;
  unsigned m_elementId = 0;
};
