// A decoded picture as the image class of the original platform gives it: the file's own bit depth,
// rows reached from the top row through a signed pitch. Not thread-safe; one owner at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32/base.h"

#define GDIPLUS_API __attribute__((visibility("default")))

// RGBQUAD is in win32/base.h.

class GDIPLUS_API CImage {
 public:
  CImage();
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // BMP, PNG, JPEG, GIF (first frame). Fails (E_FAIL) for a missing file, an unknown format or
  // undecodable data; the image is then null.
  HRESULT Load(const wchar_t* path);
  HRESULT Load(const char* utf8Path);
  // The same from memory.
  HRESULT LoadFromMemory(const void* data, size_t size);
  // Encoder chosen by the extension (.bmp, .png, .jpg/.jpeg, .gif, .tif/.tiff); E_FAIL when unknown or
  // unwritable.
  HRESULT Save(const wchar_t* path) const;

  bool Create(int width, int height, int bpp);  // top-down, zeroed
  void Destroy();
  bool IsNull() const;
  int GetWidth() const;
  int GetHeight() const;
  // Depth as the file has it: 24 for RGB and JPEG, 32 for RGBA, 8 or less for palette and grey.
  int GetBPP() const;
  // Bytes from one row to the next going down the picture; negative for bottom-up storage.
  int GetPitch() const;
  // Address of the top row.
  void* GetBits();
  const void* GetBits() const;
  void* GetPixelAddress(int x, int y);
  // Colour table of a picture of 8 bits or less (null otherwise); entries as blue, green, red.
  const RGBQUAD* GetColorTable() const;
  int GetColorTableSize() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
