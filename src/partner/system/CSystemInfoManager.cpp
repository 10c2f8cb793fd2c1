/*
 * Measures the process, the system and the engine's state, and turns the figures into status
 * texts, a report for the assistant, and paths and encoding values for recordings and snapshots.
 * The constructor fills the fixed tables and machine texts; the engine comes later through
 * SetStreams. SendSystemInfo takes the camera snapshot first, then BuildSystemInfo assembles one
 * comma-separated line, which goes out through the engine's queue. Load figures are differences
 * against samples kept from the call before, so they cover the time between two calls.
 */
#include "system/CSystemInfoManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "capture/capture.h"
#include "core/CSettings.h"
#include "edition.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "win32/file_version.h"
#include "win32/messages.h"
#include "win32/system_figures.h"

namespace {

// Where recordings are written.
std::string RecordingsFolder() { return Win32UserDataDir() + "/Records/Videos"; }

constexpr int kReportChars = 2048;     // the report's UTF-16 building buffer
constexpr int kHeartbeatPort = 26731;  // the assistant's web server
constexpr wchar_t kAssistantQueue[] = ASSISTANT_QUEUE_NAME;

// Process-wide load samples, as the measures are the process's, not one object's.
struct LoadSample {
  int64_t previousTotal = 0;  // kernel + user, 100-ns units
  ULONGLONG previousTick = 0;
};
// One sample for each kind of load: this process, and whichever other process GetProcessCpuUsage
// is asked about. The latter keeps no name, so its differences make sense only while the same
// process is asked for each time.
LoadSample g_ownSample;
LoadSample g_otherSample;
struct SystemSample {
  bool taken = false;
  ULONGLONG idle = 0, kernel = 0, user = 0;
};
SystemSample g_systemSample;
// True until the camera's properties have been read once; being process-wide, it allows one read
// for the whole run.
bool g_cameraSnapshotPending = true;

// (delta x 100) / elapsed ms / 10000 / processors, in the order and integer arithmetic the load
// formula uses; 0 without a previous sample.
int LoadSince(LoadSample& sample, HANDLE process) {
  FILETIME kernel{}, user{};
  if (!process || !GetProcessTimes(process, nullptr, nullptr, &kernel, &user)) return 0;
  const int64_t total = static_cast<int64_t>(Win32FileTimeValue(kernel) + Win32FileTimeValue(user));
  int64_t load = 0;
  if (sample.previousTotal != 0) {
    const int64_t elapsed = static_cast<int64_t>(GetTickCount64() - sample.previousTick);
    // Times are in 100-ns units, 10000 to the millisecond. For example, 2000000 units used in 1000
    // ms give 2000000 * 100 / 1000 / 10000 = 20 percent of one processor, and with 4 processors
    // the result is 5.
    if (elapsed > 0) load = (total - sample.previousTotal) * 100 / elapsed / 10000;
    const int64_t processors = static_cast<int64_t>(Win32ProcessorCount());
    if (processors > 0) load /= processors;
    // A process started anew has used less time than the sample remembers, so the difference can
    // be negative; it is reported as 0.
    if (load < 0) load = 0;
  }
  sample.previousTotal = total;
  sample.previousTick = GetTickCount64();
  return static_cast<int>(load);
}

// Copies at most capacity - 1 characters and terminates the result, so longer text is cut: with
// capacity 5, "abcdef" becomes "abcd". A capacity of 0 writes nothing.
void CopyText(wchar_t* out, size_t capacity, const std::wstring& text) {
  if (capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
}

std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  // Unlike vsnprintf, vswprintf returns a negative value when the text does not fit, so a result
  // of 512 characters or more yields an empty string rather than a cut one.
  int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

std::wstring Number(int value) { return std::to_wstring(value); }

// Only asks whether the path exists, so it is true for plain files too; StartGuardDaemon and
// ResetEngineOnExit use it for files.
bool FolderExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// "%04d%02d%02d%02d%02d%02d%02d" of the local time, milliseconds last.
std::wstring LocalStamp() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // The %02d for the milliseconds is a minimum width: 7 becomes 07 and 123 stays 123, so a stamp
  // has 16 or 17 characters.
  return Format(L"%04d%02d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string* text, size_t limit) {
  if (text->size() <= limit) return;
  // end is the index of the first byte to drop. While that is a continuation byte (10xxxxxx) the
  // cut would fall inside a character, so it moves back: with "ab" and one three-byte character,
  // limit 4 moves to 2 and leaves "ab".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  text->resize(end);
}

const wchar_t* LayoutModeName(int mode) {
  switch (mode) {
    case LAYOUT_HALF:
      return L"half";
    case LAYOUT_HALF70:
      return L"70%half";
    case LAYOUT_HALF80:
      return L"80%half";
    case LAYOUT_SPLIT:
      return L"split";
    case LAYOUT_PIP:
      return L"pip";
    case LAYOUT_CUSTOM:
      return L"custom";
    default:
      // Game modes are tested by IsGameLayoutMode rather than listed; a value that is neither
      // named above nor a game mode is reported as full.
      return IsGameLayoutMode(mode) ? L"game" : L"full";
  }
}

const wchar_t* FaceShapeName(int shape) {
  switch (shape) {
    case 0:
      return L"女神";
    case 1:
      return L"网红";
    case 2:
      return L"自然";
    case 3:
      return L"常用";
    default:
      return L"";
  }
}

// One "key:value" item of the report, comma-separated from the one before.
void AddItem(std::wstring& r, const wchar_t* key, const std::wstring& value) {
  if (!r.empty()) r += L',';
  r += key;
  r += L':';
  r += value;
}

// The colour, whitening and face-shaping values; "no" for a group that is switched off.
void AddBeautyItems(std::wstring& r, const BeautificationSettings& beauty, bool newFaceShaping) {
  const bool whiteness = beauty.enableWhitenessEffects == 1;
  const bool faceEffects = beauty.enableNamaBeautyEffects == 1;
  auto orNo = [](bool on, int value) { return on ? Number(value) : std::wstring(L"no"); };
  AddItem(r, L"RB", beauty.redToBlue == 1 ? L"Y" : L"no");
  AddItem(r, L"RGB",
          Number(beauty.redColorValue) + L"_" + Number(beauty.greenColorValue) + L"_" + Number(beauty.blueColorValue));
  AddItem(r, L"BSH",
          Number(beauty.brightnessValue) + L"_" + Number(beauty.saturationValue) + L"_" + Number(beauty.hueValue));
  // These three have no switch of their own: 0 counts as off and is reported as "no", other
  // values, negative ones included, as numbers.
  AddItem(r, L"C", orNo(beauty.contrastValue != 0, beauty.contrastValue));
  AddItem(r, L"G", orNo(beauty.gammaValue != 0, beauty.gammaValue));
  AddItem(r, L"W", orNo(beauty.temperatureValue != 0, beauty.temperatureValue));
  AddItem(r, L"美白", orNo(whiteness, beauty.colorLevel));
  AddItem(r, L"嫩肤", orNo(whiteness, beauty.blurLevel));
  AddItem(r, L"清晰", orNo(whiteness, beauty.sharpnessValue));
  AddItem(r, L"红润", orNo(whiteness, beauty.redLevel));
  AddItem(r, L"美颜版本", newFaceShaping ? L"新版" : L"旧版");
  AddItem(r, L"脸型", faceEffects ? std::wstring(FaceShapeName(beauty.faceShape)) : std::wstring(L"no"));
  AddItem(r, L"瘦脸", orNo(faceEffects, beauty.cheekThinning));
  AddItem(r, L"V脸", orNo(faceEffects, beauty.cheekV));
  AddItem(r, L"窄脸", orNo(faceEffects, beauty.cheekNarrow));
  AddItem(r, L"小脸", orNo(faceEffects, beauty.cheekSmall));
  AddItem(r, L"鹅蛋脸", orNo(faceEffects, beauty.cheekOval));
  AddItem(r, L"大眼", orNo(faceEffects, beauty.eyeEnlarging));
  AddItem(r, L"瘦身", orNo(faceEffects, beauty.slimValue));
}

// The engine's active sources, "null" when none is.
std::wstring ActiveSourceNames(ISorvelStreams& engine) {
  // The "_" goes before every name after the camera's, whether or not a name came before it.
  static const std::pair<unsigned, const wchar_t*> kSources[] = {
      {8, L"mobile-camera"}, {16, L"mobile-game"}, {3, L"screen"}, {14, L"wnd-screen"},
      {15, L"game-screen"},  {13, L"full-screen"}, {4, L"video"},  {2, L"picture"}};
  std::wstring sources;
  bool anyActive = false;
  if (engine.IsSourceActive(1)) {
    sources += L"camera";
    anyActive = true;
  }
  // Names follow the table's order, not the source numbers. Screen and video alone give
  // "_screen_video"; with the camera active as well it is "camera_screen_video".
  for (const auto& source : kSources) {
    if (!engine.IsSourceActive(source.first)) continue;
    sources += L"_";
    sources += source.second;
    anyActive = true;
  }
  return anyActive ? sources : std::wstring(L"null");
}

std::wstring PropertyPairs(const wchar_t* const* names, const CameraPropertyValue* values, int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) {
    if (i) text += L"_";
    // One property with value 5 and flags 2 reads "pan-value_5_pan-flag_2"; the next one follows
    // after another underscore.
    text += std::wstring(names[i]) + L"-value_" + Number(values[i].value) + L"_" + names[i] + L"-flag_" +
            Number(values[i].flags);
  }
  return text;
}

// The chosen camera and format, the engine's output, and the camera's last read properties.
void AddCameraItems(std::wstring& r, ISorvelStreams& engine, const CameraPropertyValue (&procAmp)[10],
                    const CameraPropertyValue (&control)[7]) {
  wchar_t camera[MAX_PATH] = {};
  wchar_t format[MAX_PATH] = {};
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  const bool haveCamera = devices->GetCurrentCameraName(camera);
  const bool haveFormat = haveCamera && devices->GetCurrentFormatName(format);
  AddItem(r, L"camera", haveCamera ? std::wstring(camera) : std::wstring(L"null"));
  AddItem(r, L"resolution", haveFormat ? std::wstring(format) : std::wstring(L"null"));
  SIZE output{};
  engine.GetOutputSize(&output);
  AddItem(r, L"actual-output", Number(output.cx) + L"-" + Number(output.cy));
  AddItem(r, L"actual-fps", Number(engine.GetOutputFps()));
  // Names pair with values by position, so the order here must match the fields of the property
  // structures that ReadCameraProperties copies into the arrays.
  static const wchar_t* const kProcAmp[] = {L"brightness",   L"contrast",      L"hue",
                                            L"saturation",   L"sharpness",     L"gamma",
                                            L"color-enable", L"white-balance", L"backlight-compensation",
                                            L"gain"};
  static const wchar_t* const kControl[] = {L"pan", L"tilt", L"roll", L"zoom", L"exposure", L"iris", L"fouce"};
  AddItem(r, L"video-proc-amp-property", PropertyPairs(kProcAmp, procAmp, 10));
  AddItem(r, L"camera-control-property", PropertyPairs(kControl, control, 7));
}

// A process named "X" is the program "X.exe" of a Windows listing.
bool SameExecutable(const wchar_t* running, const wchar_t* wanted) {
  if (std::wcscmp(running, wanted) == 0) return true;
  const size_t n = std::wcslen(running);
  // Running "CastHelper" matches wanted "CastHelper.exe": the first 10 characters agree and the
  // rest is ".exe". The prefix test comes first, which keeps wanted + n inside the string when
  // wanted is the shorter one. Case matters.
  return std::wcsncmp(running, wanted, n) == 0 && std::wcscmp(wanted + n, L".exe") == 0;
}

}  // namespace

