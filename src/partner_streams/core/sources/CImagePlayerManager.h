// The engine's picture players, by stream id: user pictures (id 2 and ids from 101 up), the game
// background (56) and the reserved pictures under "Skin/img/" that the source registry draws where
// a source cannot deliver. Made and destroyed by the source registry.
//
// Threads: the UI thread (open, close, path changes, crops, default pictures) and the engine's
// output thread (drawing; GetTexture and ReleaseGLResources with its GL context current). Every
// operation holds the manager lock for its whole run, calls into the players included.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/base/CFrameBuffer.h"
#include "core/sources/CImagePlayer.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

// Reserved picture ids.
enum : int32_t {
  kPictureDefault = 50,         // fallback of most layout modes, and of ids without a player
  kPictureDefaultHalf = 51,     // fallback of layout mode 2
  kPictureDefaultHalf70 = 52,   // never opened: shows 50
  kPictureDefaultHalf80 = 53,   // never opened: shows 50
  kPictureGameDefault = 55,     // fallback of the game layout modes
  kPictureGameBackground = 56,  // the user's game background
  kPictureCameraError = 60,
  kPictureError = 61,
  kPictureScreenError = 62,
  kPictureWindowError = 63,
};

class CImagePlayerManager {
 public:
  // Opens the reserved pictures from the "Skin/img" folder beside the executable.
  explicit CImagePlayerManager(HWND mainWindow);
  // Closes and deletes every player. When it returns no play thread runs.
  ~CImagePlayerManager();
  CImagePlayerManager(const CImagePlayerManager&) = delete;
  CImagePlayerManager& operator=(const CImagePlayerManager&) = delete;

  // Makes the id's player when it has none, adds one use, opens it with path, records the path.
  bool Open(int32_t id, const wchar_t* path);
  // An open player shows another file. Nothing for an unknown id.
  bool ChangePath(int32_t id, const wchar_t* path);
  // Removes one use; true when that was the last and the player stopped (it stays for a later
  // open). False for an unknown id, for a player others still use, and for one already closed.
  bool Close(int32_t id);
  // 0, or E_FAIL when the player (of the id, else of id 50) is missing, stopped or has no picture.
  HRESULT GetTexture(int32_t id, unsigned* texture, IPBO* pbo, SIZE* size);
  HRESULT DrawToRect(int32_t id, CFrameBuffer* destination, const RECT* rect);
  bool IsPlaying(int32_t id);
  // out holds MAX_PATH characters. False without a player.
  bool GetPath(int32_t id, wchar_t* out);
  // The smallest id whose loaded path equals path exactly; 0 when none (reserved ids included).
  int32_t FindByPath(const wchar_t* path);
  // ChangePath with the path last recorded for the id (reads nothing when it did not change).
  bool Reload(int32_t id);
  // 1: id 50 shows the landscape default; else the portrait one, and 0 also opens id 51 with it.
  bool UseLandscapeDefault(int landscape);
  // Crop of id 51 as fractions of width x height; nothing when it has no player.
  void SetDefaultCrop(const RECT& rect, int width, int height);
  // Output thread, GL context current: every player deletes its texture.
  void ReleaseGLResources();

  // Folder beside the executable followed by relative (for example "/Skin/img/Default.png").
  // Empty when the result would not fit a player's path.
  static std::wstring ReservedPath(const wchar_t* relative);

 private:
  CImagePlayer* PlayerOrDefault(int32_t id);  // caller holds m_lock
  void OpenReserved(int32_t id, const wchar_t* relative);

  HWND m_mainWindow;
  CCriticalSectionLock m_lock;
  std::map<int32_t, std::unique_ptr<CImagePlayer>> m_players;
  std::map<int32_t, std::wstring> m_paths;
};
