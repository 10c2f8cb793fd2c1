/*
 * Merges registered DirectShow cameras, V4L2 nodes and synthetic cameras into one numbered list,
 * built afresh on each call. An entry's kind decides which source is later asked for its formats.
 * The synthetic table, its switches and counters, the extra audio names and the kept property
 * values live in one state object behind one lock. The public functions that use the state take
 * this lock themselves, and it is not recursive, so they must not be called while it is held.
 */
#include "src/CameraDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "coreaudio/mmdevice.h"
#include "dshow/CVideoCaptureClient.h"
#include "src/CV4L2CameraDevice.h"
#include "win32/base.h"
#include "win32/desktop.h"

namespace camera_directory {
namespace {

// The maps are keyed by camera name, not id, and outlive changes of the camera table: a camera
// removed and added again under its name finds its earlier values.
struct SyntheticState {
  std::mutex lock;
  std::vector<cap::SyntheticCameraSpec> cameras;
  std::map<std::wstring, bool> lost;
  std::map<std::wstring, int> opensStarted;
  std::vector<std::wstring> audio;
  std::map<std::wstring, std::pair<cap::VideoProcAmpPropertyInfo, cap::CameraControlPropertyInfo>> properties;

  // Runs once, at the first use of the state, so a later change of the environment has no effect.
  // The environment's cameras replace the default one only if at least one entry is usable.
  SyntheticState() {
    cap::SyntheticCameraSpec pattern;
    pattern.name = cap::kTestPatternCameraName;
    pattern.id = L"synthetic:test-pattern";
    pattern.number = 0;  // renumbered by position when listed
    pattern.formats = {{L"MJPEG", 640, 480, 30},
                       {L"MJPEG", 1280, 720, 30},
                       {L"MJPEG", 1920, 1080, 30},
                       {L"YUY2", 640, 480, 30},
                       {L"YUY2", 1280, 720, 15}};
    cameras.push_back(pattern);
    // A whole program under test gets its cameras from the environment:
    // LIVECOMPANION_SYNTHETIC_CAMERAS="Name A;Name B@3000;~Name C;#Name D=1280x720" (names; "@" an
    // open delay in ms; "~" the mirrored pattern; "#" pictures stamped with their capture time;
    // "=WxH" only the pattern's formats of that size).
    if (const char* list = std::getenv("LIVECOMPANION_SYNTHETIC_CAMERAS")) {
      std::vector<cap::SyntheticCameraSpec> fromEnvironment;
      std::string text(list);
      size_t start = 0;
      while (start <= text.size()) {
        // Without a further ";" find returns npos, and min turns that into the end of the text.
        // For "A;B" (size 3) the entries are 0 to 1 and 2 to 3; start then becomes 4 and the loop
        // ends.
        const size_t end = std::min(text.find(';', start), text.size());
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        cap::SyntheticCameraSpec spec = pattern;
        // The delay is cut off first, so it must come last: "Name=1280x720@500". The last "@"
        // counts, and text that is not a number gives a delay of 0.
        const size_t at = entry.rfind('@');
        if (at != std::string::npos) {
          spec.openDelayMs = std::min(10000, std::max(0, std::atoi(entry.c_str() + at + 1)));
          entry.resize(at);
        }
        // This mark is looked for before "#", so "~#Name" sets both, while "#~Name" only stamps
        // and keeps "~" in the name.
        if (!entry.empty() && entry[0] == '~') {
          spec.mirrored = true;
          entry.erase(0, 1);
        }
        if (!entry.empty() && entry[0] == '#') {
          spec.stampTime = true;
          entry.erase(0, 1);
        }
        const size_t size = entry.rfind('=');
        if (size != std::string::npos) {
          int width = 0, height = 0;
          if (std::sscanf(entry.c_str() + size + 1, "%dx%d", &width, &height) == 2) {
            std::vector<cap::SyntheticFormat> sized;
            for (const cap::SyntheticFormat& f : spec.formats) {
              if (f.width == width && f.height == height) sized.push_back(f);
            }
            // A size that no format has leaves the full list, so the camera still offers
            // something. "=1280x720" leaves MJPEG at 30 and YUY2 at 15. The suffix is cut from the
            // name either way.
            if (!sized.empty()) spec.formats = sized;
          }
          entry.resize(size);
        }
        // Marks alone, such as "~" or "@500", leave no name and make no camera.
        if (entry.empty()) continue;
        spec.name = Utf8ToWide(entry);
        spec.id = L"synthetic:" + spec.name;
        fromEnvironment.push_back(spec);
      }
      if (!fromEnvironment.empty()) cameras = fromEnvironment;
    }
  }
};

// Built on the first call, which C++ makes thread-safe, so it does not depend on the order in
// which other static objects are set up.
SyntheticState& State() {
  static SyntheticState state;
  return state;
}

}  // namespace

// Registered cameras come first, then V4L2 nodes, then synthetic ones. Numbers follow the
// position, so they can shift when a device comes or goes. The lock is taken only after the real
// devices are listed, so that probing them does not hold it.
std::vector<CameraEntry> ListCameras() {
  std::vector<CameraEntry> cameras;
  for (const VideoInputDevice& device : ListVideoInputDevices()) {
    CameraEntry entry;
    entry.kind = CameraKind::Registered;
    entry.name = device.name;
    // The text in braces has 38 characters and fits with its terminator.
    wchar_t clsid[64];
    swprintf(clsid, 64, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", device.clsid.Data1, device.clsid.Data2,
             device.clsid.Data3, device.clsid.Data4[0], device.clsid.Data4[1], device.clsid.Data4[2],
             device.clsid.Data4[3], device.clsid.Data4[4], device.clsid.Data4[5], device.clsid.Data4[6],
             device.clsid.Data4[7]);
    entry.id = std::wstring(L"dshow:") + clsid;
    cameras.push_back(entry);
  }
  CV4L2CameraDevice::Enumerate(&cameras);
  for (size_t i = 0; i < cameras.size(); ++i) cameras[i].number = static_cast<int32_t>(i);
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  for (const cap::SyntheticCameraSpec& spec : state.cameras) {
    CameraEntry entry;
    entry.kind = CameraKind::Synthetic;
    entry.name = spec.name;
    entry.id = spec.id;
    // 0 asks for the position, read before the entry is added: after two real cameras the first
    // synthetic one gets 2.
    entry.number = spec.number != 0 ? spec.number : static_cast<int32_t>(cameras.size());
    entry.hidden = spec.hidden;
    cameras.push_back(entry);
  }
  return cameras;
}

// Name and number together win; failing that, the first camera of the name is taken, so a choice
// survives renumbering. With "A" as 0 and 3, asking for 3 gives the second and asking for 7 the
// first. An unknown name leaves out untouched.
bool FindCamera(const std::wstring& name, int number, CameraEntry* out) {
  bool found = false;
  for (const CameraEntry& camera : ListCameras()) {
    if (camera.name != name) continue;
    if (!found || camera.number == number) *out = camera;
    if (camera.number == number) return true;
    found = true;
  }
  return found;
}

// A camera that cannot be opened or is no longer known yields an empty list, not an error.
std::vector<CameraFormatEntry> ListFormats(const CameraEntry& camera) {
  std::vector<CameraFormatEntry> formats;
  switch (camera.kind) {
    case CameraKind::Registered: {
      CVideoCaptureClient client;
      std::vector<VideoCaptureFormat> offered;
      if (SUCCEEDED(client.Open(camera.name)) && SUCCEEDED(client.GetFormats(&offered))) {
        for (const VideoCaptureFormat& f : offered) {
          if (f.bitCount != 24) continue;
          // The interval is in units of 100 ns: 333333 gives 30 fps, and an unknown interval gives
          // 0. A negative height marks rows stored top first, so only its size is reported.
          const int fps = f.minFrameInterval > 0 ? static_cast<int>(10000000 / f.minFrameInterval) : 0;
          formats.push_back({L"RGB24", f.width, f.height < 0 ? -f.height : f.height, fps});
        }
      }
      client.Close();
      break;
    }
    case CameraKind::V4L2:
      formats = CV4L2CameraDevice::Formats(camera.path);
      break;
    case CameraKind::Synthetic: {
      cap::SyntheticCameraSpec spec;
      // Works on a copy of the entry, so the lock is already free while the formats are gathered.
      if (FindSynthetic(camera.name, &spec))
        for (const cap::SyntheticFormat& f : spec.formats) formats.push_back({f.name, f.width, f.height, f.fps});
      break;
    }
  }
  return formats;
}

std::vector<std::wstring> ListAudioInputs() {
  // The inputs SDL reports, the same names the audio-device notifications and the sound capture use.
  std::vector<std::wstring> names = CoreAudioDeviceNames(true);
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  names.insert(names.end(), state.audio.begin(), state.audio.end());
  return names;
}

// out may be null when only the existence of the name matters. The first entry of that name is
// used.
bool FindSynthetic(const std::wstring& name, cap::SyntheticCameraSpec* out) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  for (const cap::SyntheticCameraSpec& spec : state.cameras) {
    if (spec.name != name) continue;
    if (out) *out = spec;
    return true;
  }
  return false;
}