CSystemInfoManager::CSystemInfoManager(HWND mainWindow) : m_mainWindow(mainWindow) {
  InitRecordPresets();
  ReadOsAndCpuInfo();
  InitLayoutPoints();
  ReadGpuInfo();
}

CSystemInfoManager::~CSystemInfoManager() {
  StopEffectListUpdate();
  // The map owns the handles OpenProcessByName handed out; null entries remain from processes that
  // could not be opened.
  for (auto& entry : m_processHandles) {
    if (entry.second) CloseHandle(entry.second);
  }
}

// Keeps a plain pointer that the destructor does not release, so the engine must outlive its use
// here or be cleared with null.
void CSystemInfoManager::SetStreams(ISorvelStreams* engine) { m_engine = engine; }

void CSystemInfoManager::ReadOsAndCpuInfo() {
  // The system's own name stands in for the version table; the bitness follows as the report
  // shows it.
  std::wstring os = Utf8ToWide(Win32OsName());
  os += L"-";
  os += Win32Is64BitMachine() ? L"64位" : L"32位";
  CopyText(m_osText, MAX_PATH, os);
  // The processor's name as the hardware reports it; at most 200 characters are read.
  std::wstring cpu = Utf8ToWide(Win32CpuBrand());
  CopyText(m_cpuText, 200, cpu);
}

