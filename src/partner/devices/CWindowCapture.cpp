#include "devices/CWindowCapture.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "win32/screen.h"

namespace {

// Shell hosts of the other system whose windows are no capture targets; on Linux their executables
// carry the same names without ".exe".
constexpr const char* kExcludedPrograms[] = {"applicationframehost", "shellexperiencehost", "winstore.app", "searchui"};

bool IsExcludedProgram(const std::string& exeName) {
  for (const char* name : kExcludedPrograms) {
    if (strcasecmp(exeName.c_str(), name) == 0) return true;
    if (strcasecmp(exeName.c_str(), (std::string(name) + ".exe").c_str()) == 0) return true;
  }
  return false;
}

bool IsValid(const Win32WindowInfo& window, int mode) {
  // A minimised window still counts as visible, as it does on Windows.
  if (!window.visible && !window.minimized) return false;
  if (mode == CWindowCapture::kShownWindows && window.minimized) return false;
  if (window.toolWindow) return false;
  if (mode == CWindowCapture::kShownWindows &&
      (window.rect.right - window.rect.left <= 0 || window.rect.bottom - window.rect.top <= 0))
    return false;
  return true;
}

void CopyText(const std::wstring& text, wchar_t (&out)[260]) {
  const size_t n = std::min(text.size(), std::size(out) - 1);
  wmemcpy(out, text.data(), n);
  out[n] = L'\0';
}

}  // namespace

void CWindowCapture::Refresh(int mode) {
  windows_.clear();
  const DWORD self = GetCurrentProcessId();
  for (const Win32WindowInfo& window : Win32ListTopLevelWindows()) {
    if (!IsValid(window, mode)) continue;
    if (window.processId == self) continue;
    // A window whose program cannot be named is left out.
    if (window.processId == 0) continue;
    const std::string image = Win32ProcessImagePath(window.processId);
    if (image.empty()) continue;
    const std::string exeName = image.substr(image.find_last_of('/') + 1);
    if (IsExcludedProgram(exeName)) continue;
    WindowRecord record{};
    record.hwnd = window.hwnd;
    CopyText(Utf8ToWide(exeName), record.exeName);
    CopyText(window.title, record.title);
    CopyText(window.className, record.className);
    windows_.push_back(record);
  }
}

void CWindowCapture::GetAt(int index, WindowRecord* out) const {
  if (!out || index < 0 || index >= GetCount()) return;
  *out = windows_[static_cast<size_t>(index)];
}

void CWindowCapture::MakeWindowId(const wchar_t* title, const wchar_t* className, const wchar_t* exeName, char* out) {
  if (!title || !className || !exeName || !out) return;
  // Titles are other programs' text: the id stops before the first piece (a byte or a whole
  // escape) that would not fit, so it never outgrows its buffer.
  std::string id;
  bool full = false;
  auto append = [&](const std::string& piece) {
    if (full || id.size() + piece.size() > kIdCapacity - 1) {
      full = true;
      return;
    }
    id += piece;
  };
  const wchar_t* parts[] = {title, className, exeName};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) append(":");
    std::string text = WideToUtf8(parts[i]);
    if (text.size() > 127) text.resize(127);
    for (char c : text) append(c == '#' ? "#22" : c == ':' ? "#3A" : std::string(1, c));
  }
  std::memcpy(out, id.c_str(), id.size() + 1);
}
