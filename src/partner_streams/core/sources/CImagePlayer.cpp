/*
 * Loads a picture file on a play thread, cuts it to a crop and serves it as a GL texture or drawn
 * into a frame buffer. Open, SetPath and SetCropRect only record what is wanted and wake the
 * thread, which compares it with what was last applied and reads the file again on a difference.
 * The result lands in a cache keyed by width, shared with GetTexture and DrawToRect under
 * m_cacheLock. LoadImageToFrameBuffer is separate and loads a file directly on the caller's
 * thread.
 */
#include "core/sources/CImagePlayer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/FrameUtils.h"
#include "gdiplus/CImage.h"
#include "log.h"
#include "partner_streams/StreamsMessages.h"
#include "texelcore/CGLObjectFactory.h"
#include "win32/messages.h"

namespace {

// Crop edges are fractions from 0 to 1. A difference of one float step near 1.0, about 6e-8, does
// not count as a change and causes no new read.
constexpr float kCropTolerance = 1e-7f;

std::wstring CutPath(const wchar_t* path) {
  std::wstring text(path);
  if (text.size() > kPicturePathMax) text.resize(kPicturePathMax);
  return text;
}

// One picture pixel as blue, green, red (and alpha when out has 4 bytes per pixel).
void ConvertRow(const CImage& picture, const uint8_t* row, int left, int width, uint8_t* out) {
  const int bpp = picture.GetBPP();
  if (bpp == 24 || bpp == 32) {
    std::memcpy(out, row + static_cast<size_t>(left) * (bpp / 8), static_cast<size_t>(width) * (bpp / 8));
    return;
  }
  if (bpp == 16) {  // 5-5-5, blue lowest
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(left + x) * 2;
      const unsigned v = p[0] | (p[1] << 8);
      const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
      // Spreads 0..31 over 0..255: 31 gives 255 and 16 gives 131.
      out[x * 3] = static_cast<uint8_t>(b * 255 / 31);
      out[x * 3 + 1] = static_cast<uint8_t>(g * 255 / 31);
      out[x * 3 + 2] = static_cast<uint8_t>(r * 255 / 31);
    }
    return;
  }
  // Indexed pictures (1, 4 or 8 bits) through their colour table.
  const RGBQUAD* table = picture.GetColorTable();
  const int entries = picture.GetColorTableSize();
  for (int x = 0; x < width; ++x) {
    // Pixels are packed with the leftmost in the high bits. At 4 bits, pixel 3 starts at bit 12:
    // byte 1, shifted by 8 - 4 - 4 = 0 and masked with 15, which is the low half. At 1 bit, pixel
    // 10 is byte 1 shifted right by 5.
    const int bit = (left + x) * bpp;
    const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
    RGBQUAD c{0, 0, 0, 0};
    // An index beyond the colour table, or a missing table, gives black instead of a read past its
    // end.
    if (table && static_cast<int>(index) < entries) c = table[index];
    out[x * 3] = c.rgbBlue;
    out[x * 3 + 1] = c.rgbGreen;
    out[x * 3 + 2] = c.rgbRed;
  }
}

bool SupportedDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// The 24-bit form of a cached picture, for the scaler and the 24-bit upload buffers.
FrameDesc DescOf(const CFrameBuffer& frame) {
  FrameDesc desc;
  desc.width = frame.width;
  desc.height = frame.height;
  desc.conversion = frame.bitsPerPixel == 32 ? FRAME_BGRA_TO_BGR24 : FRAME_BGR24_TO_BGR24;
  return desc;
}

}  // namespace

CImagePlayer::CImagePlayer(HWND notifyWindow) : m_notifyWindow(notifyWindow) {}

CImagePlayer::~CImagePlayer() {
  Close();
  CLockGuard guard(&m_cacheLock);
  ClearCache();
}

void CImagePlayer::PostState(WPARAM state) { PostMessageW(m_notifyWindow, UWM_STREAMS_IMAGE_STATE, state, 0); }