// No adapter enumeration on this system: the adapter texts stay empty, as when no adapter factory can be made.
void CSystemInfoManager::ReadGpuInfo() {}

// The peak working set, so the figure does not fall when memory is released. The shift by 20
// divides by 1048576, rounding down: 157286400 bytes are 150 MB. A failed query gives -1.
int CSystemInfoManager::GetProcessMemoryMB() {
  uint64_t bytes = 0;
  if (!Win32PeakWorkingSet(&bytes)) return -1;
  return static_cast<int>(bytes >> 20);
}

int CSystemInfoManager::GetOwnCpuUsage() { return LoadSince(g_ownSample, GetCurrentProcess()); }

int CSystemInfoManager::GetSystemCpuUsage() {
  FILETIME idleTime{}, kernelTime{}, userTime{};
  if (!GetSystemTimes(&idleTime, &kernelTime, &userTime)) return -1;
  const ULONGLONG idle = Win32FileTimeValue(idleTime), kernel = Win32FileTimeValue(kernelTime),
                  user = Win32FileTimeValue(userTime);
  // On the first call the baseline is the present reading, so the differences are 0 and the result
  // is -1, which stands for no figure yet.
  if (!g_systemSample.taken) g_systemSample = {true, idle, kernel, user};
  const int64_t idleDelta = static_cast<int64_t>(idle - g_systemSample.idle);
  // Kernel time already includes idle time, so kernel plus user is the whole elapsed processor
  // time and idle has to come off it. With differences of 800 kernel, 200 user and 700 idle the
  // load is (1000 - 700) * 100 / 1000 = 30.
  const int64_t busy =
      static_cast<int64_t>(kernel - g_systemSample.kernel) + static_cast<int64_t>(user - g_systemSample.user);
  const int load = busy != 0 ? static_cast<int>((busy - idleDelta) * 100 / busy) : -1;
  g_systemSample = {true, idle, kernel, user};
  return load;
}

