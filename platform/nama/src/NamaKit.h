// The face kit of this build: the state behind the exported operations (set-up, items with their
// parameters and pictures, renders, face data, errors) and the test controls. One instance per
// loaded module.
//
// Rendering applies, from the parameters of the items in the slots (summed over the items):
// blur_level smooths (box blur of that radius), color_level whitens (brighter tone curve),
// red_level warms, a filter_name of the kit's own (see kFilters) gives its look by filter_level
// (0 to 1; "origin" and the empty name are the neutral filter); a makeup item
// (is_makeup_on) tints the lips with makeup_lip_color and lays its tex_blusher, tex_brow and tex_eye
// pictures on the face, each by its intensity; an item made from a PNG package is drawn over the
// frame centred on the face; any other item in a sticker, AR or prop slot (2 to 9) leaves a small
// magenta mark in the top-left corner. With every level at 0 and no such item the frame comes out
// unchanged. While tracking is on (the default) the kit sees one face, head upright (rotation 1, 0, 0,
// 0): the middle half of the frame, or wherever the test control put it.
//
// Threads: every operation takes the kit's lock. The texture render needs the caller's GL context
// current; it keeps one result texture per context and never deletes it (the host does).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "NamaCallLog.h"
#include "NamaPicture.h"

namespace nama {

class NamaKit {
 public:
  static NamaKit& Get();

  const char* GetVersion();
  // legacy: the older set-up form (no byte count; the data's size is not known).
  int Setup(const void* data, int dataSize, bool legacy);
  int CreateItemFromPackage(const void* data, int size);
  void DestroyItem(int item);
  void DestroyAllItems();
  void DestroyLibData();
  int ItemSetParamd(int item, const char* name, double value);
  int ItemSetParamdv(int item, const char* name, const double* values, int count);
  int ItemSetParams(int item, const char* name, const char* value);
  int CreateTexForItem(int item, const char* name, const void* rgba, int width, int height);
  int RenderItems(int texture, int width, int height, int frame, const int* items, int itemCount);
  int RenderItemsEx(int outFormat, void* out, int inFormat, void* in, int width, int height, int frame,
                    const int* items, int itemCount);
  int GetFaceInfo(int face, const char* name, float* out, int count);
  int IsTracking();
  int GetSystemError();
  const char* GetSystemErrorString(int code);
  void OnDeviceLost();

  void SetTracking(int on);
  void SetSetupResult(int result);
  void SetRenderError(int code);
  void SetFaceBox(double left, double top, double right, double bottom);
  int ReadCallLog(char* out, int size) { return log_.Read(out, size); }
  void ClearCallLog() { log_.Clear(); }
  int LiveItems();
  void Reset();

 private:
  struct Item {
    std::map<std::string, double> numbers;
    std::map<std::string, std::vector<double>> vectors;
    std::map<std::string, std::string> texts;
    std::map<std::string, RgbaPicture> textures;
    RgbaPicture picture;  // items made from a PNG package; top row first
  };

  NamaKit() = default;
  // Applies the items to a bottom-up frame, leaving it in the given channel order, and records the
  // face it saw. Lock held.
  void Render(Frame& frame, const int* items, int itemCount, bool blueFirst);
  void DrawMakeup(const Frame& frame, const Item& item, const Box& face);
  // Raises the injected error or code; false when the render must not draw. Lock held.
  bool StartRender(int width, int height);
  Box FaceBox() const;
  std::string SlotText(const int* items, int itemCount) const;
  void ForgetTextures();

  std::mutex lock_;
  NamaCallLog log_;
  bool setUp_ = false;
  int nextItem_ = 1;
  std::map<int, Item> items_;
  // Result textures of the texture render, by GL context.
  std::map<void*, unsigned> textures_;
  int error_ = 0;
  std::string errorText_;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  // Controls.
  int tracking_ = 1;
  int setupResult_ = 1;
  int renderError_ = 0;
  // Where the face is, as fractions of the frame; empty: the middle half.
  double faceLeft_ = 0, faceTop_ = 0, faceRight_ = 0, faceBottom_ = 0;
};

}  // namespace nama
