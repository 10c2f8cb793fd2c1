/*
 * Prepares logos, an ID text line and a time display as 4-byte bitmaps with alpha, and blends them
 * into 3-byte video frames. Settings come first, then LoadLogo and MakeIdTextBitmap build the
 * fixed parts, while RefreshTime redraws the time when it changes. BlendWatermarks picks a logo by
 * lens feed type and stacks the time and the ID text below it, centred. Bitmaps and their sizes
 * are replaced under m_lock, so a frame is not blended from a half-written one.
 */
#include "src/CWatermarkMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

extern "C" {
#include <libswscale/swscale.h>
}

#include "gdiplus/CImage.h"
#include "log.h"
#include "src/CTextPainter.h"

namespace pushcast {
namespace {

// Serialises logo decoding across every watermark maker of the process.
std::mutex& ImageLoadingLock() {
  static std::mutex lock;
  return lock;
}

// The size counts characters including the terminator, so a longer text is cut: with 260, at most
// 259 characters are kept. Null gives an empty text.
void CopyWide(wchar_t* dst, size_t size, const wchar_t* src) {
  if (!src) {
    dst[0] = L'\0';
    return;
  }
  const size_t n = std::min(wcslen(src), size - 1);
  wmemcpy(dst, src, n);
  dst[n] = L'\0';
}

// Counts days from 1970-01-01. Years are taken to begin in March, which puts the leap day last:
// 1970-01-01 counts as year 1969, day 306, in era 4, giving 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The fields are taken as they stand, with no time zone applied; the number only has to turn back
// into the same fields in CalendarFields.
int64_t CalendarSeconds(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// Year, month, day, hour, minute and second back from CalendarSeconds.
void CalendarFields(int64_t seconds, int f[6]) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division rounds towards zero, so times before 1970 need a correction: -1 becomes day -1 with
  // 86399 seconds left, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Months count from March here, so 10 and 11 are January and February, which belong to the next
  // calendar year; the year below gets 1 added for them.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  f[0] = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
  f[1] = static_cast<int>(m);
  f[2] = static_cast<int>(d);
  f[3] = static_cast<int>(rest / 3600);
  f[4] = static_cast<int>(rest / 60 % 60);
  f[5] = static_cast<int>(rest % 60);
}

}  // namespace

CWatermarkMaker::CWatermarkMaker()
    : m_timeBuffer(new unsigned char[kLineBytes]()),
      m_textBuffer(new unsigned char[kLineBytes]()),
      m_readBack(new unsigned char[kLineBytes]()),
      m_clockBuffer(new unsigned char[kClockBytes]()) {}

CWatermarkMaker::~CWatermarkMaker() {
  CAutoLock lock(m_lock);
  for (Logo& logo : m_logos) logo.bitmap.clear();
  m_painter.reset();
}

// Used while a logo is loaded, so it has to be set before LoadLogo; a logo already loaded keeps
// its size.
void CWatermarkMaker::SetScale(float scale) { m_scale = scale; }

void CWatermarkMaker::SetLogoPath(int index, const wchar_t* path) {
  if (index < 0 || index > 2) return;
  CopyWide(m_logos[index].path, 260, path);
}

void CWatermarkMaker::SetLogoPosition(int x, int y) {
  m_logoX = x;
  m_logoY = y;
}

void CWatermarkMaker::SetIdText(const wchar_t* text) { CopyWide(m_idText, 512, text); }

void CWatermarkMaker::SetTextPosition(int x, int y) {
  CAutoLock lock(m_lock);
  m_textX = x;
  m_textY = y;
}

void CWatermarkMaker::SetTimeDispMode(int mode) { m_timeMode = mode; }

void CWatermarkMaker::SetTimePosition(int x, int y) {
  CAutoLock lock(m_lock);
  m_timeX = x;
  m_timeY = y;
}

void CWatermarkMaker::SetFontSize(int points) { m_fontSize = points; }

void CWatermarkMaker::SetFontName(const wchar_t* face) { CopyWide(m_fontName, 32, face); }

void CWatermarkMaker::SetTextColor(COLORREF color) { m_textColor = color; }

void CWatermarkMaker::SetShadowColor(COLORREF color) { m_shadowColor = color; }

void CWatermarkMaker::SetStyle(bool bold, bool italic, bool underline) {
  m_bold = bold;
  m_italic = italic;
  m_underline = underline;
}

// Decodes into local variables and takes m_lock only for the swap, so blending isn't held up by
// file reading or scaling. After a failed load the logo is empty with size 0, and BlendWatermarks
// draws nothing for it.
void CWatermarkMaker::LoadLogo(int index) {
  if (index < 0 || index > 2) return;
  Logo& logo = m_logos[index];
  wchar_t line[300];
  swprintf(line, 300, L"logo %d %ls\n", index, logo.path);
  OutputDebugStringW(line);
  std::vector<unsigned char> bitmap;
  int width = 0, height = 0;
  LoadLogo(logo.path, &width, &height, &bitmap);
  CAutoLock lock(m_lock);
  logo.bitmap.swap(bitmap);
  logo.width = width;
  logo.height = height;
}

bool CWatermarkMaker::LoadLogo(const wchar_t* path, int* width, int* height, std::vector<unsigned char>* bitmap) {
  *width = 0;
  *height = 0;
  bitmap->clear();
  if (!path || !*path) return false;
  CImage image;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> guard(ImageLoadingLock());
    if (FAILED(image.Load(path))) return false;
    w = image.GetWidth();
    h = image.GetHeight();
    // Only 32-bit images are accepted, as the blending reads a fourth byte, the alpha, from each
    // pixel.
    if (image.IsNull() || w <= 0 || h <= 0 || image.GetBPP() != 32) return false;
    bitmap->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Copied row by row through the image's own row addresses, so the result is packed and top row
    // first however the image stores its rows.
    for (int y = 0; y < h; ++y) {
      memcpy(bitmap->data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4, image.GetPixelAddress(0, y),
             static_cast<size_t>(w) * 4);
    }
  }
  *width = w;
  *height = h;
  // Scales within 0.1 of 1 keep the logo as it is: a 1024 wide landscape output (1.07) doesn't
  // resample it, a 1280 wide one (1.33) does.
  if (std::fabs(m_scale - 1.0f) > 0.1f) {
    // The height follows from the rounded width to keep the proportions: a 200 x 100 logo at
    // 1.3333 becomes 267 wide and 100 * 267 / 200 = 133 high.
    const int newWidth = static_cast<int>(w * m_scale + 0.5);
    const int newHeight = newWidth > 0 ? static_cast<int>(static_cast<int64_t>(h) * newWidth / w) : 0;
    if (newWidth > 0 && newHeight > 0) {
      SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_BGRA, newWidth, newHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                          nullptr, nullptr, nullptr);
      if (scaler) {
        std::vector<unsigned char> scaled(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4);
        const uint8_t* src[4] = {bitmap->data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {w * 4, 0, 0, 0};
        uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {newWidth * 4, 0, 0, 0};
        // Pixels and size change together, and only after a complete scaling; otherwise the
        // unscaled logo stays in use.
        if (sws_scale(scaler, src, srcStride, 0, h, dst, dstStride) == newHeight) {
          bitmap->swap(scaled);
          *width = newWidth;
          *height = newHeight;
        }
        sws_freeContext(scaler);
      }
    }
  }
  return true;
}

