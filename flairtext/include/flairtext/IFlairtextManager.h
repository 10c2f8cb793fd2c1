// The subtitle library's entry point for animated subtitles, scenes and widgets: one element per key,
// each in a named group, drawn over every output frame oldest first.
//
// Threads: the control operations (Start to SetTextStyle) from any thread, usually the UI thread;
// RenderToBuffer, RenderToTexture and ReleaseGLObjects on the output thread, the last two with its
// GL context current. One lock serialises them all except ReleaseGLObjects, which the caller must
// not run beside a render call.
#pragma once

#include <cstdint>

#include "flairtext/FlairtextApi.h"
#include "flairtext/SubtitleRecords.h"
#include "win32/base.h"

// One playing element as GetItems reports it: bounds in subtitle units, base point applied.
struct SubtitleItem {
  wchar_t key[260];
  RECT bounds;
};

class FLAIRTEXT_API IFlairtextManager {
 public:
  // Creates the element of key in groupName when the key has none and starts it with a copy of the
  // objects at base point (x, y); an element still playing is left as it is.
  virtual void Start(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                     unsigned objectCount, int x, int y, bool loop, int pauseMs) = 0;
  // When it returns the element's threads have ended and it is gone.
  virtual void Stop(const wchar_t* key) = 0;
  virtual void StopAll() = 0;
  // Keeps the maxCount most recently started elements of the group.
  virtual void Limit(const wchar_t* groupName, unsigned maxCount) = 0;
  // *count holds the capacity of items on entry and the number written on return. false, with
  // *count untouched, when nothing of the group plays.
  virtual bool GetItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) = 0;
  // The newest playing element of the group whose bounds hold (x, y).
  virtual bool HitTest(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) = 0;
  // Fills rect with the element's current bounds.
  virtual bool SetOption(const wchar_t* key, RECT* rect) = 0;
  virtual bool GetBasePt(const wchar_t* key, POINT* out) = 0;
  // Moves the element so that its last reported bounds start at (x, y).
  virtual void SetBasePt(const wchar_t* key, int x, int y) = 0;
  virtual void SetText(const wchar_t* key, const SubtitleInfo* text) = 0;
  virtual void SetTextStyle(const wchar_t* key, const BackgroundInfo* background) = 0;
  // Draws into a 24-bit bottom-up frame; scale is target pixels per subtitle unit.
  virtual void RenderToBuffer(uint8_t* frame, int width, int height, float scale) = 0;
  // Draws into the bound frame buffer of width x height.
  virtual void RenderToTexture(int width, int height, float scale) = 0;
  // When it returns the manager holds no GL object.
  virtual void ReleaseGLObjects() = 0;
  virtual ~IFlairtextManager() = default;

 protected:
  IFlairtextManager() = default;
  IFlairtextManager(const IFlairtextManager&) = default;
  IFlairtextManager& operator=(const IFlairtextManager&) = default;
};

extern "C" {
FLAIRTEXT_API IFlairtextManager* CreateFlairtextManager();
// When it returns every element is stopped and the manager is gone; call ReleaseGLObjects first.
FLAIRTEXT_API void DeleteFlairtextManager(IFlairtextManager* manager);
}
