/*
 * Drives the engine's chroma key from the tool window's controls. InitWindow looks the controls up
 * by name, disables some of them and fills the sliders from the settings; Notify then passes
 * clicks to OnClick and slider moves to ApplyChromaKey. OpenFile leaves the chosen path in m_path,
 * and Start hands it to the engine. Control pointers and m_streams can be null, so they are tested
 * before use.
 */
#include "system/CVirtualSceneWnd.h"

#include <cwchar>
#include <vector>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "duilib/CLabelUI.h"
#include "duilib/CSliderUI.h"
#include "partner_streams/ISorvelStreams.h"
#include "win32/file_dialog.h"

using namespace DuiLib;

namespace {

// Indexed by kRed to kSmoothing, like kValueLabels, so both lists keep that order. The names are
// spelled as in the skin.
constexpr const wchar_t* kSliders[5] = {L"redSlider", L"greenSilder", L"blueSilder", L"thresholdSilder",
                                        L"smoothingSilder"};
constexpr const wchar_t* kValueLabels[5] = {L"redValueLabel", L"greenValueLabel", L"blueValueLabel",
                                            L"thresholdValueLabel", L"smoothingValueLabel"};
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kThreshold = 3, kSmoothing = 4;
// Room for several chosen names after the folder.
constexpr DWORD kAnswerChars = 16 * MAX_PATH;

}  // namespace

bool CVirtualSceneWnd::s_colorMatch = false;

CVirtualSceneWnd::~CVirtualSceneWnd() {
  // The controls may be gone with the window by now: only the engine is told.
  StopEngine();
}

void CVirtualSceneWnd::InitWindow() {
  m_PaintManager.SetFont(0, L"宋体", 14, false, false, false);
  m_PaintManager.SetFont(1, L"宋体", 12, false, false, false);
  m_closeBtn = Control(L"closeBtn");
  m_startBtn = Control(L"startBtn");
  m_stopBtn = Control(L"stopBtn");
  m_bigGreenBtn = Control(L"bigGreenBtn");
  m_openBtn = Control(L"openVirtualScenePathBtn");
  m_fileLabel = Control<CLabelUI>(L"showVirtualSceneLabe");
  for (int i = 0; i < 5; ++i) {
    m_valueLabels[i] = Control<CLabelUI>(kValueLabels[i]);
    m_sliders[i] = Control<CSliderUI>(kSliders[i]);
  }
  // The casts give the braced list one element type, without which the loop does not compile. The
  // threshold and smoothing sliders are not in the list and stay usable.
  for (CControlUI* control :
       {m_startBtn, m_stopBtn, m_bigGreenBtn, static_cast<CControlUI*>(m_sliders[kRed]),
        static_cast<CControlUI*>(m_sliders[kGreen]), static_cast<CControlUI*>(m_sliders[kBlue])}) {
    Enable(control, false);
  }
  // Needs the lookups above, and comes before UpdateLabels, which reads the values back from the
  // sliders.
  LoadSettings();
  UpdateLabels();
}

void CVirtualSceneWnd::Enable(CControlUI* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

bool CVirtualSceneWnd::IsSlider(CControlUI* control) const {
  for (CSliderUI* slider : m_sliders) {
    // The null test keeps a message without a sender from matching a slider the skin lacks.
    if (slider && control == slider) return true;
  }
  return false;
}

void CVirtualSceneWnd::LoadSettings() {
  VirtualSceneSettings record{};
  CSettings::GetInstance()->GetVirtualScene(&record);
  // Set before the early returns, so GetScenePath has the saved path even when a control is
  // missing.
  m_path = record.filePath;
  for (CSliderUI* slider : m_sliders) {
    if (!slider) return;
  }
  if (!m_fileLabel) return;
  if (!m_path.empty()) {
    std::wstring name;
    GetFileNameFromPath(m_path, name);
    m_fileLabel->SetText(name.c_str());
    m_fileLabel->SetToolTip(name.c_str());
  }
  const int values[5] = {record.redValue, record.greenValue, record.blueValue, record.thresholdValue,
                         record.smoothingValue};
  for (int i = 0; i < 5; ++i) m_sliders[i]->SetValue(values[i]);
}

void CVirtualSceneWnd::UpdateLabels() {
  for (int i = 0; i < 5; ++i) {
    if (!m_sliders[i] || !m_valueLabels[i]) continue;
    // Enough for a 32-bit int: -2147483648 takes 11 characters and the NUL.
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", m_sliders[i]->GetValue());
    m_valueLabels[i]->SetText(text);
  }
}

// Sends all five values on each change; a slider at 40 goes out as 0.4. The labels are refreshed
// first, so they follow the sliders without an engine too. A missing slider counts as 0.
void CVirtualSceneWnd::ApplyChromaKey() {
  int values[5] = {};
  for (int i = 0; i < 5; ++i) values[i] = m_sliders[i] ? m_sliders[i]->GetValue() : 0;
  UpdateLabels();
  if (!m_streams) return;
  m_streams->SetChromaKeyColor(values[kRed] / 100.0f, values[kGreen] / 100.0f, values[kBlue] / 100.0f);
  m_streams->SetChromaKeyThreshold(values[kThreshold] / 100.0f);
  m_streams->SetChromaKeySmoothing(values[kSmoothing] / 100.0f);
}

void CVirtualSceneWnd::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    OnClick(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_VALUECHANGED) == 0 ||
             msg.sType.CompareNoCase(DUI_MSGTYPE_MOVEVALUECHANGED) == 0) {
    if (IsSlider(msg.pSender)) ApplyChromaKey();
  }
}

void CVirtualSceneWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_closeBtn) {
    ShowWindow(false);
  } else if (msg.pSender == m_startBtn) {
    Start();
  } else if (msg.pSender == m_stopBtn) {
    Stop();
  } else if (msg.pSender == m_bigGreenBtn) {
    if (!m_streams) return;
    s_colorMatch = !s_colorMatch;
    m_streams->SetChromaKeyColorMatch(s_colorMatch ? 1.0f : 0.0f);
  } else if (msg.pSender == m_openBtn) {
    OpenFile();
  }
}

void CVirtualSceneWnd::OpenFile() {
  // The zero fill gives the dialog no preset name and ends the name scan below.
  std::vector<wchar_t> answer(kAnswerChars, L'\0');
  // Pairs of label and pattern; the literal's own NUL after the last written one closes the list.
  static const wchar_t kFilter[] = L"虚拟场景png文件(*.png)\0*.png\0虚拟场景flash文件(*.swf)\0*.swf\0";
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = m_hWnd;
  request.lpstrFilter = kFilter;
  request.lpstrFile = answer.data();
  request.nMaxFile = kAnswerChars;
  request.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  if (!GetOpenFileNameW(&request)) return;
  // The folder (NUL-ended when several names follow), then the names, each NUL-ended.
  std::wstring folder(answer.data(), wcsnlen(answer.data(), request.nFileOffset));
  // With one file the folder part already ends in a slash: /a/x.png has offset 3 and gives /a/.
  // With several, /a NUL x.png NUL y.png gives /a, and the slash is added.
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  std::wstring path;
  // Each pass overwrites path, so the last name wins. With the two names above, at goes 3, 9, 15,
  // where a NUL ends the loop.
  for (size_t at = request.nFileOffset; at < answer.size() && answer[at];) {
    const std::wstring name(&answer[at]);
    path = folder + name;
    at += name.size() + 1;
  }
  if (path.empty()) return;
  m_path = path;
  if (m_fileLabel) {
    std::wstring name;
    GetFileNameFromPath(m_path, name);
    m_fileLabel->SetText(name.c_str());
    m_fileLabel->SetToolTip(name.c_str());
  }
  for (CControlUI* control :
       {m_startBtn, m_stopBtn, m_bigGreenBtn, static_cast<CControlUI*>(m_sliders[kRed]),
        static_cast<CControlUI*>(m_sliders[kGreen]), static_cast<CControlUI*>(m_sliders[kBlue])}) {
    Enable(control, true);
  }
}

void CVirtualSceneWnd::Start() {
  if (m_streams) {
    char ansi[MAX_PATH] = {};
    WideToAnsi(m_path.c_str(), ansi, MAX_PATH);
    m_streams->SetChromaKeyBackground(ansi);
    m_streams->EnableChromaKey(true);
    // Case-sensitive: "scene.SWF" is keyed as a picture.
    if (m_path.size() >= 4 && m_path.compare(m_path.size() - 4, 4, L".swf") == 0) {
      m_streams->PlayVirtualScene(m_path.c_str(), 1, 0);
    }
  }
  Enable(m_startBtn, false);
  Enable(m_stopBtn, true);
  Enable(m_bigGreenBtn, true);
  Enable(m_openBtn, false);
  // Sends the sliders' current values, which the engine may not have been given yet if none was
  // moved.
  ApplyChromaKey();
}

void CVirtualSceneWnd::StopEngine() {
  if (!m_streams) return;
  m_streams->EnableChromaKey(false);
  m_streams->StopVirtualScene();
}

void CVirtualSceneWnd::Stop() {
  StopEngine();
  Enable(m_startBtn, true);
  Enable(m_stopBtn, false);
  Enable(m_bigGreenBtn, false);
  Enable(m_openBtn, true);
}

void CVirtualSceneWnd::OnOutputSizeChanged(int width, int height) {
  if (width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0) return;
  // Only the shape counts: 0 for portrait, 1 or more for landscape.
  if (static_cast<float>(m_width / m_height) != static_cast<float>(width / height)) Stop();
  // Kept even when the shape is the same, since the next call compares with it. The starting 640
  // by 450 gives 1, so a first 720 by 1280, which gives 0, calls Stop.
  m_width = width;
  m_height = height;
}