// While running, a call only changes the path and posts no state. A first open stores the path and
// sets m_running before the thread starts; otherwise its loop could end at once.
bool CImagePlayer::Open(const wchar_t* path) {
  if (m_running.load()) {
    if (path) SetPath(path);
    return path != nullptr;
  }
  if (!path) return false;
  SetPath(path);
  m_running.store(true);
  if (!m_thread.joinable()) m_thread = std::thread(&CImagePlayer::PlayThreadProc, this);
  PostState(1);
  return true;
}

bool CImagePlayer::Close() {
  PostState(0);
  // The flag is cleared before the wake, so the woken thread sees it and leaves its loop. The join
  // may have to wait for a file read in progress.
  m_running.store(false);
  WakePlayThread();
  if (m_thread.joinable()) m_thread.join();
  {
    CLockGuard guard(&m_pathLock);
    // Forgetting the loaded path makes a later Open of the same file read it again. The cache is
    // cleared after the join, when the play thread can no longer refill it.
    m_loadedPath.clear();
  }
  CLockGuard guard(&m_cacheLock);
  ClearCache();
  return true;
}

void CImagePlayer::SetPath(const wchar_t* path) {
  if (!path) return;
  {
    CLockGuard guard(&m_pathLock);
    m_requestedPath = CutPath(path);
  }
  WakePlayThread();
}

void CImagePlayer::WakePlayThread() {
  {
    std::lock_guard<std::mutex> guard(m_wakeLock);
    // The counter records a change even when the thread is not waiting yet; a notify alone would
    // be lost then.
    ++m_changes;
  }
  m_wake.notify_one();
}

// Turns a rectangle drawn over a width x height view into fractions, so it fits a picture of any
// size. Edges 480 and 1440 in a view 1920 wide become 0.25 and 0.75; a picture 4000 wide is then
// cut to columns 1000 up to 3000. A rectangle that is empty after clamping, such as one wholly
// outside the view, leaves the old crop in force.
void CImagePlayer::SetCropRect(const RECT& rect, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float left = std::clamp(rect.left / w, 0.0f, 1.0f);
  const float top = std::clamp(rect.top / h, 0.0f, 1.0f);
  const float right = std::clamp(rect.right / w, 0.0f, 1.0f);
  const float bottom = std::clamp(rect.bottom / h, 0.0f, 1.0f);
  if (!(right > left) || !(bottom > top)) return;
  // The four edges are stored one by one, so the play thread may catch a mix of old and new. The
  // wake after the last store makes it compare again and read with the full set.
  m_crop[0].store(left);
  m_crop[1].store(top);
  m_crop[2].store(right);
  m_crop[3].store(bottom);
  WakePlayThread();
}

void CImagePlayer::PlayThreadProc() {
  while (m_running.load()) {
    // Taken before the checks: a change made while they run wakes the wait below at once.
    uint64_t seen;
    {
      std::lock_guard<std::mutex> guard(m_wakeLock);
      seen = m_changes;
    }
    bool read = false;
    for (int i = 0; i < 4; ++i) {
      if (std::fabs(m_crop[i].load() - m_appliedCrop[i]) > kCropTolerance) read = true;
    }
    if (read) {
      // Marked as applied before the read, as is the path below, so a file that fails to load is
      // not tried again in an endless loop.
      for (int i = 0; i < 4; ++i) m_appliedCrop[i] = m_crop[i].load();
    } else {
      CLockGuard guard(&m_pathLock);
      if (!m_requestedPath.empty() && m_requestedPath != m_loadedPath) {
        m_loadedPath = m_requestedPath;
        read = true;
      }
    }
    if (read) {
      std::wstring path;
      {
        CLockGuard guard(&m_pathLock);
        path = m_loadedPath;
      }
      ReadPictureFileData(path);
      continue;  // the other check may be due as well (a crop read comes before a path read)
    }
    std::unique_lock<std::mutex> lock(m_wakeLock);
    // Testing the counter against the value taken at the top covers both spurious wakes and
    // changes made during the checks.
    m_wake.wait(lock, [&] { return m_changes != seen || !m_running.load(); });
  }
}

