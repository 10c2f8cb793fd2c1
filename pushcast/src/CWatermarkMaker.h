// Draws the stream's overlay into every picture before it is encoded: one of three logos (chosen by
// the lensfeed type), under it a date and time line, and under that an identification text. Logos
// come from 32-bit picture files scaled with the output width; text lines are drawn without
// antialiasing on a key colour that becomes transparent, with a one-pixel shadow.
//
// Threads: the owner writes the settings before its streaming thread starts; the streaming thread
// loads logos, renders the text and refreshes the time line; the capturer's decode thread calls
// BlendWatermarks. The maker's lock guards the bitmaps; SetLensfeedType is allowed at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/CLock.h"
#include "win32/base.h"

namespace pushcast {

class CTextPainter;

class CWatermarkMaker {
 public:
  static constexpr int kLineBytes = 691200;   // each text line bitmap and the read-back buffer
  static constexpr int kClockBytes = 307200;  // the clock line of the two-line time display
  static constexpr COLORREF kKeyColor = 0xC0C0C0;

  CWatermarkMaker();
  CWatermarkMaker(const CWatermarkMaker&) = delete;
  CWatermarkMaker& operator=(const CWatermarkMaker&) = delete;
  virtual ~CWatermarkMaker();

  // Settings (owner's thread, before the streaming thread starts). Null texts clear; texts are cut
  // to their buffers (260 characters for a logo path, 512 for the identification text, 32 for the
  // face name, each with its terminator).
  void SetScale(float scale);
  void SetLogoPath(int index, const wchar_t* path);
  void SetLogoPosition(int x, int y);
  void SetIdText(const wchar_t* text);
  void SetTextPosition(int x, int y);
  void SetTimeDispMode(int mode);
  void SetTimePosition(int x, int y);
  void SetFontSize(int points);
  void SetFontName(const wchar_t* face);
  void SetTextColor(COLORREF color);
  void SetShadowColor(COLORREF color);
  void SetStyle(bool bold, bool italic, bool underline);
  void SetLensfeedType(int type) { m_lensfeedType = type; }
  int GetLensfeedType() const { return m_lensfeedType.load(); }

  // Streaming thread. Loads logo `index` (0 to 2) from its path; an unusable file leaves it empty.
  void LoadLogo(int index);
  // Renders the identification text into its bitmap.
  void MakeIdTextBitmap();
  // Redraws the time line when the displayed time has changed.
  void RefreshTime();

  // Decode thread: draws the overlay into a 24-bit BGR picture (top row first).
  void BlendWatermarks(unsigned char* bgr, int width, int height, int stride);

  // Loads one logo: 4 bytes a pixel (blue, green, red, alpha), top row first, scaled by the logo
  // scale. False (and an empty bitmap) for a missing, undecodable or not 32-bit file.
  bool LoadLogo(const wchar_t* path, int* width, int* height, std::vector<unsigned char>* bitmap);
  // Renders one line into `dst` (capacity bytes): width × height × 4 bytes, alpha 0 on the key
  // colour. A line larger than the capacity is cut at the right, then at the bottom. False for an
  // empty text or when the font cannot be made.
  bool MakeTextBitmap(const wchar_t* text, unsigned char* dst, int capacity, int* width, int* height);
  // Alpha-blends a bitmap into a picture with its top-left corner at (x, y); nothing when (x, y) lies
  // outside the picture; the bitmap is cut at the picture's edges.
  void Blit(const unsigned char* bitmap, int bitmapWidth, int bitmapHeight, unsigned char* bgr, int width, int height,
            int stride, int x, int y);

  // Read-outs for tests and the owner.
  void GetTimeBitmap(std::vector<unsigned char>* bitmap, int* width, int* height);
  void GetTextBitmap(std::vector<unsigned char>* bitmap, int* width, int* height);
  void GetLogoSize(int index, int* width, int* height);
  void GetTimePosition(int* x, int* y);
  void GetTextPosition(int* x, int* y);

 private:
  struct Logo {
    wchar_t path[260] = {0};
    std::vector<unsigned char> bitmap;
    int width = 0;
    int height = 0;
  };
  CTextPainter* Painter();

  CLock m_lock;
  float m_scale = 1.0f;
  Logo m_logos[3];
  int m_logoX = 0;
  int m_logoY = 0;
  int m_timeMode = 0;
  int m_timeX = 0;
  int m_timeY = 0;
  int64_t m_lastDrawn = 0;  // seconds of the local calendar, as last drawn
  int m_timeWidth = 0;
  int m_timeHeight = 0;
  std::unique_ptr<unsigned char[]> m_timeBuffer;
  wchar_t m_idText[512] = {0};
  int m_textX = 0;
  int m_textY = 0;
  std::unique_ptr<unsigned char[]> m_textBuffer;
  int m_textWidth = 0;
  int m_textHeight = 0;
  std::unique_ptr<unsigned char[]> m_readBack;
  std::unique_ptr<unsigned char[]> m_clockBuffer;
  wchar_t m_fontName[32] = L"Arial";
  wchar_t m_fontStyle[32] = L"Regular";  // kept for the settings' sake; drawing does not use it
  int m_fontSize = 10;
  COLORREF m_textColor = 0xFFFFFF;
  COLORREF m_shadowColor = 0x282828;
  bool m_bold = false;
  bool m_italic = false;
  bool m_underline = false;
  int m_alpha = 255;
  // Made on the first rendering and kept: later changes of face, size or style do not change it.
  std::unique_ptr<CTextPainter> m_painter;
  bool m_painterTried = false;
  std::atomic<int> m_lensfeedType{1};
};

}  // namespace pushcast
