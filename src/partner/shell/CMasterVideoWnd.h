// The preview: a child window of the main window into which the engine draws its last composed
// frame (ISorvelStreams::RenderPreview, driven by the main window's render timer). The selection
// boxes and mouse work over it come later; for now it only holds the engine and the canvas size.
// Threads: the UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"

class ISorvelStreams;

class CMasterVideoWnd : public DuiLib::WindowImplBase {
 public:
  explicit CMasterVideoWnd(HWND owner) : m_owner(owner) {}
  ~CMasterVideoWnd() override = default;

  // Not owned; the main window calls it right after creating the engine.
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  ISorvelStreams* GetStreams() const { return m_streams; }
  void SetCanvasSize(int width, int height);
  SIZE GetCanvasSize() const { return m_canvas; }
  HWND GetOwner() const { return m_owner; }

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CMasterVideoWnd"; }
  DuiLib::CDuiString GetSkinFolder() override { return L"Skin"; }
  DuiLib::CDuiString GetSkinFile() override { return L"MatserVideoWnd.xml"; }

 private:
  HWND m_owner;
  ISorvelStreams* m_streams = nullptr;
  SIZE m_canvas{540, 960};
};
