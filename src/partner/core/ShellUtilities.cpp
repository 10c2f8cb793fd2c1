/*
 * Stateless helpers for the windows: folder and file-name text, scaling of points and rectangles,
 * window placement and file versions. The folder functions take narrow paths from the platform
 * layer and widen them, and the fixed-buffer form is cut from the string form. The placement
 * functions read the windows' rectangles afresh on each call, so their results hold only until a
 * window moves or is resized. The version text is printed from four numbers that are split out of
 * one packed 64-bit value.
 */
#include "core/ShellUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "win32/file_version.h"
#include "win32/screen.h"
#include "win32/windows.h"

namespace {

// Needs a capacity of at least 1: with 0, capacity - 1 wraps around and no longer limits the copy.
void CopyCut(const std::wstring& text, wchar_t* out, size_t capacity) {
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
}

// 101 scaled from 96 to 144 is 151.5, plus 0.5 gives 152; -101 gives -151.5 + 0.5 = -151.
LONG Scale(LONG c, int from, int to) {
  if (from == 0) return c;  // nothing to scale from; a division would give no number
  return static_cast<LONG>(static_cast<float>(c) * static_cast<float>(to) / static_cast<float>(from) + 0.5f);
}

bool ReadVersion(const char* modulePath, uint64_t* version) {
  const std::string path = modulePath ? std::string(modulePath) : Win32ExecutablePath();
  return Win32GetFileVersion(path.c_str(), version);
}

}  // namespace

void GetModuleFolder(wchar_t out[MAX_PATH]) {
  std::wstring folder;
  GetModuleFolderText(folder);
  CopyCut(folder, out, MAX_PATH);
}

void GetModuleFolderText(std::wstring& out) { out = Utf8ToWide(Win32ExecutableDir() + "/"); }

void GetAppDataFolder(std::wstring& out) { out = Utf8ToWide(Win32UserDataDir() + "/"); }

void GetFileNameFromPath(const std::wstring& path, std::wstring& out) {
  const size_t separator = path.find_last_of(L"\\/");
  out = separator == std::wstring::npos ? path : path.substr(separator + 1);
}

void GetFileTitleFromPath(const std::wstring& path, std::wstring& out) {
  GetFileNameFromPath(path, out);
  const size_t dot = out.rfind(L'.');
  // Only the bare name is searched, so a dot in a folder's name cuts nothing: "a.b/c" gives "c".
  // "x.tar.gz" gives "x.tar", and ".json" gives an empty title.
  if (dot != std::wstring::npos) out.erase(dot);
}

POINT ScalePoint(const POINT* p, int from, int to) { return POINT{Scale(p->x, from, to), Scale(p->y, from, to)}; }

RECT* ScaleRect(RECT* out, const RECT* in, int from, int to) {
  *out = RECT{Scale(in->left, from, to), Scale(in->top, from, to), Scale(in->right, from, to),
              Scale(in->bottom, from, to)};
  return out;
}

void ScreenRectToClient(HWND window, RECT* r) {
  POINT corner{r->left, r->top};
  ScreenToClient(window, &corner);
  *r = RECT{corner.x, corner.y, corner.x + (r->right - r->left), corner.y + (r->bottom - r->top)};
}

void ClientRectToScreen(HWND window, RECT* r) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  *r = RECT{r->left + origin.x, r->top + origin.y, r->right + origin.x, r->bottom + origin.y};
}

void CentreTopmostOver(HWND owner, HWND window) {
  RECT over{}, own{};
  GetWindowRect(owner, &over);
  GetWindowRect(window, &own);
  // An owner from 100 to 500 and a window 201 wide give x = 100 + 200 - 100 = 200.
  const int x = over.left + (over.right - over.left) / 2 - (own.right - own.left) / 2;
  const int y = over.top + (over.bottom - over.top) / 2 - (own.bottom - own.top) / 2;
  SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

POINT KeptOnScreen(HWND window, int x, int y) {
  RECT own{};
  GetWindowRect(window, &own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  const int screenX = GetSystemMetrics(SM_XVIRTUALSCREEN), screenY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN), screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // std::clamp needs a low bound that is not above the high one. The virtual screen can start
  // below zero: from -1920, 3840 wide, a window of 400 is held between -1920 and 1520.
  if (screenW > width && screenH > height) {
    x = std::clamp(x, screenX, screenX + screenW - width);
    y = std::clamp(y, screenY, screenY + screenH - height);
  }
  return POINT{x, y};
}

void PlaceBehindUnlessOver(HWND owner, HWND popup, int x, int y, UINT flags) {
  const POINT at = KeptOnScreen(popup, x, y);
  RECT own{}, over{};
  GetWindowRect(popup, &own);
  const bool hasOwner = owner && GetWindowRect(owner, &over);
  const int width = own.right - own.left, height = own.bottom - own.top;
  // Edges that merely touch do not count: a pop-up at x = 500 beside an owner whose right edge is
  // 500 stays behind it.
  const bool meets =
      hasOwner && at.x < over.right && at.x + width > over.left && at.y < over.bottom && at.y + height > over.top;
  SetWindowPos(popup, meets || !hasOwner ? HWND_TOP : owner, at.x, at.y, 0, 0, SWP_NOSIZE | flags);
}

bool GetFileVersionText(char out[32], const char* modulePath) {
  int numbers[4];
  if (!GetFileVersionNumbers(numbers, modulePath)) return false;
  std::snprintf(out, 32, "%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
  return true;
}

bool GetFileVersionNumbers(int out[4], const char* modulePath) {
  uint64_t version = 0;
  if (!ReadVersion(modulePath, &version)) return false;
  // The first number sits in the top 16 bits: 0x0001000200030004 gives 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>((version >> (48 - 16 * i)) & 0xFFFF);
  return true;
}
