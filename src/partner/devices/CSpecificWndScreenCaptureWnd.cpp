/*
 * Shows the windows of other programs as list rows and remembers the chosen one by its handle.
 * Each row carries that handle in its name, while tags link the row with its round option, so
 * Notify can start from either control, find the other and update m_selected. Fill rebuilds both
 * the records and the rows; a choice is reported through OnChosen.
 */
#include "devices/CSpecificWndScreenCaptureWnd.h"

#include <cstdlib>
#include <string>

#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/CListContainerElementUI.h"
#include "duilib/COptionUI.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// A row's name is its window id in decimal; X window ids need the unsigned long range.
std::wstring RowName(HWND window) { return std::to_wstring(reinterpret_cast<uintptr_t>(window)); }
HWND WindowOfRow(const CControlUI* row) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoul(row->GetName().GetData(), nullptr, 10)));
}

}  // namespace

void CSpecificWndScreenCaptureWnd::InitWindow() {
  m_list = Control<CListUI>(L"selWndList");
  Fill();
}

CControlUI* CSpecificWndScreenCaptureWnd::BuildRow(const WindowRecord& window) {
  auto* row = new CListContainerElementUI;
  row->ApplyAttributeList(L"enabled=\"true\" width=\"460\" height=\"25\" align=\"left\" ");
  row->SetName(RowName(window.hwnd).c_str());
  // Notify tells the controls apart by this user data: the row and the option by their exact
  // texts, the labels by having one at all. The layout and the spacer have none.
  row->SetUserData(L"CListContainerElementUI");
  auto* layout = new CHorizontalLayoutUI;
  layout->ApplyAttributeList(L"enabled=\"true\" width=\"460\" height=\"25\" align=\"left\" ");
  auto* option = new COptionUI;
  option->ApplyAttributeList(
      L"padding=\"5,5,0,0\" height=\"14\" width=\"14\" group=\"programWnd\" "
      L"normalimage=\"img/system_unclick.png\" selectedimage=\"img/system_click.png\" ");
  option->SetUserData(L"Option");
  auto* spacer = new CLabelUI;
  spacer->ApplyAttributeList(L"height=\"25\" width=\"25\" ");
  auto* program = new CLabelUI;
  program->ApplyAttributeList(L"height=\"25\" width=\"120\" align=\"left\" textcolor=\"#FF777777\" ");
  program->SetText(window.exeName);
  program->SetUserData(L"label");
  auto* title = new CLabelUI;
  title->ApplyAttributeList(L"height=\"25\" width=\"280\" align=\"left\" textcolor=\"#FF777777\" ");
  title->SetText(window.title);
  title->SetUserData(L"label");
  layout->Add(option);
  layout->Add(spacer);
  layout->Add(program);
  layout->Add(title);
  row->Add(layout);
  // The row and its option find each other through their tags.
  row->SetTag(reinterpret_cast<UINT_PTR>(option));
  // A tag is a plain integer, so the pointer has to be cast back to exactly the type stored here:
  // COptionUI from the row, CListContainerElementUI from the option. The pointers hold only as
  // long as row and option live together.
  option->SetTag(reinterpret_cast<UINT_PTR>(row));
  return row;
}

void CSpecificWndScreenCaptureWnd::Fill() {
  if (!m_list || !m_windows) return;
  m_windows->Refresh(CWindowCapture::kAllWindows);
  m_list->RemoveAll();
  for (int i = 0; i < m_windows->GetCount(); ++i) {
    WindowRecord w{};
    m_windows->GetAt(i, &w);
    CControlUI* row = BuildRow(w);
    m_list->Add(row);
    // The first record becomes the choice right away, with row and option marked to match, so
    // confirming without a click reports the first window listed.
    if (i == 0) {
      m_selected = w.hwnd;
      static_cast<CListContainerElementUI*>(row)->Select(true, true);
      reinterpret_cast<COptionUI*>(row->GetTag())->Selected(true, true);
    }
  }
}

void CSpecificWndScreenCaptureWnd::OnChosen() {
  PostChoice(UWM_WINDOW_CAPTURE_CHOSEN, reinterpret_cast<WPARAM>(m_selected));
}

void CSpecificWndScreenCaptureWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender) {
    const CDuiString data = sender->GetUserData();
    // A click on the row marks its option too, keeping the highlight and the round button on the
    // same window.
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK && data == L"CListContainerElementUI") {
      m_selected = WindowOfRow(sender);
      if (auto* option = reinterpret_cast<COptionUI*>(sender->GetTag())) option->Selected(true, true);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && data == L"Option") {
      if (auto* row = reinterpret_cast<CListContainerElementUI*>(sender->GetTag())) {
        m_selected = WindowOfRow(row);
        row->Select(true, true);
      }
    } else if (msg.sType == DUI_MSGTYPE_DBCLICK && !data.IsEmpty()) {
      // A double click confirms the current m_selected; it does not read the handle from the
      // sender. The message ends here and is not passed to the base class.
      OnChosen();
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void CSpecificWndScreenCaptureWnd::OnClick(TNotifyUI& msg) {
  // Only the refresh button is handled here; other clicks keep the base class's behaviour.
  if (msg.pSender && msg.pSender->GetName() == L"btnRefresh")
    Fill();
  else
    CCapturePickerWnd::OnClick(msg);
}
