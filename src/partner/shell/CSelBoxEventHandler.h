// What a selection box reports, and the three reporters that turn the reports into messages to
// the main window: layout rectangles (the fixed and the temporary box) and overlay elements (the
// effect box). The messages carry addresses into the handler, which lives as long as the preview.
// UI thread only.
#pragma once

#include <cstdint>

#include "win32/windows.h"

class CSelBoxEventHandler {
 public:
  // The box's window rectangle (screen) after a move or resize.
  virtual void OnRectChanged(HWND box, const RECT* windowRect) { (void)box, (void)windowRect; }
  virtual void OnShow(bool visible) { (void)visible; }
  // A resize by a handle ended.
  virtual void OnEndTrack() {}
  virtual ~CSelBoxEventHandler() = default;
};

class CFixedSelBox : public CSelBoxEventHandler {
 public:
  explicit CFixedSelBox(HWND owner) : m_owner(owner) {}
  void OnRectChanged(HWND box, const RECT* windowRect) override;
  void OnShow(bool visible) override;
  void OnEndTrack() override;
  void SetElementId(unsigned id) { m_elementId = id; }
  unsigned GetElementId() const { return m_elementId; }

 private:
  uint32_t m_elementId = 0;
  HWND m_owner;
};

class CTempSelBox : public CSelBoxEventHandler {
 public:
  explicit CTempSelBox(HWND owner) : m_owner(owner) {}
  void OnRectChanged(HWND box, const RECT* windowRect) override;
  void OnEndTrack() override;
  void SetElementId(unsigned id) { m_elementId = id; }
  unsigned GetElementId() const { return m_elementId; }

 private:
  HWND m_owner;
  uint32_t m_elementId = 0;
};

class CEffectSelBox : public CSelBoxEventHandler {
 public:
  explicit CEffectSelBox(HWND owner) : m_owner(owner) {}
  void OnRectChanged(HWND box, const RECT* windowRect) override;
  void OnEndTrack() override;
  // Cut to 31 characters; null leaves the key as it is.
  void SetName(const wchar_t* key);
  void SetIndex(int kind) { m_kind = kind; }
  const wchar_t* GetName() const { return m_key; }
  int GetIndex() const { return m_kind; }

 private:
  wchar_t m_key[32] = {};
  HWND m_owner;
  int32_t m_kind = 0;
};