// Both results are left as the caller set them when the query fails, so they need starting values.
void CSystemInfoManager::GetDiskSpaceMB(uint64_t& totalMB, uint64_t& freeMB) {
  // The disk that takes the recordings: their folder, or the nearest folder above it that exists
  // before the first recording made it.
  std::string folder = RecordingsFolder();
  // Each round drops the last path part. The walk ends at an existing folder or at a first-level
  // one such as /home, where no slash follows the leading one.
  struct stat st {};
  while (stat(folder.c_str(), &st) != 0 && folder.find('/', 1) != std::string::npos) folder.erase(folder.rfind('/'));
  uint64_t available = 0, total = 0, totalFree = 0;
  if (!GetDiskFreeSpaceExW(Utf8ToWide(folder).c_str(), &available, &total, &totalFree)) return;
  totalMB = total / 1024 / 1024;
  freeMB = totalFree / 1024 / 1024;
}

bool CSystemInfoManager::GetFileVersionText(char out[32], const char* modulePath) {
  const std::string path = modulePath ? std::string(modulePath) : Win32ExecutablePath();
  uint64_t version = 0;
  if (!out || !Win32GetFileVersion(path.c_str(), &version)) return false;
  Win32FormatFileVersion(version, out, 32);
  return true;
}

void CSystemInfoManager::ReadCameraProperties() {
  // Without an engine the read stays pending, so a later call can still take it; once taken, later
  // reports repeat the same values.
  if (!g_cameraSnapshotPending || !m_engine) return;
  wchar_t camera[MAX_PATH] = {};
  CPeripheralsManager::GetInstance()->GetCurrentCameraName(camera);
  // Cleared first: a failed query (or no camera) reports zeros, not whatever the memory held.
  cap::VideoProcAmpPropertyInfo picture{};
  cap::CameraControlPropertyInfo control{};
  m_engine->GetCameraProperties(camera, &picture, &control);
  // The copies below go by bytes, so the sizes must agree; the assert stops the build if a
  // structure changes size.
  static_assert(sizeof(picture) == sizeof(m_procAmpValues) && sizeof(control) == sizeof(m_cameraControlValues));
  std::memcpy(m_procAmpValues, &picture, sizeof(m_procAmpValues));
  std::memcpy(m_cameraControlValues, &control, sizeof(m_cameraControlValues));
  g_cameraSnapshotPending = false;
}