// Replaces the cache with the cropped picture from the file. The old entries go first, so after a
// failure DrawToRect has nothing to draw and returns false. Decoding runs without the cache lock,
// which keeps callers from waiting for the disk.
bool CImagePlayer::ReadPictureFileData(const std::wstring& path) {
  if (path.empty()) return false;
  {
    CLockGuard guard(&m_cacheLock);
    ClearCache();
  }
  CImage picture;
  if (FAILED(picture.Load(path.c_str())) || picture.IsNull() || !SupportedDepth(picture.GetBPP())) {
    WriteLog(LOG_ERROR, __FILE__, __LINE__, "CImagePlayer::ReadPictureFileData", "failed load image '%s'",
             WideToUtf8(path).c_str());
    return false;
  }
  // One crop for the whole read, so a change made meanwhile triggers the next read.
  float crop[4];
  for (int i = 0; i < 4; ++i) crop[i] = m_crop[i].load();
  const int W = picture.GetWidth(), H = picture.GetHeight();
  const int left = static_cast<int>(W * crop[0]), top = static_cast<int>(H * crop[1]);
  const int right = std::min(W, static_cast<int>(W * crop[2]));
  const int bottom = std::min(H, static_cast<int>(H * crop[3]));
  const int width = right - left, height = bottom - top;
  // Truncation can make a narrow crop empty: a width of 3 with edges 0.4 and 0.6 gives columns 1
  // and 1.
  if (width < 1 || height < 1) {
    LOGW("crop leaves nothing of %dx%d", W, H);
    return false;
  }

  auto frame = std::make_unique<CFrameBuffer>();
  frame->width = width;
  frame->height = height;
  frame->bitsPerPixel = picture.GetBPP() >= 32 ? 32 : 24;
  CFrameBuffer::Allocate(frame.get());
  if (!frame->pixels) return false;
  const int64_t stride = FrameStride(width, frame->bitsPerPixel);
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(picture.GetPixelAddress(0, y + top));
    // Rows are stored bottom-up: of 100 rows, picture row 0 goes to row 99.
    ConvertRow(picture, row, left, width, frame->pixels + (height - 1 - y) * stride);
  }

  {
    CLockGuard guard(&m_cacheLock);
    // Cleared again in the same locked step as the insert, so scaled copies of another picture
    // cannot remain beside the new one.
    ClearCache();
    m_width = width;
    m_height = height;
    m_cache[width] = std::move(frame);
    m_dirty = true;
  }
  // Records the crop really used, so a path read that already took in a new crop is not followed
  // by a second read for it.
  for (int i = 0; i < 4; ++i) m_appliedCrop[i] = crop[i];
  return true;
}

// The caller holds m_cacheLock.
void CImagePlayer::ClearCache() { m_cache.clear(); }

// Needs a current GL context. The pixels are uploaded once per picture read, when m_dirty is set;
// other calls just return the existing texture name. False until a first picture has been read.
bool CImagePlayer::GetTexture(unsigned* texture, IPBO* pbo, SIZE* size) {
  if (!texture || !pbo) return false;
  CLockGuard guard(&m_cacheLock);
  if (m_width < 1 || m_height < 1) return false;
  if (size) *size = SIZE{m_width, m_height};
  if (m_texture == 0) m_texture = CGLObjectFactory::CreateTexture();
  if (m_dirty) {
    pbo->Resize(m_width, m_height);
    auto it = m_cache.find(m_width);
    if (it != m_cache.end()) {
      const CFrameBuffer& picture = *it->second;
      const auto len = static_cast<unsigned>(FrameStride(picture.width, 24) * picture.height);
      if (picture.bitsPerPixel == 24) {
        pbo->UploadTextureFrom(m_texture, picture.pixels, len, GL_BGR);
      } else {
        // The upload buffers of the output thread are 24-bit: alpha goes, the rows stay aligned.
        CFrameBuffer bgr;
        bgr.width = picture.width;
        bgr.height = picture.height;
        StoreFrame(&bgr, picture.pixels, DescOf(picture));
        if (bgr.pixels) pbo->UploadTextureFrom(m_texture, bgr.pixels, len, GL_BGR);
      }
    }
    m_dirty = false;
  }
  *texture = m_texture;
  return true;
}

