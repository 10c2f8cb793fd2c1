/*
 * Holds one decoded picture and passes the work on: loading goes to the shared decoders, saving to
 * one encoder per format. Loading and creating both start by emptying the object, so a failed path
 * conversion or allocation leaves no earlier picture behind. The other methods read the same
 * PictureData, whose bits pointer decides whether there is a picture at all. Rows are addressed
 * from the top, and the storage direction shows only in the sign of the pitch.
 */
#include "gdiplus/CImage.h"

#include <cwctype>

#include "PictureData.h"

using gdiplus_internal::PictureData;

struct CImage::Impl {
  PictureData pic;
};

namespace {

enum class Encoder { kNone, kBmp, kPng, kJpeg, kGif, kTiff };

// The encoder whose file-name extensions hold the path's extension, compared without case.
Encoder EncoderFor(const wchar_t* path) {
  const wchar_t* dot = nullptr;
  // Only a dot after the last slash counts: "a.b/c" has no extension, and "x.tar.png" gives png.
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'.')
      dot = p;
    else if (*p == L'/')
      dot = nullptr;
  }
  if (!dot) return Encoder::kNone;
  std::wstring ext;
  for (const wchar_t* p = dot + 1; *p; ++p) ext.push_back(static_cast<wchar_t>(std::towlower(*p)));
  if (ext == L"bmp" || ext == L"dib") return Encoder::kBmp;
  if (ext == L"png") return Encoder::kPng;
  if (ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif") return Encoder::kJpeg;
  if (ext == L"gif") return Encoder::kGif;
  if (ext == L"tif" || ext == L"tiff") return Encoder::kTiff;
  return Encoder::kNone;
}

}  // namespace

CImage::CImage() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
CImage::~CImage() = default;

HRESULT CImage::Load(const wchar_t* path) {
  Destroy();
  std::string utf8;
  if (!gdiplus_internal::WideToUtf8Path(path, &utf8)) return E_FAIL;
  return Load(utf8.c_str());
}

HRESULT CImage::Load(const char* utf8Path) {
  Destroy();
  return gdiplus_internal::LoadPictureFile(utf8Path, &impl_->pic) ? S_OK : E_FAIL;
}

HRESULT CImage::LoadFromMemory(const void* data, size_t size) {
  Destroy();
  return gdiplus_internal::DecodeAny(static_cast<const uint8_t*>(data), size, &impl_->pic) ? S_OK : E_FAIL;
}

// Changes nothing in the picture. The checks on picture, extension and path come before any
// encoding.
HRESULT CImage::Save(const wchar_t* path) const {
  if (IsNull() || !path) return E_FAIL;
  const Encoder encoder = EncoderFor(path);
  if (encoder == Encoder::kNone) return E_FAIL;
  std::string utf8;
  if (!gdiplus_internal::WideToUtf8Path(path, &utf8)) return E_FAIL;
  std::vector<uint8_t> file;
  bool ok = false;
  // An exception from an encoder, such as a failed allocation, becomes E_FAIL instead of reaching
  // the caller.
  try {
    switch (encoder) {
      case Encoder::kBmp:
        ok = gdiplus_internal::EncodeBmp(impl_->pic, &file);
        break;
      case Encoder::kPng:
        ok = gdiplus_internal::EncodePng(impl_->pic, &file);
        break;
      case Encoder::kJpeg:
        ok = gdiplus_internal::EncodeJpeg(impl_->pic, &file);
        break;
      case Encoder::kGif:
        ok = gdiplus_internal::EncodeGif(impl_->pic, &file);
        break;
      case Encoder::kTiff:
        ok = gdiplus_internal::EncodeTiff(impl_->pic, &file);
        break;
      case Encoder::kNone:
        break;
    }
  } catch (...) {
    ok = false;
  }
  // Encoded whole before the file is opened, so a failing encoder leaves nothing on disk.
  if (!ok || file.empty()) return E_FAIL;
  return gdiplus_internal::WriteWholeFile(utf8.c_str(), file) ? S_OK : E_FAIL;
}

bool CImage::Create(int width, int height, int bpp) {
  Destroy();
  // Built aside and moved in only when complete, so a refused size or depth leaves the image null.
  PictureData pic;
  if (!pic.Allocate(width, height, bpp, true)) return false;
  pic.bottomUp = false;
  // A grey ramp, so that an indexed picture made here shows its indices as levels.
  const size_t entries = pic.table.size();
  for (size_t i = 0; i < entries; ++i) {
    // With 16 entries, index 5 becomes 5 × 255 / 15 = 85; with 2 entries the levels are 0 and 255.
    // The test avoids dividing by zero for a single entry.
    const auto v = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    pic.table[i] = RGBQUAD{v, v, v, 0};
  }
  impl_->pic = std::move(pic);
  return true;
}

// Pointers got earlier from GetBits, GetPixelAddress or GetColorTable must not be used after this,
// nor after Load, LoadFromMemory or Create, which call it.
void CImage::Destroy() { impl_->pic = PictureData(); }

bool CImage::IsNull() const { return !impl_->pic.bits; }
int CImage::GetWidth() const { return impl_->pic.width; }
int CImage::GetHeight() const { return impl_->pic.height; }
int CImage::GetBPP() const { return impl_->pic.bpp; }

int CImage::GetPitch() const {
  const PictureData& pic = impl_->pic;
  if (!pic.bits) return 0;
  const int stride = static_cast<int>(pic.stride);
  // Adding y times this value to GetBits gives row y in either storage order: with a bottom-up
  // stride of 300, row 2 lies 600 bytes before the top row.
  return pic.bottomUp ? -stride : stride;
}

void* CImage::GetBits() { return impl_->pic.bits ? impl_->pic.Row(0) : nullptr; }
const void* CImage::GetBits() const { return impl_->pic.bits ? impl_->pic.Row(0) : nullptr; }

void* CImage::GetPixelAddress(int x, int y) {
  PictureData& pic = impl_->pic;
  if (!pic.bits || x < 0 || y < 0 || x >= pic.width || y >= pic.height) return nullptr;
  // Below 8 bits this is the byte that holds the pixel, shared with its neighbours: at 4 bits, x =
  // 5 gives byte 20 / 8 = 2. The caller has to pick out the bits.
  return pic.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(pic.bpp) / 8;
}

const RGBQUAD* CImage::GetColorTable() const { return impl_->pic.table.empty() ? nullptr : impl_->pic.table.data(); }

int CImage::GetColorTableSize() const { return static_cast<int>(impl_->pic.table.size()); }
