/*
 * Creates the three banner objects up front and passes each call to the one it concerns. A setter
 * stores content in its banner, and the matching draw call blends or uploads it later, so setters
 * come first. Nothing is shared between the banners.
 */
#include "CWeirdSubtitleManager.h"

#include <new>

// Allocation does not throw here: a banner that could not be allocated stays null, and its calls
// then do nothing while the other banners keep working.
CWeirdSubtitleManager::CWeirdSubtitleManager()
    : linkMic_(new (std::nothrow) CQuintarLinkMicSubtitle()),
      game_(new (std::nothrow) CCaddowGameSubtitle()),
      title_(new (std::nothrow) CBrameGameSubtitle()) {}

void CWeirdSubtitleManager::SetLinkMicLayout(const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                             const wchar_t* text4, const wchar_t* text5, const wchar_t* text6) {
  // Gathers the six arguments into the array SetLayout expects; their order decides each text's
  // place and colour.
  const wchar_t* const texts[6] = {text1, text2, text3, text4, text5, text6};
  if (linkMic_) linkMic_->SetLayout(texts);
}

void CWeirdSubtitleManager::SetLinkMicTexts(const wchar_t* picture1, const wchar_t* picture2) {
  if (linkMic_) linkMic_->SetPictures(picture1, picture2);
}

void CWeirdSubtitleManager::RenderLinkMic(uint8_t* frame, int width, int height, const POINT* origin) {
  if (linkMic_) linkMic_->Render(frame, width, height, origin);
}

// The third argument is ignored.
void CWeirdSubtitleManager::SetCaddowGameLayout(const wchar_t* text1, const wchar_t* text2, unsigned) {
  if (game_) game_->SetLayout(text1, text2);
}

void CWeirdSubtitleManager::SetCaddowGameText(const wchar_t* picture) {
  if (game_) game_->SetPicture(picture);
}

void CWeirdSubtitleManager::RenderCaddowGame(uint8_t* frame, int width, int height, const POINT* origin) {
  if (game_) game_->Render(frame, width, height, origin);
}

void CWeirdSubtitleManager::SetBrameGameTitle(const wchar_t* title, int fontSize) {
  if (title_) title_->SetTitle(title, fontSize);
}

void CWeirdSubtitleManager::SetBrameGameTexts(const wchar_t* capPicture, const wchar_t* middlePicture) {
  if (title_) title_->SetPictures(capPicture, middlePicture);
}

void CWeirdSubtitleManager::DrawBrameGame(uint8_t* frame, int width, int height, const RECT* area, float scale) {
  if (title_) title_->Draw(frame, width, height, area, scale);
}

void CWeirdSubtitleManager::RenderBrameGameTexture(unsigned texture, int* width, int* height, IPBO* pbo) {
  if (title_) title_->RenderTexture(texture, width, height, pbo);
}

extern "C" {

// Returns null when memory runs out, so the caller must check the result before using it.
IWeirdSubtitleManager* CreateWeirdSubtitleManager() { return new (std::nothrow) CWeirdSubtitleManager(); }

// Deletes through the interface, whose virtual destructor releases the banners too. Null is
// accepted, as delete ignores it.
void DeleteWeirdSubtitleManager(IWeirdSubtitleManager* manager) { delete manager; }
}