bool CImagePlayer::DrawToRect(CFrameBuffer* destination, const RECT* rect) {
  if (!destination || !rect) return false;
  CLockGuard guard(&m_cacheLock);
  if (m_cache.empty()) return false;
  const int key = rect->right - rect->left;
  const int rectHeight = rect->bottom - rect->top;
  if (key < 1 || rectHeight < 1) return false;
  auto it = m_cache.find(key);
  if (it == m_cache.end()) {
    // The entry under m_width is the picture as read, and scaled copies are made from it rather
    // than from each other.
    auto own = m_cache.find(m_width);
    if (own == m_cache.end()) return false;
    // One scaled copy per width: made for the first rectangle of that width, it serves the rest.
    auto scaled = std::make_unique<CFrameBuffer>();
    scaled->fitMode = destination->fitMode;
    scaled->width = key;
    scaled->height = rectHeight;
    StoreFrame(scaled.get(), own->second->pixels, DescOf(*own->second));
    if (!scaled->pixels) return false;
    it = m_cache.emplace(key, std::move(scaled)).first;
  }
  const CFrameBuffer& entry = *it->second;
  // A 32-bit entry has alpha and is blended at the rectangle's corner; a 24-bit one is opaque and
  // is copied.
  if (entry.bitsPerPixel == 32) {
    const POINT at{rect->left, rect->top};
    BlendFrameAt(destination->pixels, destination->width, destination->height, destination->bitsPerPixel, &at,
                 entry.pixels, entry.width, entry.height, 32);
  } else {
    CopyFrameToRect(destination, rect, entry.pixels, DescOf(entry));
  }
  return true;
}

std::wstring CImagePlayer::GetLoadedPath() {
  CLockGuard guard(&m_pathLock);
  return m_loadedPath;
}

bool CImagePlayer::GetPath(wchar_t* out) {
  if (!out) return false;
  const std::wstring path = GetLoadedPath();
  // The buffer must hold kPicturePathMax characters plus the terminating zero.
  const size_t n = std::min(path.size(), kPicturePathMax);
  std::wmemcpy(out, path.c_str(), n);
  out[n] = L'\0';
  return true;
}

// Needs the GL context that owns the texture to be current. Zeroing the name makes the next
// GetTexture create a new one.
void CImagePlayer::ReleaseTexture() {
  CLockGuard guard(&m_cacheLock);
  if (m_texture != 0) {
    const GLuint name = m_texture;
    glDeleteTextures(1, &name);
    m_texture = 0;
  }
}

// Accepts only 24-bit and 32-bit pictures and converts between the two; indexed and 16-bit files
// give false. The size fields are set only after the buffer is known to hold stride * H bytes.
bool LoadImageToFrameBuffer(CFrameBuffer* buffer, const wchar_t* path, int bits, bool bottomUp) {
  if (!buffer || !path || (bits != 24 && bits != 32)) return false;
  CImage picture;
  if (FAILED(picture.Load(path)) || picture.IsNull()) return false;
  const int pictureBits = picture.GetBPP();
  if (pictureBits != 24 && pictureBits != 32) return false;
  const int W = picture.GetWidth(), H = picture.GetHeight();
  const int64_t stride = FrameStride(W, bits);
  EnsureFrameCapacity(buffer, W, H, bits);
  if (!buffer->pixels || buffer->capacity < stride * H) return false;
  buffer->width = W;
  buffer->height = H;
  for (int y = 0; y < H; ++y) {
    const auto* in = static_cast<const uint8_t*>(picture.GetPixelAddress(0, y));
    // With bottomUp and a height of 100, picture row 0 is written to row 99; otherwise to row 0.
    uint8_t* out = buffer->pixels + (bottomUp ? H - 1 - y : y) * stride;
    if (bits == pictureBits) {
      std::memcpy(out, in, static_cast<size_t>(stride));
    } else if (bits == 32) {
      for (int x = 0; x < W; ++x) {
        std::memcpy(out + x * 4, in + x * 3, 3);
        // A 24-bit source has no alpha, so each pixel is made fully opaque.
        out[x * 4 + 3] = 255;
      }
    } else {
      for (int x = 0; x < W; ++x) std::memcpy(out + x * 3, in + x * 4, 3);
    }
  }
  return true;
}
