// The colour stage of the GPU processor: one colour style (a lookup picture or a style built from
// pictures), the colour adjustment, the double mirror and the chroma-key blend with a background
// picture or texture, chained per frame in that order.
//
// Threads: the setters may be called on any thread (the engine calls them on the user-interface
// thread) while a pass runs on the processor's thread; a setting takes effect in the next pass.
// Init and Uninit run on the processor's thread with its GL context current.
// v below is the value the user interface gives; 0 is neutral for every adjustment.
#pragma once

#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API IColorEffect {
 public:
  // Builds every filter's program for width x height; nothing when already built for that size.
  virtual void Init(int width, int height) = 0;
  // When it returns, the programs and style pictures are gone and no pass draws until the next
  // Init; the settings stay.
  virtual void Uninit() = 0;
  // resourcePath: a lookup picture (filterName empty), or the folder of a named style's pictures,
  // ending with its separator. Both null: no style. Texts are UTF-8.
  virtual void SetStyleFilter(const char* resourcePath, const char* filterName) = 0;
  virtual void SetHue(int v) = 0;            // v / 50 radians
  virtual void SetSaturation(int v) = 0;     // v / 100 + 1
  virtual void SetLuminance(int v) = 0;      // v / 200
  virtual void SetContrast(int v) = 0;       // v / 200 + 1
  virtual void SetGamma(int v) = 0;          // 1 - v / 200
  virtual void SetTemperature(int v) = 0;    // (v / 50 + 5) x 1000 kelvin
  virtual void SetTint(int v) = 0;           // v / 100
  virtual void SetRed(int v) = 0;            // v / 100
  virtual void SetGreen(int v) = 0;          // v / 100
  virtual void SetBlue(int v) = 0;           // v / 100
  virtual void SetDoubleMirror(int on) = 0;  // low byte
  // A picture file (UTF-8) as the background, or a path ending in ".swf" to use the texture handed
  // to SetChromaKeyBackgroundTexture; null removes the chroma key.
  virtual void SetChromaKeyBackground(const char* path) = 0;
  virtual void SetChromaKeyColor(float r, float g, float b) = 0;
  virtual void SetChromaKeyThreshold(float x) = 0;
  virtual void SetChromaKeySmoothing(float x) = 0;
  // At 1, pixels whose green differs from both red and blue by more than 0.31 are their own key.
  virtual void SetChromaKeyColorMatch(float x) = 0;
  virtual void SetChromaKeyEnabled(int on) = 0;  // low byte
  // A texture of a context sharing objects with the processor's; 0 is ignored.
  virtual void SetChromaKeyBackgroundTexture(unsigned texture) = 0;

 protected:
  // Owned and deleted by the processor.
  virtual ~IColorEffect() = default;
};