std::string CSystemInfoManager::BuildSystemInfo(int ownCpuPercent, const wchar_t* versionText,
                                                const wchar_t* filterShowName, bool filterFound, bool newFaceShaping) {
  if (!m_engine) return {};
  BeautificationSettings beauty{};
  CSettings::GetInstance()->GetBeautification(&beauty);

  std::wstring r;
  AddItem(r, L"Kinmate", versionText ? versionText : L"");
  AddItem(r, L"cpu", L"Kinmate" + Number(ownCpuPercent) + L"%");
  AddItem(r, L"内存", L"Kinmate" + Number(GetProcessMemoryMB()) + L"M");
  AddItem(r, L"显卡", m_adapterName);
  AddItem(r, L"显存", m_videoMemoryText);
  AddItem(r, L"共享显存", m_sharedMemoryText);
  AddItem(r, L"系统显存", m_systemMemoryText);
  AddItem(r, L"显示器个数", m_outputCountText);
  AddItem(r, L"opengl", Number(m_engine->GetGLVersion()));
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  AddItem(r, L"USE-GPU", general.gpuAcceleration1 == 1 ? L"yes" : L"no");
  const char* faceKit = m_engine->GetFaceKitVersion();
  AddItem(r, L"namaVersion", faceKit ? Utf8ToWide(faceKit) : std::wstring(L"null"));
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  AddItem(r, L"R90", rotation == 90 ? L"yes" : L"no");
  AddBeautyItems(r, beauty, newFaceShaping);
  // A filter is named only when one is set, the caller found it and it has a name; failing any of
  // these, the item reads "no".
  const bool filterShown = beauty.filterNum != -1 && filterFound && filterShowName;
  AddItem(r, L"滤镜", filterShown ? std::wstring(filterShowName) : std::wstring(L"no"));
  AddItem(r, L"myotee", beauty.virtualDress[0] != L'\0' ? L"yes" : L"no");
  AddItem(r, L"MODE", LayoutModeName(m_engine->GetLayoutMode()));
  AddItem(r, L"video-source", ActiveSourceNames(*m_engine));
  AddCameraItems(r, *m_engine, m_procAmpValues, m_cameraControlValues);
  r += L'\n';

  // Device names are unbounded: the text is cut where the building buffer ends, then the bytes
  // where the payload ends, leaving room for the terminator.
  if (r.size() > kReportChars - 1) r.resize(kReportChars - 1);
  // The second cut is needed since a character can take several bytes: 2047 Chinese characters
  // become 6141 bytes.
  std::string utf8 = WideToUtf8(r);
  CutUtf8(&utf8, kQueuePayloadMax - 1);
  return utf8;
}