bool IsSyntheticLost(const std::wstring& name) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // find rather than [], so asking about a name that was not set adds no entry; such a name counts
  // as not lost.
  auto it = state.lost.find(name);
  return it != state.lost.end() && it->second;
}

// Cameras are compared by id, so changing the formats or switches under the same id raises no
// notice. However many cameras change, there is at most one notice for removal and one for
// arrival, in that order.
void SetSynthetic(const std::vector<cap::SyntheticCameraSpec>& cameras) {
  SyntheticState& state = State();
  // Found under the lock but acted on after it is released: a listener that lists the cameras in
  // reply needs the same lock.
  bool removed = false, added = false;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    std::set<std::wstring> before, after;
    for (const cap::SyntheticCameraSpec& spec : state.cameras) before.insert(spec.id);
    for (const cap::SyntheticCameraSpec& spec : cameras) after.insert(spec.id);
    for (const std::wstring& id : before) removed = removed || !after.count(id);
    for (const std::wstring& id : after) added = added || !before.count(id);
    state.cameras = cameras;
  }
  // As a device plugged in or pulled out tells the windows that asked.
  if (removed) Win32RaiseDeviceChange(false);
  if (added) Win32RaiseDeviceChange(true);
}

std::vector<cap::SyntheticCameraSpec> GetSynthetic() {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.cameras;
}

