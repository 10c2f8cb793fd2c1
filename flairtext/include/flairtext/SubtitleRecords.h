// The plain records that describe every animated overlay (subtitles, scenes, widgets, atmosphere
// animations), shared by the desktop application, the engine and the subtitle library, and the
// record of the two subtitle sections of the settings file. They cross library borders by pointer,
// so field order and widths are fixed; the receiver copies what it is given.
//
// Threads: plain data; whoever holds a record serialises its use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/base.h"  // RECT, POINT

// Where a layer starts and how it moves.
struct MovingInfo {
  RECT moving_rect;                 // movement and clip area, in subtitle coordinates
  POINT start_pos;                  // top-left corner at the start of a pass
  int32_t direction;                // 1 right, 2 left, 3 down, 4 up; anything else stands still
  int32_t speed_in_pixels_per_sec;  // 0 stands still
  bool is_cyclically_moving;        // wraps around instead of ending the pass at the edge

  MovingInfo()
      : moving_rect{0, 0, 0, 0},
        start_pos{0, 0},
        direction(0),
        speed_in_pixels_per_sec(0),
        is_cyclically_moving(false) {}
};

// The fill of a text: a colour or a two-colour gradient.
struct FontColorInfo {
  uint32_t color;      // first fill colour
  uint32_t color2;     // second gradient colour
  float gradient_dir;  // gradient angle in degrees
  int32_t opacity;     // percent
  int32_t opacity2;    // percent
};

struct FontOutlineInfo {
  bool is_use;
  float size;
  uint32_t color;
  int32_t opacity;  // percent
};

// How a text is drawn.
struct FontInfo {
  wchar_t face[32];
  int32_t face_size;  // points
  bool bold;
  bool italic;
  bool underline;
  bool strikeout;
  bool vertical;
  int32_t horizontal_alignment;  // 0 near, 1 centre, 2 far
  int32_t vertical_alignment;    // 0 near, 1 centre, 2 far
  FontColorInfo font_color;
  uint32_t box_color;   // filled box behind the text
  int32_t box_opacity;  // percent; 0 shows no box
  FontOutlineInfo outline;

  FontInfo()
      : face{},
        face_size(16),
        bold(false),
        italic(false),
        underline(false),
        strikeout(false),
        vertical(false),
        horizontal_alignment(0),
        vertical_alignment(0),
        font_color{0, 0, 0.0f, 100, 100},
        box_color(0xFFFFFF),
        box_opacity(0),
        outline{false, 0.0f, 0, 100} {}
};

// The background panel behind a text.
struct BackgroundInfo {
  uint32_t color;
  int32_t opacity;     // percent; 0 or less shows no panel
  bool is_overspread;  // true: the whole moving_rect; false: only the drawn text

  BackgroundInfo() : color(0), opacity(0), is_overspread(false) {}
};

// The Flash animation layer of an object.
struct FlashInfo {
  wchar_t file[260];  // full path of the Flash file
  bool is_cyclically_playing;
  MovingInfo moving_info;
};

// The text layer of an object.
struct SubtitleInfo {
  static constexpr size_t kTextCapacity = 65536;  // 65 535 characters and the terminator

  wchar_t text[kTextCapacity];
  FontInfo font_info;
  MovingInfo moving_info;

  // Every writer copies a terminated text in; the first character is cleared so that a record
  // read before that holds the empty text rather than stray memory.
  SubtitleInfo() { text[0] = L'\0'; }
};

// One animated object of up to three layers. The entry owns its parts: each is one record made with
// new, freed with FreeFlashPackageConfig.
struct FlashPackageConfig {
  FlashInfo* flash = nullptr;
  SubtitleInfo* subtitle = nullptr;
  BackgroundInfo* bkground = nullptr;
  int32_t playTimes = 0;     // passes the player plays
  int32_t dynamicTimes = 0;  // passes when the text moves
  int32_t staticTimes = 0;   // passes when the text stands still
};