void CSystemInfoManager::SendSystemInfo(int ownCpuPercent, const wchar_t* versionText, const wchar_t* filterShowName,
                                        bool filterFound, bool newFaceShaping) {
  ReadCameraProperties();
  if (!m_engine) return;
  if (filterFound && filterShowName && std::wcslen(filterShowName) >= 512) return;
  std::wstring filter = filterShowName ? std::wstring(filterShowName).substr(0, 511) : std::wstring();
  const std::string text = BuildSystemInfo(ownCpuPercent, versionText, filterShowName ? filter.c_str() : nullptr,
                                           filterFound, newFaceShaping);
  // The terminator travels too: the assistant reads the text up to it.
  m_engine->SendQueueMessage(kAssistantQueue, MSG_PARTNER_SYSTEM_INFO, 0, text.c_str(),
                             static_cast<int>(text.size() + 1));
  if (m_firstReportPending) {
    m_firstReportPending = false;
    OutputDebugStringA(text.c_str());
  }
}

void CSystemInfoManager::SendLensfeedType() {
  if (!m_engine) return;
  const int32_t type = 0;
  m_engine->SendQueueMessage(kAssistantQueue, MSG_PARTNER_LENSFEED_TYPE, 0, &type, sizeof(type));
}

bool CSystemInfoManager::StartGuardDaemon(const wchar_t* assistantName) {
  // The guard and the assistant are looked for beside the executable only, whatever it is called,
  // so a program of the guard's name in the current folder is never started.
  const std::string folder = Win32ExecutableDir();
  const std::string guard = folder + "/" EDITION_GUARD_NAME;
  const std::string assistant = folder + "/" + WideToUtf8(assistantName ? assistantName : L"");
  char url[128];
  std::snprintf(url, sizeof url, "http://127.0.0.1:%d/%s/assist/heartbeat", kHeartbeatPort, EDITION_WORD_LOWER);
  if (!FolderExists(guard)) {
    OutputDebugStringA("rozo守护进程不存在!!!\n");
    return false;
  }
  // The command line " \"<assistant>\" <url>" as the guard receives it: two arguments.
  HANDLE child = Win32SpawnProcess(guard, {guard, assistant, url}, -1, -1);
  if (!child) return false;
  // Gives up this side's handle only; the guard keeps running on its own, and nothing here waits
  // for it.
  CloseHandle(child);
  return true;
}

bool CSystemInfoManager::FindProcess(const wchar_t* exeName, PROCESSENTRY32W* entry) {
  if (!exeName) return false;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return false;
  PROCESSENTRY32W current{};
  current.dwSize = sizeof(current);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &current); more; more = Process32NextW(snapshot, &current)) {
    // Process 0 is the system's idle entry, not a program. The first match wins when several
    // instances run, and the caller's entry is written only then.
    if (current.th32ProcessID != 0 && SameExecutable(current.szExeFile, exeName)) {
      if (entry) *entry = current;
      found = true;
      break;
    }
  }
  CloseHandle(snapshot);
  return found;
}

// Returns a handle that the map keeps owning, so callers must not close it.
HANDLE CSystemInfoManager::OpenProcessByName(const wchar_t* exeName) {
  if (!exeName) return nullptr;
  auto it = m_processHandles.find(exeName);
  // A wait that times out means the process still runs, so the cached handle is reused without a
  // search through the process list. An ended process signals its handle and falls through to a
  // new lookup.
  if (it != m_processHandles.end() && it->second && WaitForSingleObject(it->second, 1) == WAIT_TIMEOUT) {
    return it->second;
  }
  PROCESSENTRY32W entry{};
  if (!FindProcess(exeName, &entry)) return nullptr;
  // Only the rights the callers use (times, priority, liveness).
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
  // The handle of the ended process is closed before its entry is replaced.
  if (it != m_processHandles.end() && it->second) CloseHandle(it->second);
  m_processHandles[exeName] = process;
  return process;
}

