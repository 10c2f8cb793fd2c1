// Overlays the tests start in the engine themselves, standing in for what a page would play.
// Threads: the UI thread, as the pages call the engine.
#pragma once

#include <cwchar>
#include <memory>

#include "flairtext/SubtitleRecords.h"
#include "partner_streams/ISorvelStreams.h"

// A white panel of w x h with the word "LIVE" on it, an element of `group` with its base point at
// (x, y) of the layout space. The engine copies the parts: they may go when this returns.
inline void StartPanel(ISorvelStreams* engine, const wchar_t* key, const wchar_t* group, int x, int y, int w, int h) {
  auto text = std::make_unique<SubtitleInfo>();
  std::wcscpy(text->text, L"LIVE");
  text->font_info.face_size = 20;
  text->moving_info.moving_rect = RECT{0, 0, w, h};
  BackgroundInfo panel;
  panel.color = 0xFFFFFF;
  panel.opacity = 100;
  panel.is_overspread = true;
  FlashPackageConfig object;
  object.subtitle = text.get();
  object.bkground = &panel;
  engine->StartFlairtext(key, group, &object, 1, x, y, true, 0);
}
