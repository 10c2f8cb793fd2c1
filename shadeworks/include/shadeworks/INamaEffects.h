// The face-effects adapter: the one place that drives the face kit (beauty, face shape, makeup,
// filter, sticker, props and AR items, face tracking). It keeps every wanted setting and pushes the
// changes to the kit while it renders.
//
// Two hosts: the GPU processor owns one (IShadeworks::GetNamaEffects) and renders through it on its
// own thread and GL context; a host that uses it on its own makes it with
// CProcessorFactory::CreateNamaEffects and calls Init, then Transform per frame, then Uninit, all on
// one thread (Init makes a hidden window whose GL context is current on that thread).
//
// Threads: Init, Uninit and Transform on the rendering thread. Every setter (SetPaths, SetItemFile,
// SetBeautyParam, SetMakeup, AddARItem, StopCurrentAR, SetFaceTracking, RefreshSettings) may be
// called on any thread at any time: it records the wanted value under the adapter's locks and the
// next render applies it, so nothing queued from another thread is lost. The getters may be called
// on any thread and read a consistent copy of the last face data. SetEventHandler before Init.
// Texts are UTF-16 in and ANSI (UTF-8) out; a path that does not fit its 260-byte field is refused
// (logged, nothing changes), never cut.
#pragma once

#include "shadeworks/CNamaEffectEventHandler.h"
#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API INamaEffects {
 public:
  // Null allowed: no events.
  virtual void SetEventHandler(CNamaEffectEventHandler* sink) = 0;
  // The kit's tracker data, its library (an absolute path: nothing else is loaded), its beauty bundle
  // and its light-makeup bundle. A null argument keeps that path.
  virtual void SetPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                        const wchar_t* makeupBundle) = 0;
  virtual void SetOldBeautyPath(const wchar_t* oldBeautyBundle) = 0;
  // Set-up on its own: a hidden window with a GL context current on the calling thread, then the kit.
  // A second Init first undoes the first.
  virtual void Init() = 0;
  // When it returns the kit is released and unloaded and the hidden window and its context are gone;
  // no call into the kit runs and none follows until the next Init. Settings, item files and the AR
  // queue stay.
  virtual void Uninit() = 0;
  // Renders the active items onto a 24-bit picture (blue, green, red; rows padded to four bytes) in
  // place. true: the picture holds the result, or there was nothing to do and it is unchanged.
  // false: the picture is unchanged and the caller keeps its unprocessed frame.
  virtual bool Transform(unsigned char* rgb24, int width, int height) = 0;
  // The next render pushes every setting again (after the settle wait of a size change).
  virtual void RefreshSettings() = 0;
  // kind 3: the kit's filter name; 4: the sticker file; 5: the prop file for index (1 to 6 are drawn).
  // An empty text removes it.
  virtual void SetItemFile(const wchar_t* pathOrName, int kind, int index) = 0;
  // A beauty or face-shape value (code 1 to 23, mostly a slider position 0 to 100).
  virtual void SetBeautyParam(unsigned code, int value) = 0;
  // part 1 lip (colour rgba), 2 blusher, 3 eyebrow, 4 eyeshadow (picture file); intensity 0 to 100.
  // rgba may be null (the colour stays); texturePath null keeps the picture.
  virtual void SetMakeup(int part, int intensity, const double rgba[4], const wchar_t* texturePath) = 0;
  // Queues an AR item for durationMs; a higher priority plays earlier, equal ones in order. 0.
  virtual int AddARItem(const wchar_t* bundlePath, int durationMs, int priority) = 0;
  // Ends the playing AR item at the next render; the queue stays. 0.
  virtual int StopCurrentAR() = 0;
  // Keeps the kit rendering and tracking with no effect active.
  virtual void SetFaceTracking(bool on) = 0;
  // Head angles in radians from the last captured rotation (0, 0, 0 before any).
  virtual void GetHeadRotation(float* a, float* b, float* c) = 0;
  // The face rectangle of the last capture, as the kit gave it (zero when it failed).
  virtual void GetFaceRect(float* x0, float* y0, float* x1, float* y1) = 0;
  // 18 landmark points (36 floats, 144 bytes) of the last texture render.
  virtual void GetLandmarks(void* out) = 0;
  // The kit's version text read at set-up; empty before.
  virtual const char* GetVersion() = 0;

 protected:
  // Released through CProcessorFactory::DestroyNamaEffects (or with the processor that owns it);
  // destroying the adapter does not tear the kit down: call Uninit first.
  virtual ~INamaEffects() = default;
  friend class CProcessorFactory;
};
