// The virtual scene tool window: a background picture (PNG) or Flash scene replaces one colour of
// the camera picture (chroma key). The user picks the file, sets the key colour, threshold and
// smoothing with five sliders (0 to 100, sent as hundredths), starts and stops the key, and can let
// the key colour follow the picture ("bigGreenBtn"). The window only drives the engine; it reads the
// "virtualScene" settings and never writes them.
//
// Threads: the UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class ISorvelStreams;
namespace DuiLib {
class CLabelUI;
class CSliderUI;
}  // namespace DuiLib

class CVirtualSceneWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"VirtualSceneWnd.xml", L"CVirtualSceneWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  CVirtualSceneWnd() : CSkinnedWindow(kKind) {}
  // Stops the key and the scene on the engine.
  ~CVirtualSceneWnd() override;

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  // An orientation change (the integer quotient of width and height changes) stops the key.
  void OnOutputSizeChanged(int width, int height);

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

  const std::wstring& GetScenePath() const { return m_path; }
  // Whether colour matching is on; shared by every instance of the process.
  static bool IsColorMatchOn() { return s_colorMatch; }

 private:
  void LoadSettings();
  void UpdateLabels();
  void ApplyChromaKey();
  void OpenFile();
  void Start();
  void Stop();
  void StopEngine();
  void Enable(DuiLib::CControlUI* control, bool enabled);
  bool IsSlider(DuiLib::CControlUI* control) const;

  static bool s_colorMatch;

  ISorvelStreams* m_streams = nullptr;
  DuiLib::CControlUI* m_closeBtn = nullptr;
  DuiLib::CControlUI* m_startBtn = nullptr;
  DuiLib::CControlUI* m_stopBtn = nullptr;
  DuiLib::CControlUI* m_bigGreenBtn = nullptr;
  DuiLib::CControlUI* m_openBtn = nullptr;
  DuiLib::CLabelUI* m_fileLabel = nullptr;
  DuiLib::CLabelUI* m_valueLabels[5] = {};
  DuiLib::CSliderUI* m_sliders[5] = {};  // red, green, blue, threshold, smoothing
  std::wstring m_path;
  int m_width = 640;
  int m_height = 450;
};