// Changes the present table only: an unknown name is ignored, and a later SetSynthetic replaces
// the code along with the cameras.
void SetSyntheticOpenError(const std::wstring& name, int code) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  for (cap::SyntheticCameraSpec& spec : state.cameras)
    if (spec.name == name) spec.openError = code;
}

// With starting false this only reads the count. A name not seen before starts at 0, whether or
// not such a camera exists.
int CountSyntheticOpen(const std::wstring& name, bool starting) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  int& count = state.opensStarted[name];
  if (starting) ++count;
  return count;
}

// The name need not be in the table yet; the flag applies once a camera of that name is used.
void SetSyntheticLost(const std::wstring& name, bool lost) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.lost[name] = lost;
}

void SetSyntheticAudio(const std::vector<std::wstring>& names) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.audio = names;
}

namespace {
// The kept values of a camera, made with a plain camera's defaults: picture settings all manual, no
// camera controls. Under the state lock.
std::pair<cap::VideoProcAmpPropertyInfo, cap::CameraControlPropertyInfo>& Kept(SyntheticState& state,
                                                                               const std::wstring& name) {
  // The returned reference points into the map. Adding other names does not move it, but it may be
  // used only while the caller holds the lock.
  auto it = state.properties.find(name);
  if (it == state.properties.end()) {
    // Each pair is a value and its flags, with 2 as the flag GetProperties of the V4L2 device also
    // gives a readable control.
    const cap::VideoProcAmpPropertyInfo p{{128, 2}, {32, 2}, {0, 2},    {64, 2}, {3, 2},
                                          {100, 2}, {1, 2},  {4600, 2}, {1, 2},  {0, 2}};
    it = state.properties.emplace(name, std::make_pair(p, cap::CameraControlPropertyInfo{})).first;
  }
  return it->second;
}
}  // namespace

// The first call for a name creates its defaults, so an unknown name also succeeds.
bool GetKeptProperties(const std::wstring& name, cap::VideoProcAmpPropertyInfo* procAmp,
                       cap::CameraControlPropertyInfo* control) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  const auto& kept = Kept(state, name);
  *procAmp = kept.first;
  *control = kept.second;
  return true;
}

void SetKeptProperties(const std::wstring& name, const cap::VideoProcAmpPropertyInfo& procAmp,
                       const cap::CameraControlPropertyInfo& control) {
  SyntheticState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto& kept = Kept(state, name);
  // Only properties the caller flags are written, as on a real camera.
  auto merge = [](cap::PropertyValue* dst, const cap::PropertyValue* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (src[i].flags != 0) dst[i] = src[i];
  };
  // Each record is walked as an array from its first field, the count being its size divided by
  // that of one value. This holds only while the records consist of PropertyValue fields alone,
  // with Brightness and Pan in front.
  merge(&kept.first.Brightness, &procAmp.Brightness, sizeof procAmp / sizeof(cap::PropertyValue));
  merge(&kept.second.Pan, &control.Pan, sizeof control / sizeof(cap::PropertyValue));
}

// The comparison is exact, including case; any other name, also an empty one, gives the code for
// no format.
int FormatCode(const std::wstring& name) {
  if (name == L"MJPEG") return cap::kCameraFormatMJPEG;
  if (name == L"YUY2") return cap::kCameraFormatYUY2;
  if (name == L"RGB24") return cap::kCameraFormatRGB24;
  return cap::kCameraFormatNone;
}

}  // namespace camera_directory