// Frees every part of an entry and sets its pointers to null; the counts stay.
inline void FreeFlashPackageConfig(FlashPackageConfig* entry) {
  if (!entry) return;
  delete entry->flash;
  delete entry->subtitle;
  delete entry->bkground;
  entry->flash = nullptr;
  entry->subtitle = nullptr;
  entry->bkground = nullptr;
}

// The parsed configuration of one animation package: at most three objects.
struct FlashPackage {
  static constexpr uint32_t kMaxEntries = 3;

  wchar_t product[128] = {};
  wchar_t version[32] = {};
  uint32_t count = 0;  // entries in use
  FlashPackageConfig entries[kMaxEntries] = {};

  FlashPackage() = default;
  // Owns the parts of its entries: copying would free them twice.
  FlashPackage(const FlashPackage&) = delete;
  FlashPackage& operator=(const FlashPackage&) = delete;
  // When it returns, the parts of all three entries are freed.
  ~FlashPackage() {
    for (FlashPackageConfig& entry : entries) FreeFlashPackageConfig(&entry);
  }
};

// Frees the parts of the entries in use and sets count to 0; product and version stay. Clearing
// twice is the same as clearing once.
inline void ClearFlashPackage(FlashPackage* package) {
  if (!package) return;
  uint32_t used = package->count < FlashPackage::kMaxEntries ? package->count : FlashPackage::kMaxEntries;
  for (uint32_t i = 0; i < used; ++i) FreeFlashPackageConfig(&package->entries[i]);
  package->count = 0;
}

// The subtitle panel's state: sections "subtitle" and "multipleSubtitle" of the settings file. The
// multi-line fields lie between isRolling and the single-line positions, and the last four fields
// are the palette cells (single text, single background, multi-line text, multi-line background).
struct SubtitleSettings {
  bool enableFontBold;
  bool enableFontTilt;
  bool enableFontLine;
  int32_t subtitleFontFormat;
  int32_t subtitleFontSize;
  int32_t subtitleRollSpeed;
  int32_t subtitleTextHeight;
  int32_t rollDirection;
  bool enableCommonType;
  bool enablePkType;
  uint32_t fontColor;            // ARGB
  uint32_t fontbackgroundcolor;  // ARGB
  wchar_t edittext[260];
  bool enableOpenSubtitle;
  wchar_t selectedTemplate[260];  // empty: the plain template
  int32_t isRolling;
  int32_t isMultipleSubtitle;
  int32_t subtitleMultipleFontFormat;
  int32_t subtitleMultipleFontSize;
  uint32_t fontColorMultiple;            // ARGB
  uint32_t fontbackgroundcolorMultiple;  // ARGB
  wchar_t edittextMultiple[260];
  int32_t multipleBasePointX;
  int32_t multipleBasePointY;
  int32_t singleStartPosX;
  int32_t singleStartPosY;
  int32_t basePointX;
  int32_t basePointY;
  int32_t singleFontType;
  int32_t singleFontBkType;
  int32_t multipleFontType;
  int32_t multipleFontBkType;
};

// Geometry helpers; the rectangle helpers work on a copy.
inline POINT MakePoint(LONG x, LONG y) { return POINT{x, y}; }
inline RECT OffsetRectBy(const RECT& rect, LONG dx, LONG dy) {
  return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
inline RECT OffsetRectBack(const RECT& rect, LONG dx, LONG dy) {
  return RECT{rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
}

static_assert(sizeof(bool) == 1, "flags are one byte");
static_assert(offsetof(FontInfo, italic) == offsetof(FontInfo, bold) + 1 &&
                  offsetof(FontInfo, underline) == offsetof(FontInfo, bold) + 2 &&
                  offsetof(FontInfo, strikeout) == offsetof(FontInfo, bold) + 3 &&
                  offsetof(FontInfo, vertical) == offsetof(FontInfo, bold) + 4,
              "the five font flags lie in consecutive bytes");
static_assert(offsetof(SubtitleSettings, multipleFontBkType) + sizeof(int32_t) == sizeof(SubtitleSettings),
              "the palette cells are the record's last fields");