bool CSystemInfoManager::SetpProcessPriority(const wchar_t* name) {
  HANDLE process = OpenProcessByName((std::wstring(name ? name : L"") + L".exe").c_str());
  const bool done = process && SetPriorityClass(process, HIGH_PRIORITY_CLASS);
  if (done) {
    LOGI("设置rozo进程优先级成功");
  } else {
    LOGI("设置rozo进程优先级失败");
  }
  return done;
}

int CSystemInfoManager::GetProcessCpuUsage(const wchar_t* name) {
  HANDLE process = OpenProcessByName((std::wstring(name ? name : L"") + L".exe").c_str());
  return LoadSince(g_otherSample, process);
}

// No desktop composition service here: the query does not succeed.
bool CSystemInfoManager::QueryCompositionOff() {
  m_compositionOff = false;
  return false;
}

// Composition is switched only on the one system version that needs it; never here.
void CSystemInfoManager::EnableAeroMode(bool on) {
  (void)on;
  if (!m_isWindows7) return;
}

// No secure desktop to switch to: the desktop counts as unlocked.
bool CSystemInfoManager::IsDesktopLocked() { return false; }

SIZE CSystemInfoManager::GetOutputSize() {
  SIZE size{0, 0};
  if (m_engine) m_engine->GetOutputSize(&size);
  return size;
}

// Each call takes new load samples, so the loads cover the time since the call before. The first
// call therefore shows -1% for the system and 00% for the two processes.
void CSystemInfoManager::GetStatusTexts(int& systemLoad, wchar_t systemText[kTextChars], int& ownLoad,
                                        wchar_t ownText[kTextChars], wchar_t assistantText[kTextChars],
                                        wchar_t outputText[kTextChars]) {
  systemLoad = GetSystemCpuUsage();
  CopyText(systemText, kTextChars, Format(L"<f 1>系统:%02d%%</f>", systemLoad));
  ownLoad = GetOwnCpuUsage();
  CopyText(ownText, kTextChars, Format(L"<f 1>Kinmate:%02d%%</f>", ownLoad));
  CopyText(assistantText, kTextChars, Format(L"<f 1>助手:%02d%%</f>", GetProcessCpuUsage(L"CastHelper")));
  const SIZE output = GetOutputSize();
  const int fps = m_engine ? m_engine->GetOutputFps() : 0;
  CopyText(outputText, kTextChars, Format(L"<f 1>%d*%d FPS:%d</f>", output.cx, output.cy, fps));
}

void CSystemInfoManager::StartStatusTimers() {
  if (!m_mainWindow) return;
  for (uintptr_t id : {kTimerDesktopLock, kTimerLayoutReport, kTimerStatusBar, kTimerHeartbeat}) {
    // Setting a timer that already runs under the same id restarts it, so a second call adds none.
    // The ticks arrive at the main window once a second.
    SetTimer(m_mainWindow, id, 1000, nullptr);
  }
}

void CSystemInfoManager::KillTimers() {
  if (!m_mainWindow) return;
  // KillTimer merely fails for an id without a timer, so the list may include ones never started.
  static const UINT_PTR kKillList[] = {4152, 4151, 4149, 4148, 4145, 4147, 4137, 4144,
                                       4136, 4132, 4131, 4105, 4129, 4130, 4134, 4135};
  for (UINT_PTR id : kKillList) KillTimer(m_mainWindow, id);
}

void CSystemInfoManager::InitRecordPresets() {
  // Fields are width, height, frames per second, video and audio bit rate, and key interval, as
  // GetRecordParams reads them. A new output size or rate needs its own row to get encoding
  // values.
  m_recordPresets = {
      {640, 480, 15, 1000000, 128000, 180},  {640, 480, 30, 1500000, 128000, 360},
      {960, 720, 15, 1600000, 128000, 180},  {960, 720, 30, 2400000, 128000, 360},
      {1280, 960, 15, 2400000, 128000, 180}, {1280, 960, 30, 3600000, 128000, 360},
      {540, 960, 15, 1400000, 128000, 180},  {540, 960, 30, 2100000, 128000, 360},
      {720, 1280, 15, 2000000, 128000, 180}, {720, 1280, 30, 3000000, 128000, 360},
  };
}

