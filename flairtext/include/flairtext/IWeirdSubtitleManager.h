// The three fixed overlay banners of the partner layouts: co-host, game and game title.
// Threads: no lock; the caller serialises setters and draw calls. RenderBrameGameTexture needs the
// caller's GL context current.
#pragma once

#include <cstdint>

#include "flairtext/FlairtextApi.h"
#include "win32/base.h"

// A forward declaration is enough, as only a pointer is passed.
class IPBO;

// Each banner has its own setters and its own drawing calls. LinkMic and CaddowGame go into a
// frame at an origin point; BrameGame goes into an area of a frame with a scale, or through a
// texture and an IPBO.
class FLAIRTEXT_API IWeirdSubtitleManager {
 public:
  virtual void SetLinkMicLayout(const wchar_t* text1, const wchar_t* text2, const wchar_t* text3, const wchar_t* text4,
                                const wchar_t* text5, const wchar_t* text6) = 0;
  virtual void SetLinkMicTexts(const wchar_t* picture1, const wchar_t* picture2) = 0;
  virtual void RenderLinkMic(uint8_t* frame, int width, int height, const POINT* origin) = 0;
  virtual void SetCaddowGameLayout(const wchar_t* text1, const wchar_t* text2, unsigned reserved) = 0;
  virtual void SetCaddowGameText(const wchar_t* picture) = 0;
  virtual void RenderCaddowGame(uint8_t* frame, int width, int height, const POINT* origin) = 0;
  virtual void SetBrameGameTitle(const wchar_t* title, int fontSize) = 0;
  virtual void SetBrameGameTexts(const wchar_t* capPicture, const wchar_t* middlePicture) = 0;
  virtual void DrawBrameGame(uint8_t* frame, int width, int height, const RECT* area, float scale) = 0;
  virtual void RenderBrameGameTexture(unsigned texture, int* width, int* height, IPBO* pbo) = 0;
  // Virtual, so that deleting through this interface runs the implementing class's destructor.
  virtual ~IWeirdSubtitleManager() = default;

 protected:
  // Protected, so that callers can neither construct nor copy a manager through the interface;
  // only derived classes can.
  IWeirdSubtitleManager() = default;
  IWeirdSubtitleManager(const IWeirdSubtitleManager&) = default;
  IWeirdSubtitleManager& operator=(const IWeirdSubtitleManager&) = default;
};

extern "C" {
// Hand the result back to DeleteWeirdSubtitleManager, so that creation and release both stay in
// the library.
FLAIRTEXT_API IWeirdSubtitleManager* CreateWeirdSubtitleManager();
FLAIRTEXT_API void DeleteWeirdSubtitleManager(IWeirdSubtitleManager* manager);
}