// The painter is built at the first text drawn, from the font settings of that moment, and then
// kept, so the settings must come first. A failed attempt is remembered too, and null is returned
// from then on.
CTextPainter* CWatermarkMaker::Painter() {
  if (!m_painterTried) {
    m_painterTried = true;
    // Character height in pixels at the screen's 96 dots per inch, rounded as MulDiv rounds.
    const int heightPx = (m_fontSize * 96 + 36) / 72;
    // The height works out as (12 * 96 + 36) / 72 = 16 pixels for 12 points.
    m_painter = std::make_unique<CTextPainter>(m_fontName, heightPx, m_bold ? 700 : 400, m_italic, m_underline);
    if (!m_painter->IsValid()) m_painter.reset();
  }
  return m_painter.get();
}

// Renders the line into m_readBack on the key colour, then copies it to dst with an alpha for each
// pixel. The capacity is in bytes and must not exceed kLineBytes, the size of m_readBack. On
// failure the size stays 0 x 0, which callers store to mean that there is nothing to draw.
bool CWatermarkMaker::MakeTextBitmap(const wchar_t* text, unsigned char* dst, int capacity, int* width, int* height) {
  CAutoLock lock(m_lock);
  *width = 0;
  *height = 0;
  if (!text || !*text || !dst || capacity < 16) return false;
  CTextPainter* painter = Painter();
  int measuredWidth = 0, measuredHeight = 0;
  if (!painter || !painter->Measure(text, &measuredWidth, &measuredHeight)) return false;
  // Adds 4 to 7 columns so that the width is a multiple of 4: 100 becomes 104 and 101 becomes 108.
  // The extra columns and the extra row below leave room for the shadow, drawn one pixel right and
  // down.
  int64_t w = (static_cast<int64_t>(measuredWidth) + 4 + 3) / 4 * 4;
  int64_t h = static_cast<int64_t>(measuredHeight) + 1;
  // A line larger than the buffer is cut: at the right first, then at the bottom.
  const int64_t pixels = capacity / 4;
  // Limiting the height to a quarter of the pixels leaves a width of at least 4 for the next step.
  if (h > pixels / 4) h = std::max<int64_t>(1, pixels / 4);
  // With room for 1000 pixels, a line of 60 x 25 is cut to 1000 / 25 = 40 columns, already a
  // multiple of 4.
  if (w * h > pixels) w = pixels / h / 4 * 4;
  if (w <= 0 || h <= 0) return false;
  const size_t bytes = static_cast<size_t>(w * h * 4);
  memset(m_readBack.get(), 0, bytes);
  if (!painter->Render(text, static_cast<int>(w), static_cast<int>(h), kKeyColor, m_shadowColor, m_textColor,
                       m_readBack.get())) {
    return false;
  }
  // The key is split into bytes in the order in which the painter writes them, blue first.
  const unsigned char keyB = static_cast<unsigned char>(kKeyColor >> 16);
  const unsigned char keyG = static_cast<unsigned char>(kKeyColor >> 8);
  const unsigned char keyR = static_cast<unsigned char>(kKeyColor);
  for (size_t i = 0; i < bytes; i += 4) {
    const unsigned char* p = m_readBack.get() + i;
    dst[i] = p[0];
    dst[i + 1] = p[1];
    dst[i + 2] = p[2];
    // Background is recognised by an exact match with the key colour and becomes fully
    // transparent; text and shadow both get the common alpha.
    dst[i + 3] = (p[0] == keyB && p[1] == keyG && p[2] == keyR) ? 0 : static_cast<unsigned char>(m_alpha);
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

void CWatermarkMaker::MakeIdTextBitmap() {
  int w = 0, h = 0;
  // MakeTextBitmap takes the same lock again on this thread, so m_lock has to be re-entrant.
  // Holding it here keeps the buffer and its size in step.
  CAutoLock lock(m_lock);
  MakeTextBitmap(m_idText, m_textBuffer.get(), kLineBytes, &w, &h);
  m_textWidth = w;
  m_textHeight = h;
}

// Meant to be called often: it compares the clock with the time last drawn and renders only when a
// field in use has changed.
void CWatermarkMaker::RefreshTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int64_t seconds = CalendarSeconds(now);
  int last[6];
  CalendarFields(m_lastDrawn, last);
  const int cur[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  // Fields that must differ for a redraw: date 3, hour 4, minute 5, second 6.
  int fields = 0;
  // Larger fields are compared as well as the smallest one shown. In mode 2, 10:15:07 to 10:15:59
  // causes no redraw, but 10:16:00 does, and so does the same minute of another hour.
  switch (m_timeMode) {
    case 1:
      fields = 6;
      break;
    case 2:
      fields = 5;
      break;
    case 3:
      fields = 4;
      break;
    case 4:
      fields = 3;
      break;
    case 5:
      fields = 6;
      break;
    default:
      return;
  }
  bool changed = false;
  for (int i = 0; i < fields; ++i) changed = changed || last[i] != cur[i];
  if (!changed) return;
  m_lastDrawn = seconds;

  wchar_t text[64];
  // Held until the size is stored, so BlendWatermarks can't combine a new buffer with an old
  // width.
  CAutoLock lock(m_lock);
  int w = 0, h = 0;
  switch (m_timeMode) {
    case 1:
      swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", cur[0], cur[1], cur[2], cur[3], cur[4], cur[5]);
      break;
    case 2:
      swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d", cur[0], cur[1], cur[2], cur[3], cur[4]);
      break;
    case 3:
      swprintf(text, 64, L"%04d-%02d-%02d %02d", cur[0], cur[1], cur[2], cur[3]);
      break;
    case 4:
      swprintf(text, 64, L"%04d-%02d-%02d", cur[0], cur[1], cur[2]);
      break;
    case 5: {
      // Two lines: the date, one empty row, then the clock.
      memset(m_timeBuffer.get(), 0, kLineBytes);
      // The buffer was cleared first, so the gap row and the space beside a narrower clock have
      // alpha 0 and stay transparent.
      swprintf(text, 64, L"%04d-%02d-%02d", cur[0], cur[1], cur[2]);
      MakeTextBitmap(text, m_timeBuffer.get(), kLineBytes, &w, &h);
      wchar_t clock[32];
      swprintf(clock, 32, L"  %02d:%02d:%02d ", cur[3], cur[4], cur[5]);
      int cw = 0, ch = 0;
      MakeTextBitmap(clock, m_clockBuffer.get(), kClockBytes, &cw, &ch);
      if (w > 0 && h > 0) {
        const int rowBytes = w * 4;
        // The number of rows of the date's width that fit the buffer; clock rows beyond it are
        // dropped.
        const int maxRows = kLineBytes / rowBytes;
        // Copying starts one row below the date. A date 21 rows high and a clock of 21 rows fill
        // rows 22 to 42, making the bitmap 43 rows high.
        int rows = h + 1;
        // Both lines share the date's row length, so a wider clock is cut at the right.
        const int copyWidth = std::min(cw, w);
        for (int r = 0; r < ch && rows < maxRows; ++r, ++rows) {
          memcpy(m_timeBuffer.get() + static_cast<size_t>(rows) * static_cast<size_t>(rowBytes),
                 m_clockBuffer.get() + static_cast<size_t>(r) * static_cast<size_t>(cw) * 4,
                 static_cast<size_t>(copyWidth) * 4);
        }
        h = rows;
      }
      m_timeWidth = w;
      m_timeHeight = h;
      // The bitmap is finished here; the shared rendering below would overwrite it with the date
      // alone.
      return;
    }
  }
  MakeTextBitmap(text, m_timeBuffer.get(), kLineBytes, &w, &h);
  m_timeWidth = w;
  m_timeHeight = h;
}

void CWatermarkMaker::BlendWatermarks(unsigned char* bgr, int width, int height, int stride) {
  if (!bgr) return;
  CAutoLock lock(m_lock);
  const int type = m_lensfeedType.load();
  // Types 1 and 2 select their own logo; any other value falls back to the first.
  const Logo& logo = m_logos[type == 2 ? 2 : type == 1 ? 1 : 0];
  // The other marks are placed relative to the logo, so without one nothing is drawn.
  if (logo.width <= 0 || logo.height <= 0) return;
  Blit(logo.bitmap.data(), logo.width, logo.height, bgr, width, height, stride, m_logoX, m_logoY);
  if (m_timeMode != 0 && m_timeWidth > 0 && m_timeHeight > 0) {
    // Recomputed for each frame, replacing the position given by SetTimePosition. With a 200 x 100
    // logo at (20, 10), a time 120 wide goes to y = 110 and x = 20 + 100 - 60 = 60.
    m_timeY = m_logoY + logo.height;
    m_timeX = m_logoX + logo.width / 2 - m_timeWidth / 2;
    Blit(m_timeBuffer.get(), m_timeWidth, m_timeHeight, bgr, width, height, stride, m_timeX, m_timeY);
  }
  if (m_textWidth > 0 && m_textHeight > 0) {
    // Placed under the time and centred on it: below a 120 x 20 time at (60, 110), a text 80 wide
    // goes to (80, 130).
    m_textY = m_timeY + m_timeHeight;
    m_textX = m_timeX + m_timeWidth / 2 - m_textWidth / 2;
    Blit(m_textBuffer.get(), m_textWidth, m_textHeight, bgr, width, height, stride, m_textX, m_textY);
  }
}

void CWatermarkMaker::Blit(const unsigned char* bitmap, int bitmapWidth, int bitmapHeight, unsigned char* bgr,
                           int width, int height, int stride, int x, int y) {
  // A bitmap whose top left corner lies outside the frame is skipped entirely, while one that
  // passes the right or bottom edge is cut there.
  if (!bitmap || !bgr || x < 0 || x >= width || y < 0 || y >= height) return;
  CAutoLock lock(m_lock);
  const int rows = std::min(bitmapHeight, height - y);
  const int cols = std::min(bitmapWidth, width - x);
  for (int r = 0; r < rows; ++r) {
    const unsigned char* src = bitmap + static_cast<size_t>(r) * static_cast<size_t>(bitmapWidth) * 4;
    unsigned char* dst = bgr + static_cast<ptrdiff_t>(y + r) * stride + static_cast<ptrdiff_t>(x) * 3;
    for (int c = 0; c < cols; ++c, src += 4, dst += 3) {
      const int a = src[3];
      // Opaque pixels are copied and those with alpha 0 leave the frame unchanged; only values
      // between need the mixing below.
      if (a == 255) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else if (a > 0) {
        for (int k = 0; k < 3; ++k) {
          // With alpha 128, a source of 200 over 100 gives 200 * 128 / 255 = 100 plus 100 * 127 /
          // 255 = 49, so 149; each part is rounded down.
          const int v = src[k] * a / 255 + dst[k] * (255 - a) / 255;
          dst[k] = static_cast<unsigned char>(std::min(v, 255));
        }
      }
    }
  }
}

// Hands out a copy made under the lock, so the pixels match the returned size even while
// RefreshTime runs on another thread.
void CWatermarkMaker::GetTimeBitmap(std::vector<unsigned char>* bitmap, int* width, int* height) {
  CAutoLock lock(m_lock);
  *width = m_timeWidth;
  *height = m_timeHeight;
  bitmap->assign(m_timeBuffer.get(), m_timeBuffer.get() + static_cast<size_t>(m_timeWidth) * m_timeHeight * 4);
}

void CWatermarkMaker::GetTextBitmap(std::vector<unsigned char>* bitmap, int* width, int* height) {
  CAutoLock lock(m_lock);
  *width = m_textWidth;
  *height = m_textHeight;
  bitmap->assign(m_textBuffer.get(), m_textBuffer.get() + static_cast<size_t>(m_textWidth) * m_textHeight * 4);
}

void CWatermarkMaker::GetLogoSize(int index, int* width, int* height) {
  CAutoLock lock(m_lock);
  *width = index >= 0 && index <= 2 ? m_logos[index].width : 0;
  *height = index >= 0 && index <= 2 ? m_logos[index].height : 0;
}

// Gives the place computed by the last blend that drew the time, or the one set by SetTimePosition
// if none has since.
void CWatermarkMaker::GetTimePosition(int* x, int* y) {
  CAutoLock lock(m_lock);
  *x = m_timeX;
  *y = m_timeY;
}

void CWatermarkMaker::GetTextPosition(int* x, int* y) {
  CAutoLock lock(m_lock);
  *x = m_textX;
  *y = m_textY;
}

}  // namespace pushcast
