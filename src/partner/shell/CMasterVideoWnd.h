// The preview: a child window of the main window into which the engine draws its last composed
// frame (ISorvelStreams::RenderPreview, driven by the main window's render timer). Over the picture
// three selection boxes let the user pick, move and resize the guidance rectangles of the layout
// (the temporary box follows the pointer, the fixed box stays on the element clicked) and drag the
// animated overlays (the effect box). It reports to the main window only by posting messages.
//
// Coordinates: preview pixels (this window's client area), canvas pixels (the output picture),
// layout space (the overlays: 540 units wide for portrait or square output, 640 for landscape) and
// screen pixels (the boxes are pop-ups). Every conversion scales both axes by the ratio of the two
// widths. Threads: the UI thread only.
#pragma once

#include <memory>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "models/EffectItem.h"
#include "shell/CSelBoxEventHandler.h"
#include "shell/CSelectionalBox.h"

class CMessageRoutes;
class ISorvelStreams;

class CMasterVideoWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"MatserVideoWnd.xml", L"CMasterVideoWnd",
                                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0};
  // The overlay kinds the preview moves, in hit-test order (widget, subtitle, multi-line subtitle).
  static constexpr int kMovableElementKinds[] = {kCategoryWidgets, kCategorySubtitle, kCategoryMultiLineSubtitle};
  static constexpr size_t kKeyCapacity = 260;

  explicit CMasterVideoWnd(HWND owner);
  ~CMasterVideoWnd() override;

  // Not owned; the main window calls it right after creating the engine.
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  // The main window's messages this preview handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);
  ISorvelStreams* GetStreams() const { return m_streams; }
  void SetCanvasSize(int width, int height);
  SIZE GetCanvasSize() const { return m_canvas; }

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  void OnOutputSizeChanged(int width, int height);
  void HideSelectionBoxes();
  void SelectElement(unsigned elementId);
  void FollowElement(unsigned elementId);
  void MoveElementToBox(HWND box, unsigned elementId);
  void MoveEffectElement(const wchar_t* key, const POINT* screenPoint);
  void HideEffectBox();
  void RaiseSelectionBox();
  bool IsCursorInside() const;

  // The boxes (null before the window exists) and their handlers, for the main window and tests.
  CSelectionalBox* GetTempBox() const { return m_tempBox.get(); }
  CSelectionalBox* GetFixedBox() const { return m_fixedBox.get(); }
  CSelectionalBox* GetEffectBox() const { return m_effectBox.get(); }
  const CFixedSelBox& GetFixedHandler() const { return m_fixedHandler; }
  const CEffectSelBox& GetEffectHandler() const { return m_effectHandler; }

  // Conversions between the preview's pixels, the canvas and the layout space.
  RECT PreviewToCanvasRect(const RECT& r) const;
  POINT PreviewToCanvasPoint(POINT p) const;
  RECT CanvasToPreviewRect(const RECT& r) const;
  POINT PreviewToLayoutPoint(POINT p) const;
  RECT LayoutToPreviewRect(const RECT& r) const;

  // The guidance rectangle under a canvas point (0 for none).
  unsigned ElementAt(POINT canvasPoint) const;
  // The overlay under a preview point: its kind, key and rectangle in preview pixels.
  bool HitTestEffectElement(POINT previewPoint, int* kind, wchar_t key[kKeyCapacity], RECT* previewRect) const;

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  int LayoutMode() const;
  int PreviewWidth() const;
  int LayoutWidth() const;
  RECT PreviewToScreen(RECT r) const;
  void ShowHoverBox(unsigned elementId);
  void SetModeForType(CSelectionalBox* box, unsigned elementId);
  void LayoutFixedElement(const RECT* reference, int kind);
  void StartDrag(CSelectionalBox* box, POINT screenPoint);
  void HandlePointerMove();

  ISorvelStreams* m_streams = nullptr;
  CFixedSelBox m_fixedHandler;
  CTempSelBox m_tempHandler;
  CEffectSelBox m_effectHandler;
  std::unique_ptr<CSelectionalBox> m_fixedBox;
  std::unique_ptr<CSelectionalBox> m_tempBox;
  std::unique_ptr<CSelectionalBox> m_effectBox;
  SIZE m_canvas{540, 960};
  wchar_t m_movedName[256] = {};
};
