/*
 * Keeps the cameras, camera formats and audio inputs reported by the streaming engine, with a
 * current row for each. A camera refresh fills the fixed device tables and then rebuilds the
 * format list of the current camera; a new output size rebuilds that list too. Format entries are
 * stored as display text, and ParseEntry reads format and size back from it when a configuration
 * or a best format is wanted. SetStreams has to come before Init, which otherwise finds no
 * devices. Public operations share one re-entrant lock, so they can call each other while holding
 * it.
 */
#include "models/CPeripheralsManager.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>

#include "dshow/strmif.h"
#include "partner_streams/ELayoutMode.h"

namespace {

// Holds the manager's lock for one operation (re-entrant: operations call each other).
class Hold {
 public:
  explicit Hold(CCriticalSectionLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~Hold() { m_lock.Unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CCriticalSectionLock& m_lock;
};

CPeripheralsManager* g_instance = nullptr;

// The capacity includes the terminator and must be at least 1, or capacity - 1 would wrap around.
// With capacity 4, "YUY2" is cut to "YUY" and the terminator goes to index 3.
void CopyCut(const wchar_t* text, wchar_t* out, size_t capacity) {
  const size_t n = std::min(wcsnlen(text, capacity), capacity - 1);
  std::wmemcpy(out, text, n);
  out[n] = L'\0';
}

void SetEntryText(CPeripheralsManager::FormatEntry& entry, const std::wstring& text) {
  CopyCut(text.c_str(), entry.text, CPeripheralsManager::kNameCapacity);
}

// The text is data as well as display: ParseEntry splits it at the first blank and at the "x"
// after that, so both must change together. "YUY2", 1280 and 720 give "YUY2 1280x720".
std::wstring SizedText(const std::wstring& format, int width, int height) {
  return format + L" " + std::to_wstring(width) + L"x" + std::to_wstring(height);
}

// Indexes both kWinNames and the flags in BuildFormatList, so the names must stand in this order.
enum Win { kYuy2, kMjpeg, kRgb24, kI420, kWinCount };
constexpr const wchar_t* kWinNames[kWinCount] = {L"YUY2", L"MJPEG", L"RGB24", L"I420"};

// The position is an index into m_formats, valid as long as entries are only appended.
struct Candidate {
  int width, height, position;
};

}  // namespace

CPeripheralsManager* CPeripheralsManager::GetInstance() {
  if (!g_instance) g_instance = new CPeripheralsManager;
  return g_instance;
}

// Pointers taken from GetInstance are dangling after this. The next GetInstance creates a new
// manager, which needs SetStreams and Init again.
void CPeripheralsManager::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

CPeripheralsManager::CPeripheralsManager() {
  std::fill(std::begin(m_deviceValues), std::end(m_deviceValues), -1);
  // The order is the priority: BuildFormatList recommends the first of these sizes that the
  // winning format offers. Class 0 therefore prefers 800x600 even if 1920x1080 is available, while
  // classes from 2 up try 1920x1080 first.
  const PreferredSizeList landscape = {{{800, 600}, {960, 720}, {1280, 720}, {640, 480}, {1920, 1080}}};
  const PreferredSizeList fourThirds = {{{960, 720}, {1280, 720}, {1920, 1080}, {800, 600}, {640, 480}}};
  const PreferredSizeList largest = {{{1920, 1080}, {1280, 720}, {960, 720}, {800, 600}, {640, 480}}};
  m_preferred[0] = landscape;
  m_preferred[1] = fourThirds;
  for (int i = 2; i < kSizeClasses; ++i) m_preferred[i] = largest;
}

void CPeripheralsManager::SetStreams(ISorvelStreams* engine) {
  Hold hold(m_lock);
  // Nothing is queried here; the lists change at the next Init or refresh.
  m_engine = engine;
}

void CPeripheralsManager::SetOwnerWindow(HWND window) {
  Hold hold(m_lock);
  m_ownerWindow = window;
}

void CPeripheralsManager::Init() {
  Hold hold(m_lock);
  // Goes first because it fills the id table from which UpdateCurrentCameraId takes the id to
  // remember.
  RefreshCameras();
  UpdateCurrentCameraId();
  RefreshAudioDevices();
}

void CPeripheralsManager::RefreshCameras() {
  Hold hold(m_lock);
  std::memset(m_cameraNames, 0, sizeof(m_cameraNames));
  std::memset(m_cameraIds, 0, sizeof(m_cameraIds));
  std::fill(std::begin(m_deviceValues), std::end(m_deviceValues), -1);
  m_cameraCount = 0;
  if (m_engine) {
    // Capped at the table size because loops and row checks use this count as the bound of the
    // device arrays.
    m_cameraCount = static_cast<int>(std::min<unsigned>(
        m_engine->GetCameraList(m_cameraNames, kMaxDevices, m_cameraIds, m_deviceValues), kMaxDevices));
  }
  if (m_cameraCount != 0) {
    m_currentCamera = m_rememberedId.empty() ? 0 : FindCamera(m_rememberedId.c_str());
  } else {
    m_currentCamera = -1;
    m_currentFormat = -1;
  }
  // A remembered camera that is no longer listed and an empty list both end on row 0;
  // m_cameraCount tells whether that row exists.
  if (m_currentCamera < 0) m_currentCamera = 0;
  RebuildFormats();
}

// Returns true only when the number of cameras differs. Replacing one camera by another keeps the
// count and returns false, but a missing remembered id still sets m_cameraGone. Names and ids go
// into local tables, so the member tables keep the previous listing until RefreshCameras.
bool CPeripheralsManager::CameraListChanged() {
  Hold hold(m_lock);
  wchar_t names[kMaxDevices][kNameCapacity] = {};
  wchar_t ids[kMaxDevices][kNameCapacity] = {};
  std::fill(std::begin(m_deviceValues), std::end(m_deviceValues), -1);
  int count = 0;
  if (m_engine) {
    count = static_cast<int>(
        std::min<unsigned>(m_engine->GetCameraList(names, kMaxDevices, ids, m_deviceValues), kMaxDevices));
  }
  int row = -1;
  for (int i = 0; i < count && row < 0; ++i) {
    if (m_rememberedId == ids[i]) row = i;
  }
  if (row >= 0)
    m_currentCamera = row;
  else
    m_cameraGone = true;
  if (count == m_cameraCount) return false;
  m_cameraCount = count;
  return true;
}

// Wraps to row 0 at both ends, but only stepping below the first row forgets the remembered id.
// With three cameras, row 2 plus 1 gives 3 and then 0 with the id kept; row 0 minus 1 gives -1,
// clears the id and ends on 0.
void CPeripheralsManager::OffsetCameraIndex(int delta) {
  Hold hold(m_lock);
  if (m_cameraCount > 0) {
    m_currentCamera += delta;
    if (m_currentCamera < 0) m_rememberedId.clear();
    if (m_currentCamera < 0 || m_currentCamera >= m_cameraCount) m_currentCamera = 0;
    RebuildFormats();
  } else {
    m_currentCamera = -1;
    m_formats.clear();
    m_currentFormat = -1;
    m_rememberedId.clear();
  }
}

void CPeripheralsManager::SelectCamera(int row) {
  Hold hold(m_lock);
  if (m_cameraCount < 1) {
    m_currentCamera = -1;
    return;
  }
  if (row < 0 || row >= m_cameraCount) return;
  // The remembered id is left alone, so IsCameraChanged reports a camera with another id until
  // UpdateCurrentCameraId accepts it.
  m_currentCamera = row;
  RebuildFormats();
}

int CPeripheralsManager::FindCamera(const wchar_t* deviceId) {
  Hold hold(m_lock);
  if (!deviceId) return -1;
  for (int i = 0; i < m_cameraCount; ++i) {
    if (std::wcscmp(m_cameraIds[i], deviceId) == 0) return i;
  }
  return -1;
}

// Takes no lock itself; the callers here already hold it. A row outside the list gives an empty
// id.
std::wstring CPeripheralsManager::DeviceId(int row) const {
  return row >= 0 && row < m_cameraCount ? std::wstring(m_cameraIds[row]) : std::wstring();
}

bool CPeripheralsManager::IsCameraChanged() {
  Hold hold(m_lock);
  return m_cameraCount < 1 || m_currentCamera < 0 || m_rememberedId != DeviceId(m_currentCamera);
}

void CPeripheralsManager::UpdateCurrentCameraId() {
  Hold hold(m_lock);
  m_rememberedId = DeviceId(m_currentCamera);
}

bool CPeripheralsManager::IsRememberedCameraPresent() {
  Hold hold(m_lock);
  for (int i = 0; i < m_cameraCount; ++i) {
    if (m_rememberedId == m_cameraIds[i]) return true;
  }
  return false;
}

int CPeripheralsManager::GetCameraCount() {
  Hold hold(m_lock);
  return m_cameraCount;
}

int CPeripheralsManager::GetCurrentCameraIndex() {
  Hold hold(m_lock);
  return m_currentCamera;
}

std::wstring CPeripheralsManager::GetCameraName(int row) {
  Hold hold(m_lock);
  return row >= 0 && row < m_cameraCount ? std::wstring(m_cameraNames[row]) : std::wstring();
}

// A current camera or format outside its table (negative, or a row of a list that changed since)
// becomes 0; callers have checked that both tables have rows.
void CPeripheralsManager::ClampCurrent() {
  if (m_currentCamera < 0 || m_currentCamera >= m_cameraCount) m_currentCamera = 0;
  if (m_currentFormat < 0 || m_currentFormat >= static_cast<int>(m_formats.size())) m_currentFormat = 0;
}

bool CPeripheralsManager::GetCurrentCameraName(wchar_t out[MAX_PATH]) {
  Hold hold(m_lock);
  // Both tables need a row because ClampCurrent falls back to row 0 in each; on false the buffer
  // is left untouched.
  if (m_cameraCount < 1 || m_formats.empty()) return false;
  ClampCurrent();
  CopyCut(m_cameraNames[m_currentCamera], out, MAX_PATH);
  return true;
}

bool CPeripheralsManager::GetCurrentFormatName(wchar_t out[MAX_PATH]) {
  Hold hold(m_lock);
  if (m_cameraCount < 1 || m_formats.empty()) return false;
  ClampCurrent();
  CopyCut(m_formats[m_currentFormat].text, out, MAX_PATH);
  return true;
}

int CPeripheralsManager::GetFormatCount() {
  Hold hold(m_lock);
  return static_cast<int>(m_formats.size());
}

int CPeripheralsManager::GetCurrentFormatIndex() {
  Hold hold(m_lock);
  return m_currentFormat;
}

void CPeripheralsManager::SetCurrentFormatIndex(int position) {
  Hold hold(m_lock);
  // Stored unchecked. A position outside the list reads back as given until ClampCurrent turns it
  // into 0 at the next name or configuration request.
  m_currentFormat = position;
}

std::wstring CPeripheralsManager::GetFormatText(int position) {
  Hold hold(m_lock);
  return position >= 0 && position < static_cast<int>(m_formats.size()) ? std::wstring(m_formats[position].text)
                                                                        : std::wstring();
}

bool CPeripheralsManager::IsListRefreshed() {
  Hold hold(m_lock);
  return m_listRefreshed;
}

void CPeripheralsManager::SetListRefreshed(bool refreshed) {
  Hold hold(m_lock);
  m_listRefreshed = refreshed;
}

bool CPeripheralsManager::IsCameraGone() {
  Hold hold(m_lock);
  return m_cameraGone;
}

// CameraListChanged raises this flag but does not lower it, so it stays set until false is passed
// here.
void CPeripheralsManager::SetCameraGone(bool gone) {
  Hold hold(m_lock);
  m_cameraGone = gone;
}

void CPeripheralsManager::SetOutputSize(int width, int height, int fps) {
  Hold hold(m_lock);
  m_outputWidth = width;
  m_outputHeight = height;
  m_outputFps = fps;
  m_sizeClass = GetSizeClass(width, height);
  // Comes after the fields are stored, since the rebuild reads the frame rate to pick the engine
  // table and the size class to pick the preferred sizes.
  RebuildFormats();
}

// Only exact sizes match: 720x1280 gives 5, while 1280x720 is not in the table and shares class 0
// with 640x480.
int CPeripheralsManager::GetSizeClass(int width, int height) {
  struct Entry {
    int width, height, sizeClass;
  };
  static constexpr Entry kClasses[] = {{640, 480, 0},   {960, 720, 1}, {1280, 960, 2},
                                       {1920, 1440, 3}, {540, 960, 4}, {720, 1280, 5}};
  for (const Entry& e : kClasses) {
    if (e.width == width && e.height == height) return e.sizeClass;
  }
  return 0;
}

void CPeripheralsManager::SetSizeClass(int sizeClass) {
  Hold hold(m_lock);
  // The range check protects the index into m_preferred. The format list keeps its old
  // recommendation until the next rebuild.
  if (sizeClass >= 0 && sizeClass < kSizeClasses) m_sizeClass = sizeClass;
}

void CPeripheralsManager::RebuildFormats() {
  Hold hold(m_lock);
  if (m_engine) BuildFormatList();
}

void CPeripheralsManager::BuildFormatList() {
  Hold hold(m_lock);
  m_formats.clear();
  // Leaves the list empty and m_currentFormat as it was, so readers must check for an empty list
  // first.
  if (m_currentCamera < 0 || m_currentCamera >= m_cameraCount || m_cameraCount < 1 || !m_engine) return;

  // A copy: the engine refills its table on the next query.
  const wchar_t* name = m_cameraNames[m_currentCamera];
  CameraFormatMap table;
  // From 20 frames per second up, the frame-rate table is used, with the plain format table as
  // fallback when it is empty.
  if (m_outputFps < 20) {
    table = m_engine->GetCameraFormats(name);
  } else {
    table = m_engine->GetCameraFrameRates(name);
    if (table.empty()) table = m_engine->GetCameraFormats(name);
  }

  const PreferredSizeList& preferred = m_preferred[m_sizeClass];
  auto isPreferred = [&](int w, int h) {
    return std::any_of(std::begin(preferred.sizes), std::end(preferred.sizes),
                       [&](const SIZE& s) { return s.cx == w && s.cy == h; });
  };
  bool wins[kWinCount] = {};
  bool sized = false;
  std::map<std::wstring, std::vector<Candidate>> candidates;
  for (const auto& [format, records] : table) {
    std::vector<Candidate>& group = candidates[format];
    for (const VIDEO_STREAM_CONFIG_CAPS& record : records) {
      const int w = record.InputSize.cx, h = record.InputSize.cy;
      // A record without a size gets no entry of its own, so positions stay entry positions.
      if (w <= 0 || h <= 0) continue;
      sized = true;
      const int position = static_cast<int>(m_formats.size());
      // Sizes beyond the group limit still become entries, but cannot be recommended.
      if (isPreferred(w, h) && static_cast<int>(group.size()) < kMaxGroupCandidates) {
        int win = -1;
        if (format == kWinNames[kYuy2])
          win = kYuy2;
        else if (format == kWinNames[kMjpeg])
          win = kMjpeg;
        else if (format == kWinNames[kRgb24] && !wins[kYuy2] && !wins[kMjpeg])
          win = kRgb24;
        else if (format == kWinNames[kI420] && !wins[kYuy2] && !wins[kRgb24] && !wins[kMjpeg])
          win = kI420;
        if (win >= 0) {
          // Clearing first keeps at most one flag set. YUY2 and MJPEG displace whatever won
          // before, so the later of the two in table order wins; RGB24 can displace only I420, and
          // I420 wins only while no other format has.
          if (win != kI420) std::fill(std::begin(wins), std::end(wins), false);
          wins[win] = true;
          group.push_back({w, h, position});
        }
      }
      FormatEntry entry{static_cast<int>(record.MinFrameInterval), {}};
      SetEntryText(entry, SizedText(format, w, h));
      m_formats.push_back(entry);
    }
    if (!sized && !records.empty()) {
      FormatEntry entry{static_cast<int>(records.front().MinFrameInterval), {}};
      SetEntryText(entry, SizedText(format, 540, 960));
      m_formats.push_back(entry);
    }
  }

  int winner = -1;
  for (int i = 0; i < kWinCount && winner < 0; ++i) {
    if (wins[i]) winner = i;
  }
  if (winner < 0) {
    m_currentFormat = 0;
    return;
  }
  const std::vector<Candidate>& group = candidates[kWinNames[winner]];
  // The outer loop runs over the preferred sizes, so their order decides, not the camera's. In
  // class 0, a group with 640x480 and 1280x720 yields 1280x720, because it stands earlier in the
  // preferences.
  for (const SIZE& size : preferred.sizes) {
    for (const Candidate& c : group) {
      if (c.width != size.cx || c.height != size.cy) continue;
      m_currentFormat = c.position;
      SetEntryText(m_formats[c.position], SizedText(kWinNames[winner], c.width, c.height) + L" " + kRecommendedLabel);
      return;
    }
  }
}

// Reverses SizedText and ignores a label behind the size: in "MJPEG 800x600 ..." the number parser
// stops at "x" and at the next blank. The "x" is searched only after the first blank, so one in
// the format name does no harm.
CPeripheralsManager::ParsedEntry CPeripheralsManager::ParseEntry(const wchar_t* text) {
  ParsedEntry parsed;
  const wchar_t* blank = std::wcschr(text, L' ');
  if (!blank) return parsed;
  parsed.hasBlank = true;
  parsed.format.assign(text, std::min<size_t>(static_cast<size_t>(blank - text), 63));
  wchar_t* end = nullptr;
  const long width = std::wcstol(blank + 1, &end, 10);
  const wchar_t* x = std::wcschr(blank + 1, L'x');
  const long height = x ? std::wcstol(x + 1, nullptr, 10) : 0;
  auto toInt = [](long v) { return static_cast<int>(std::clamp<long>(v, -1, 1 << 20)); };
  parsed.width = toInt(width);
  parsed.height = toInt(height);
  return parsed;
}

// Picks the smallest suitable entry, weighing format against size, and moves the recommended label
// to it. Returns the position, or -1 if no entry covers the wanted size; making it current is left
// to the caller.
int CPeripheralsManager::ChooseFormat(int wantedWidth, int wantedHeight) {
  Hold hold(m_lock);
  if (m_cameraCount < 1 || m_formats.empty() || !m_engine) return -1;
  CameraConfigs refreshed{};
  // Called for its clamping of the current rows; the record itself is not used.
  GetCameraConfig(refreshed);

  struct Choice {
    std::wstring format;
    int width, height, position;
  };
  std::vector<Choice> candidates;
  int recommended = -1;
  for (int i = 0; i < static_cast<int>(m_formats.size()); ++i) {
    if (std::wcschr(m_formats[i].text, kRecommendedLabel[0])) recommended = i;
    const ParsedEntry e = ParseEntry(m_formats[i].text);
    if (e.width >= 1 && e.height >= 1 && e.width >= wantedWidth && e.height >= wantedHeight) {
      candidates.push_back({e.format, e.width, e.height, i});
    }
  }
  if (candidates.empty()) return -1;

  int bestWidth = candidates[0].width, bestHeight = candidates[0].height;
  int chosen = -1;
  bool chosenMjpeg = false;
  bool mjpeg = false, yuy2 = false, rgb24 = false;
  for (const Choice& c : candidates) {
    // Each taken entry tightens the limit for later ones, so list order matters. For YUY2
    // 1280x720, YUY2 640x480, MJPEG 1280x720 and a wanted 640x480, the second entry is taken and
    // the MJPEG one no longer fits.
    const bool fits = c.width <= bestWidth && c.height <= bestHeight;
    if (!fits) continue;
    bool take = false;
    if (c.format == L"MJPEG")
      take = mjpeg = true;
    else if (!mjpeg && c.format == L"YUY2")
      take = yuy2 = true;
    else if (!mjpeg && !yuy2 && c.format == L"RGB24")
      take = rgb24 = true;
    else if (!mjpeg && !yuy2 && !rgb24 && c.format == L"I420")
      take = true;
    if (!take) continue;
    chosen = c.position;
    chosenMjpeg = c.format == L"MJPEG";
    bestWidth = c.width;
    bestHeight = c.height;
  }
  // MJPEG 800x600 could not pass the fit test against 864x480, as 600 exceeds 480, so the full
  // layout swaps it in here.
  if (chosen >= 0 && chosenMjpeg && bestWidth == 864 && bestHeight == 480) {
    for (const Choice& c : candidates) {
      if (c.format == L"MJPEG" && c.width == 800 && c.height == 600) {
        if (m_engine->GetLayoutMode() == LAYOUT_FULL) chosen = c.position;
        break;
      }
    }
  }
  // Reached when no fitting candidate has one of the four ranked formats.
  if (chosen < 0) chosen = candidates[0].position;

  if (recommended >= 0 && recommended != chosen) {
    // The label is found by its first character, which must therefore not occur in a format name.
    // Cutting there leaves a trailing blank that ParseEntry ignores.
    wchar_t* label = std::wcschr(m_formats[recommended].text, kRecommendedLabel[0]);
    if (label) *label = L'\0';
    SetEntryText(m_formats[chosen], std::wstring(m_formats[chosen].text) + L" " + kRecommendedLabel);
  }
  return chosen;
}

bool CPeripheralsManager::GetCameraConfig(CameraConfigs& config) {
  Hold hold(m_lock);
  // Cleared first: a record the worker keeps on its stack never carries old values.
  std::memset(&config, 0, sizeof(config));
  if (m_cameraCount < 1 || m_formats.empty()) {
    config.number = -1;
    OutputDebugStringW(L"CPeripheralsManager::GetCameraConfig(CameraConfigs& config)  false\n");
    return false;
  }
  ClampCurrent();
  CopyCut(m_cameraNames[m_currentCamera], config.name, 256);
  config.number = m_deviceValues[m_currentCamera];
  const FormatEntry& entry = m_formats[m_currentFormat];
  const ParsedEntry parsed = ParseEntry(entry.text);
  // Without a blank, format and size stay zeroed; the 540x960 fallback covers only entries that
  // were split.
  if (parsed.hasBlank) {
    CopyCut(parsed.format.c_str(), config.format, 64);
    config.width = parsed.width;
    config.height = parsed.height;
    if (config.width < 1 || config.height < 1) {
      config.width = 540;
      config.height = 960;
    }
  }
  config.fps = entry.fps > 0 ? entry.fps : 15;
  return true;
}

void CPeripheralsManager::RefreshAudioDevices() {
  Hold hold(m_lock);
  std::memset(m_audioNames, 0, sizeof(m_audioNames));
  m_audioCount = 0;
  if (m_engine) {
    m_audioCount =
        static_cast<int>(std::min<unsigned>(m_engine->GetAudioInputDevices(m_audioNames, kMaxDevices), kMaxDevices));
  }
  // A refresh returns to the first input instead of searching for the previous one; with no
  // inputs, the old index stays.
  if (m_audioCount != 0) m_currentAudio = 0;
}

int CPeripheralsManager::GetAudioDeviceCount() {
  Hold hold(m_lock);
  return m_audioCount;
}

int CPeripheralsManager::GetCurrentAudioIndex() {
  Hold hold(m_lock);
  return m_currentAudio;
}

std::wstring CPeripheralsManager::GetAudioDeviceName(int row) {
  Hold hold(m_lock);
  return row >= 0 && row < m_audioCount ? std::wstring(m_audioNames[row]) : std::wstring();
}