// Without an engine nothing is written. When no preset fits, both bit rates and the key interval
// keep what the caller put in, so it has to set defaults beforehand.
void CSystemInfoManager::GetRecordParams(wchar_t videoPath[kPathChars], wchar_t thumbnailPath[kPathChars], int& width,
                                         int& height, int& thumbnailWidth, int& thumbnailHeight, uint64_t& videoBitRate,
                                         uint64_t& audioBitRate, int& keyInterval) {
  if (!m_engine) return;
  const std::wstring stamp = LocalStamp();
  const std::string videos = RecordingsFolder();
  Win32CreateDirectories(videos);
  const std::wstring base = Utf8ToWide(videos) + L"/" + stamp;
  const SIZE output = GetOutputSize();
  const int fps = m_engine->GetOutputFps();
  CopyText(videoPath, kPathChars, base + L".flv");
  CopyText(thumbnailPath, kPathChars, base + L".jpg");
  width = output.cx;
  height = output.cy;
  thumbnailWidth = 80;
  // Landscape 1280 x 960 gives 80 x 60; portrait 720 x 1280 gives 80 x 142, close to its 9:16
  // shape. A square output takes the tall size.
  thumbnailHeight = output.cx > output.cy ? 60 : 142;
  for (const RecordPreset& preset : m_recordPresets) {
    if (preset.width == output.cx && preset.height == output.cy && preset.fps == fps) {
      videoBitRate = preset.videoBitRate;
      audioBitRate = preset.audioBitRate;
      keyInterval = preset.keyInterval;
      break;
    }
  }
}

void CSystemInfoManager::GetSnapshotPath(wchar_t path[kPathChars], int& width, int& height) {
  if (!m_engine) return;
  const SIZE output = GetOutputSize();
  const bool portrait = output.cx < output.cy;
  const std::wstring stamp = LocalStamp();
  const std::string folder = Win32UserDataDir() + (portrait ? "/Records/ImagesV" : "/Records/ImagesH");
  Win32CreateDirectories(folder);
  CopyText(path, kPathChars, Utf8ToWide(folder) + L"/" + stamp + L".jpg");
  // A square output takes the portrait size, though its folder is the landscape one.
  const bool tall = output.cx <= output.cy;
  // For example, 720 x 1280 gives 540 x 960 under ImagesV, 1280 x 960 gives 640 x 480 under
  // ImagesH, and 720 x 720 gives 540 x 960 under ImagesH.
  width = tall ? 540 : 640;
  height = tall ? 960 : 480;
}

void CSystemInfoManager::InitLayoutPoints() {
  m_layoutPoints[0] = {{36, 25}, {159, 25}, {246, 25}, {350, 25}, {450, 25}, {540, 25}, {0, 0}};
  m_layoutPoints[1] = {{17, 500}, {35, 25}, {23, 101}, {29, 260}, {29, 340}, {24, 420}, {23, 178}};
}

// Returns a copy, so callers may change it freely. Values other than 1 get the first set.
std::vector<POINT> CSystemInfoManager::GetLayoutPoints(int orientation) const {
  return m_layoutPoints[orientation == 1 ? 1 : 0];
}

void CSystemInfoManager::ResetEngineOnExit() {
  if (!m_engine) return;
  m_engine->StopRtmpServer();
  m_engine->StopAllFlairtexts();
  // Type 2 is the picture source in the report's table, so these releases come before the backdrop
  // below is opened; done afterwards, they could take it down again.
  for (unsigned type : {1u, 2u, 3u, 8u, 13u, 14u, 15u, 16u}) m_engine->ReleaseStream(type);
  const std::string picture = Win32ExecutableDir() + "/Skin/img/LensfeedBk.jpg";
  if (FolderExists(picture)) {
    m_engine->OpenImage(Utf8ToWide(picture).c_str());
  } else {
    OutputDebugStringA("默认灰色背景图不存在\n");
  }
}
