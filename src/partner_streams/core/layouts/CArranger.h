// The base of every arranger: an arranger turns a layout mode and an output size into the
// rectangles where the engine draws its sources, and draws the layout's own decorations over the
// composed picture. The arranger manager holds every arranger through this interface.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "win32/base.h"

class CFrameBuffer;
class IPBO;

// Width and height of an arranger's output picture.
struct ArrangerSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Rectangles of each layout mode, keyed by the mode.
using RectMap = std::map<int32_t, std::vector<RECT>>;

// Not locked: the arranger manager calls every operation with its own lock held. The overlay
// operations run on the output thread with its GL context current.
class CArranger {
 public:
  CArranger();
  virtual ~CArranger();

  // Adds the mode's rectangles under the key mode when the map has no entry for it, laid out for
  // the current size; an existing entry is left alone. Nothing here.
  virtual void AddRect(RectMap* rectMap, int mode);
  // Kept in its place for the arrangers that compose frames themselves; nothing calls it.
  virtual void ComposeFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                             const CFrameBuffer* frames, int frameCount, bool reversed);
  // CPU path: decorations into the composed 24-bit output frame. rects is the mode's rect list,
  // count its number of source rectangles. Nothing here.
  virtual void DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int count, int mode);
  // GPU path: decorations into the bound output frame buffer of width x height; uploadPbo is the
  // engine's 32-bit upload pixel buffer. Nothing here.
  virtual void DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode, IPBO* uploadPbo);
  // The camera's target rectangle in this layout: {0, 0, 0, 0} here. Null out: null.
  virtual RECT* GetContentRect(RECT* out, int mode);
  virtual void SetSize(int width, int height);
  // Points at the arranger's own size; valid while the arranger lives.
  virtual const ArrangerSize* GetSize();
  // 1 = landscape, 0 = portrait.
  virtual void SetOrientation(int orientation);
  virtual int GetOrientation();
  // Output thread, GL context current, before the context goes: releases the arranger's GL
  // objects. Nothing here.
  virtual void ReleaseResources();
  // Title text of the layout's subtitle band. Nothing here.
  virtual void SetSubtitleText(const wchar_t* text);

  CArranger(const CArranger&) = delete;
  CArranger& operator=(const CArranger&) = delete;

 protected:
  ArrangerSize m_size;
  int32_t m_orientation = 1;
};

// The width x height rectangle centred in box when it fits in both directions (halves truncated
// toward zero), else box itself. Null arguments do nothing.
void CenterRectIn(RECT* out, const RECT* box, int width, int height);

// Intersection of rect with {0, 0, width, height}; false when nothing of it lies inside.
bool ClipRectToCanvas(RECT* rect, int width, int height);
