// The partner overlay banners behind one interface: every operation forwards to its banner.
// Threads: no lock; the caller serialises setters and draw calls.
#pragma once

#include <memory>

#include "CBrameGameSubtitle.h"
#include "CCaddowGameSubtitle.h"
#include "CQuintarLinkMicSubtitle.h"
#include "flairtext/IWeirdSubtitleManager.h"

// Sole owner of its banners, which live exactly as long as the manager. The draw calls return no
// status, so a caller cannot tell from them whether a banner was drawn.
class CWeirdSubtitleManager : public IWeirdSubtitleManager {
 public:
  CWeirdSubtitleManager();
  ~CWeirdSubtitleManager() override = default;
  // Copying is ruled out because the banners have a single owner.
  CWeirdSubtitleManager(const CWeirdSubtitleManager&) = delete;
  CWeirdSubtitleManager& operator=(const CWeirdSubtitleManager&) = delete;

  // Each call replaces all six texts; there is no way to change one alone.
  void SetLinkMicLayout(const wchar_t* text1, const wchar_t* text2, const wchar_t* text3, const wchar_t* text4,
                        const wchar_t* text5, const wchar_t* text6) override;
  // Takes the two picture paths; the banner's words go through SetLinkMicLayout.
  void SetLinkMicTexts(const wchar_t* picture1, const wchar_t* picture2) override;
  void RenderLinkMic(uint8_t* frame, int width, int height, const POINT* origin) override;
  void SetCaddowGameLayout(const wchar_t* text1, const wchar_t* text2, unsigned reserved) override;
  void SetCaddowGameText(const wchar_t* picture) override;
  void RenderCaddowGame(uint8_t* frame, int width, int height, const POINT* origin) override;
  void SetBrameGameTitle(const wchar_t* title, int fontSize) override;
  void SetBrameGameTexts(const wchar_t* capPicture, const wchar_t* middlePicture) override;
  void DrawBrameGame(uint8_t* frame, int width, int height, const RECT* area, float scale) override;
  void RenderBrameGameTexture(unsigned texture, int* width, int* height, IPBO* pbo) override;

 private:
  // Any of these may be null after construction, so each use needs a check.
  std::unique_ptr<CQuintarLinkMicSubtitle> linkMic_;
  std::unique_ptr<CCaddowGameSubtitle> game_;
  std::unique_ptr<CBrameGameSubtitle> title_;
};
