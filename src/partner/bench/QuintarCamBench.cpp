// The desktop application as a whole, beside an FFmpeg pipeline doing the camera's share of the work.
//
// Each run starts the program with fresh per-user folders on an X server of its own (no update server
// answers, so the update check cannot wait), a synthetic camera of 1280 x 720 at 30 pictures a second
// whose pictures carry their capture time as a block code, clicks the main window's camera button as a
// user opens the camera, and reads the output frame channel (landscape, 640 x 480 at 30 a second) for
// the run's length. Figures per run:
//   pictures/s   distinct camera pictures the channel delivered per second
//   CPU ms/pic   whole-process CPU time (user + system) per distinct picture
//   peak MiB     peak resident memory; threads: the process's threads at the end
//   window s     process start to the main window shown; first s: to the first camera picture read
// Runs: acceleration off and on, beauty off and on; then acceleration off and beauty on with a colour
// style and the colour adjustments (the lookup filter "黑白" chosen on the filter page, hue and
// temperature turned beside the picture-quality page's first values). After each, the FFmpeg pipeline (a test pattern
// encoded to MJPEG at 30 pictures a second in real time, decoded and converted to 1280 x 720 BGR)
// runs as long and gives the same figures; "ratio" is the program's CPU per picture over the
// pipeline's.
//
// quintarcam_bench [--seconds=N] [--acceleration=0|1] [--beauty=0|1] [--style=0|1] [--threads] [--help];
// $QUINTARCAM_BENCH_SECONDS
// also sets the length (60 s by default). --threads lists the program's threads that ran during a run
// with their CPU share and context switches a second (the waits they woke from). --help prints the
// usage; an argument it does not know, or a bad value, prints it and ends with status 2 before
// anything starts.
//
// SIGINT, SIGTERM or SIGHUP ends the benchmark in order: the run under way stops, the program ends
// as on a session's end, the pipeline is ended, then the X server goes and the folders are removed.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <json/json.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppProcess.h"
#include "ShmFrameHeader.h"
#include "TestProcessWorld.h"
#include "capture/capture.h"
#include "duilib_testing/CPrivateXServer.h"
#include "edition.h"
#include "win32/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// The termination signal that arrived, 0 while none has.
std::atomic<int> g_signal{0};

bool Stopping() { return g_signal.load() != 0; }

// Waits for cond as WaitFor does, giving up at once when a termination signal arrives.
bool WaitUnlessStopped(const std::function<bool()>& cond, int timeoutMs) {
  return WaitFor([&] { return Stopping() || cond(); }, timeoutMs) && !Stopping();
}

constexpr int kCamW = 1280, kCamH = 720, kFps = 30;
constexpr char kCameraList[] = "#Bench Camera=1280x720";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// utime + stime of a process, in seconds.
double ProcessCpu(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "Key:   value kB" line of /proc/<pid>/status.
long StatusValue(pid_t pid, const char* key) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

pid_t ParentOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent);
  return parent;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid > 0 && ParentOf(pid) == parent) children.push_back(pid);
    }
    closedir(proc);
  }
  return children;
}

// Per thread: name, CPU seconds and context switches (voluntary ones are wake-ups after a wait).
struct ThreadSample {
  std::string name;
  double cpu = 0;
  long switches = 0;
};
std::map<pid_t, ThreadSample> SampleThreads(pid_t pid) {
  std::map<pid_t, ThreadSample> threads;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* tasks = opendir(folder.c_str())) {
    while (dirent* entry = readdir(tasks)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (tid <= 0) continue;
      const std::string base = folder + "/" + entry->d_name;
      ThreadSample& t = threads[tid];
      t.name = ReadFile(base + "/comm");
      if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
      std::istringstream stat(ReadFile(base + "/stat").substr(ReadFile(base + "/stat").rfind(')') + 2));
      std::string field;
      unsigned long long ticks = 0;
      for (int i = 3; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::strtoull(field.c_str(), nullptr, 10);
      }
      t.cpu = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
      std::istringstream status(ReadFile(base + "/status"));
      std::string line;
      while (std::getline(status, line)) {
        if (line.find("ctxt_switches:") != std::string::npos)
          t.switches += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
      }
    }
    closedir(tasks);
  }
  return threads;
}

// The threads that ran or woke during the run, busiest first.
void PrintThreads(const std::map<pid_t, ThreadSample>& before, const std::map<pid_t, ThreadSample>& after,
                  double seconds) {
  std::vector<std::pair<pid_t, ThreadSample>> rows;
  for (const auto& [tid, t] : after) {
    ThreadSample d = t;
    if (auto it = before.find(tid); it != before.end()) {
      d.cpu -= it->second.cpu;
      d.switches -= it->second.switches;
    }
    if (d.cpu > 0 || d.switches > 0) rows.emplace_back(tid, d);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second.cpu != b.second.cpu ? a.second.cpu > b.second.cpu : a.second.switches > b.second.switches;
  });
  for (const auto& [tid, t] : rows)
    std::printf("    thread %-7d %-16s %6.1f %% CPU %8.1f switches/s\n", tid, t.name.c_str(), 100.0 * t.cpu / seconds,
                static_cast<double>(t.switches) / seconds);
}

struct Figures {
  bool ok = false;
  double picturesPerSecond = 0;
  double cpuMsPerPicture = 0;
  double peakMiB = 0;
  long threads = 0;
  double windowSeconds = -1;
  double firstPictureSeconds = -1;
  std::string error;
};

// The output channel as the camera device reads it.
class ChannelReader {
 public:
  ~ChannelReader() {
    if (view_) UnmapViewOfFile(view_);
    if (mutex_) CloseHandle(mutex_);
    if (mapping_) CloseHandle(mapping_);
  }
  bool Open() {
    if (view_) return true;
    const std::wstring name = EDITION_WIDE("SHM_PARTNER_LENSFEED_DATA_" EDITION_WORD_UPPER);
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!mapping_) return false;
    mutex_ = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
    view_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    return view_ && mutex_;
  }
  // True once the program has written a picture of its own.
  bool HasPicture() {
    ShmFrameHeader header{};
    if (!Open() || WaitForSingleObject(mutex_, INFINITE) == WAIT_FAILED) return false;
    std::memcpy(&header, view_, sizeof(header));
    ReleaseMutex(mutex_);
    return header.contentFlag == 1;
  }
  // The stamp of the newest picture when one was written since the last call (false otherwise).
  bool NewStamp(uint32_t* ms) {
    if (!Open()) return false;
    ShmFrameHeader header{};
    if (WaitForSingleObject(mutex_, INFINITE) == WAIT_FAILED) return false;
    std::memcpy(&header, view_, sizeof(header));
    const bool fresh = header.contentFlag == 1 && header.tick != lastTick_ && ShmFrameFits(header.width, header.height);
    if (fresh) {
      lastTick_ = header.tick;
      width_ = header.width;
      height_ = header.height;
      pixels_.assign(view_ + sizeof(ShmFrameHeader),
                     view_ + sizeof(ShmFrameHeader) + ShmFrameStride(width_, 24) * static_cast<size_t>(height_));
    }
    ReleaseMutex(mutex_);
    return fresh && Decode(ms);
  }

 private:
  // The engine fits the camera picture into its output either as a centred crop that covers it or
  // as a whole picture inside it; whichever reads first is kept.
  bool Decode(uint32_t* ms) {
    if (fit_ >= 0) return ReadWith(fit_ != 0, ms);
    for (int cover : {1, 0}) {
      if (ReadWith(cover != 0, ms)) {
        fit_ = cover;
        return true;
      }
    }
    return false;
  }
  bool ReadWith(bool cover, uint32_t* ms) const {
    const double sw = static_cast<double>(width_) / kCamW, sh = static_cast<double>(height_) / kCamH;
    const double s = cover ? std::max(sw, sh) : std::min(sw, sh);
    const size_t stride = ShmFrameStride(width_, 24);
    auto grey = [&](double x, double y) {
      const int px = static_cast<int>(width_ / 2.0 + (x - kCamW / 2.0) * s);
      const int py = static_cast<int>(height_ / 2.0 + (y - kCamH / 2.0) * s);
      if (px < 0 || px >= width_ || py < 0 || py >= height_) return -1;
      const uint8_t* p = &pixels_[static_cast<size_t>(height_ - 1 - py) * stride + static_cast<size_t>(px) * 3];
      return (p[0] + p[1] + p[2]) / 3;
    };
    // Beauty and colour effects move black and white; the code's own darkest and lightest blocks
    // set the threshold (the byte sum still rejects a misread).
    const int block = cap::kStampBlock(kCamW);
    const double left = kCamW / 2.0 - cap::kStampBits * block / 2.0, middle = kCamH - 1.5 * block;
    int darkest = 255, lightest = 0;
    for (int bit = 0; bit < cap::kStampBits; ++bit) {
      const int g = grey(left + (bit + 0.5) * block, middle);
      if (g < 0) return false;
      darkest = std::min(darkest, g);
      lightest = std::max(lightest, g);
    }
    if (lightest - darkest < 64) return false;
    const int threshold = (darkest + lightest) / 2;
    return cap::read_time_stamp(
        kCamW, kCamH, [&](double x, double y) { return grey(x, y) >= threshold ? 255 : 0; }, ms);
  }

  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  const uint8_t* view_ = nullptr;
  uint64_t lastTick_ = 0;
  int width_ = 0, height_ = 0;
  int fit_ = -1;  // 1 cover, 0 inside, -1 not known yet
  std::vector<uint8_t> pixels_;
};

void Click(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

// The first-start settings with the acceleration switch and the beauty levels chosen, and with style
// the lookup filter "mono" ("黑白") and hue and temperature turned.
std::string SettingsFile(bool acceleration, bool beauty, bool style) {
  Json::Value root;
  std::istringstream defaults(ReadFile(QUINTARCAM_BENCH_DEFAULTS));
  Json::CharReaderBuilder reader;
  std::string errors;
  Json::parseFromStream(reader, defaults, &root, &errors);
  root["config"]["product"] = EDITION_WORD;
  root["general"]["gpuAcceleration1"] = acceleration ? 1 : 0;
  root["general"]["displayMode"] = 0;  // landscape
  // Beauty is the skin retouching (smoothing, whitening, ruddiness); slimming stays off in both, as
  // it moves the picture's geometry and with it the code.
  Json::Value& b = root["beautification"];
  b["slimValue"] = 0;
  b["blurLevel"] = beauty ? 70 : 0;
  b["colorLevel"] = beauty ? 50 : 0;
  b["redLevel"] = beauty ? 30 : 0;
  b["enableWhitenessEffects"] = beauty ? 1 : 0;
  b["sharpnessValue"] = 0;
  if (style) {
    b["filterNum"] = 2;
    b["filterName"] = "mono";
    b["filterValue2"] = 100;
    b["hueValue"] = 20;
    b["temperatureValue"] = 40;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "\t";
  return Json::writeString(writer, root);
}

Figures RunProgram(bool acceleration, bool beauty, bool style, int seconds, bool threadReport) {
  Figures f;
  AppInstall app;
  // The content a first start seeds its folder from (the face kit's bundles among it), as installed.
  std::error_code error;
  std::filesystem::copy(Win32ExecutableDir() + "/Content", app.Folder() + "/Content",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links,
                        error);
  app.WriteDataFile(EDITION_PROGRAM_NAME ".json", SettingsFile(acceleration, beauty, style));
  // Landscape output (640 x 480) at 30 a second: a portrait output's crop of the 16:9 picture cuts
  // the code off.
  app.WriteDataFile("camera.json", "{\"camera\": {\"fps\": 30, \"height\": 480, \"width\": 640}}");
  setenv("LIVECOMPANION_SYNTHETIC_CAMERAS", kCameraList, 1);
  DWORD pid = 0;
  const Clock::time_point start = Clock::now();
  if (!app.Start(&pid)) {
    f.error = "the program did not start";
    return f;
  }
  XWindowState window, preview;
  if (!WaitUnlessStopped(
          [&] {
            window = FindMainWindow(pid);
            if (!window.found || !window.mapped || window.width < 100) return false;
            preview = FindChildWindow(window.window);
            return preview.found && preview.mapped;
          },
          60000)) {
    f.error = "the main window never showed";
    return f;
  }
  f.windowSeconds = Since(start);
  // The buttons are placed once the engine's first picture is out; a click before that can miss.
  ChannelReader channel;
  WaitUnlessStopped([&] { return channel.Open(); }, 30000);
  WaitUnlessStopped([&] { return channel.HasPicture(); }, 30000);
  uint32_t stamp = 0;
  // One click: a second would close a camera that opened but whose pictures do not read.
  // The camera button sits under the preview in landscape, in the button column in portrait (the
  // orientation is settled by the time the first picture is out).
  window = FindMainWindow(pid);
  preview = FindChildWindow(window.window);
  const bool landscape = preview.x == 0;
  Click(window.x + (landscape ? 284 : 61), window.y + (landscape ? 610 : 206));
  const bool opened = WaitUnlessStopped([&] { return channel.NewStamp(&stamp); }, 60000);
  if (Stopping()) {
    f.error = "stopped";
    return f;
  }
  if (!opened) {
    f.error = "no camera picture reached the channel";
    return f;
  }
  f.firstPictureSeconds = Since(start);

  std::set<uint32_t> pictures;
  const std::map<pid_t, ThreadSample> threadsBefore = SampleThreads(static_cast<pid_t>(pid));
  const double cpu0 = ProcessCpu(static_cast<pid_t>(pid));
  const Clock::time_point begin = Clock::now();
  while (Since(begin) < seconds && !Stopping()) {
    if (channel.NewStamp(&stamp)) pictures.insert(stamp);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double elapsed = Since(begin);
  const double cpu = ProcessCpu(static_cast<pid_t>(pid)) - cpu0;
  if (threadReport) PrintThreads(threadsBefore, SampleThreads(static_cast<pid_t>(pid)), elapsed);
  f.threads = StatusValue(static_cast<pid_t>(pid), "Threads:");
  f.peakMiB = static_cast<double>(StatusValue(static_cast<pid_t>(pid), "VmHWM:")) / 1024.0;
  app.StopAll();
  if (Stopping()) {
    f.error = "stopped";
    return f;
  }
  if (pictures.empty()) {
    f.error = "no distinct pictures";
    return f;
  }
  f.picturesPerSecond = static_cast<double>(pictures.size()) / elapsed;
  f.cpuMsPerPicture = cpu * 1000.0 / static_cast<double>(pictures.size());
  f.ok = true;
  return f;
}

Figures RunFfmpeg(int seconds) {
  Figures f;
  const int frames = seconds * kFps;
  char command[1024];
  std::snprintf(command, sizeof command,
                "ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i testsrc2=size=%dx%d:rate=%d "
                "-frames:v %d -c:v mjpeg -q:v 5 -f mjpeg - | "
                "ffmpeg -nostdin -hide_banner -loglevel error -f mjpeg -i - -vf scale=%d:%d,format=bgr24 "
                "-f rawvideo -y /dev/null",
                kCamW, kCamH, kFps, frames, kCamW, kCamH);
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const Clock::time_point start = Clock::now();
  const pid_t shell = fork();
  if (shell == 0) {
    // A group of its own, so that a stop ends both programs of the pipeline; the signals this
    // process waits for are theirs again.
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (shell < 0) {
    f.error = "no shell";
    return f;
  }
  // Threads and memory of both programs, sampled halfway.
  long threads = 0;
  double resident = 0;
  while (Since(start) < seconds / 2.0 && !Stopping()) {
    int status = 0;
    if (waitpid(shell, &status, WNOHANG) == shell) {
      f.error = "the pipeline ended early";
      return f;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (pid_t child : ChildrenOf(shell)) {
    threads += StatusValue(child, "Threads:");
    resident += static_cast<double>(StatusValue(child, "VmHWM:")) / 1024.0;
  }
  int status = 0;
  while (waitpid(shell, &status, WNOHANG) == 0) {
    if (Stopping()) kill(-shell, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (Stopping()) {
    f.error = "stopped";
    return f;
  }
  const double elapsed = Since(start);
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds_of(after.ru_utime) - seconds_of(before.ru_utime) + seconds_of(after.ru_stime) -
                     seconds_of(before.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    f.error = "the pipeline failed (is ffmpeg installed?)";
    return f;
  }
  f.picturesPerSecond = frames / elapsed;
  f.cpuMsPerPicture = cpu * 1000.0 / frames;
  f.peakMiB = resident;
  f.threads = threads;
  f.ok = true;
  return f;
}

void Print(const char* name, const Figures& f) {
  if (!f.ok) {
    std::printf("%-34s failed: %s\n", name, f.error.c_str());
    return;
  }
  std::printf("%-34s %11.2f %11.2f %9.1f %8ld", name, f.picturesPerSecond, f.cpuMsPerPicture, f.peakMiB, f.threads);
  if (f.windowSeconds >= 0) std::printf(" %9.2f %8.2f", f.windowSeconds, f.firstPictureSeconds);
  std::printf("\n");
}

constexpr char kUsage[] =
    "usage: quintarcam_bench [--seconds=N] [--acceleration=0|1] [--beauty=0|1] [--style=0|1] [--threads]\n"
    "  --seconds=N         length of each run in seconds (default 60; also $QUINTARCAM_BENCH_SECONDS)\n"
    "  --acceleration=0|1  only the runs with acceleration off (0) or on (1); both when absent\n"
    "  --beauty=0|1        only the runs with beauty off (0) or on (1); both when absent\n"
    "  --style=0|1         without (0) or only (1) the colour-style run (acceleration off, beauty on)\n"
    "  --threads           list the program's threads that ran during a run\n"
    "  --help              print this and exit\n";

struct Options {
  int seconds = 60;
  // The values to run for each switch: both when it is not given.
  std::vector<bool> acceleration{false, true}, beauty{false, true}, style{false, true};
  bool threads = false;
};

// A whole positive number from text (false for anything else).
bool PositiveNumber(const char* text, int* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || errno != 0 || value < 1 || value > 24 * 3600) return false;
  *out = static_cast<int>(value);
  return true;
}

// The options of the command line; false with a message on stderr for a word it does not know or a
// value out of range. help is set by --help.
bool ParseOptions(int argc, char** argv, Options* options, bool* help) {
  if (const char* s = std::getenv("QUINTARCAM_BENCH_SECONDS"); s && *s && !PositiveNumber(s, &options->seconds)) {
    std::fprintf(stderr, "QUINTARCAM_BENCH_SECONDS is not a number of seconds: %s\n", s);
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    auto value = [&](const char* name) -> const char* {
      const std::string prefix = std::string("--") + name + "=";
      return word.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
    };
    auto choice = [&](const char* text, std::vector<bool>* out) {
      if (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0) return false;
      *out = {text[0] == '1'};
      return true;
    };
    bool ok = true;
    if (word == "--help" || word == "-h") {
      *help = true;
    } else if (word == "--threads") {
      options->threads = true;
    } else if (const char* v = value("seconds")) {
      ok = PositiveNumber(v, &options->seconds);
    } else if (const char* v = value("acceleration")) {
      ok = choice(v, &options->acceleration);
    } else if (const char* v = value("beauty")) {
      ok = choice(v, &options->beauty);
    } else if (const char* v = value("style")) {
      ok = choice(v, &options->style);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "bad value: %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseOptions(argc, argv, &options, &help)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The termination signals reach one thread, which only notes them: the runs see the note and end
  // what they started, and the folders, the X server and the namespace go as main returns.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  TestProcessWorld world;
  if (!world.ready()) return 1;
  // A signal that came before the thread waits stays pending for it.
  std::thread waiter([signals] {
    int received = 0;
    if (sigwait(&signals, &received) == 0) g_signal.store(received);
  });
  waiter.detach();
  DuiLib::CPrivateXServer server;
  if (!server.Start(1920, 1080)) {
    std::fprintf(stderr, "no virtual X server (Xvfb)\n");
    return 1;
  }
  const int seconds = options.seconds;
  const bool threadReport = options.threads;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%d s per run, camera %dx%d at %d, load average %.2f %.2f %.2f\n", seconds, kCamW, kCamH, kFps, load[0],
              load[1], load[2]);
  std::printf("%-34s %11s %11s %9s %8s %9s %8s\n", "run", "pictures/s", "CPU ms/pic", "peak MiB", "threads", "window s",
              "first s");
  int failures = 0;
  struct Run {
    bool acceleration, beauty, style;
  };
  std::vector<Run> runs;
  for (bool acceleration : options.acceleration) {
    for (bool beauty : options.beauty) {
      for (bool style : options.style) {
        // The style run is the CPU path's, with beauty on.
        if (!style || (!acceleration && beauty)) runs.push_back({acceleration, beauty, style});
      }
    }
  }
  // The style run after the four plain ones.
  std::stable_partition(runs.begin(), runs.end(), [](const Run& r) { return !r.style; });
  for (const Run& run : runs) {
    if (Stopping()) break;
    char name[80];
    std::snprintf(name, sizeof name, "program, acceleration %s, beauty %s%s", run.acceleration ? "on" : "off",
                  run.beauty ? "on" : "off", run.style ? ", style" : "");
    const Figures program = RunProgram(run.acceleration, run.beauty, run.style, seconds, threadReport);
    Print(name, program);
    const Figures pipeline = RunFfmpeg(seconds);
    Print("ffmpeg pipeline", pipeline);
    if (program.ok && pipeline.ok && pipeline.cpuMsPerPicture > 0)
      std::printf("%-34s %.2fx\n", "ratio (CPU per picture)", program.cpuMsPerPicture / pipeline.cpuMsPerPicture);
    else
      ++failures;
    std::fflush(stdout);
  }
  if (Stopping()) {
    std::printf("stopped by signal %d\n", g_signal.load());
    return 128 + g_signal.load();
  }
  return failures == 0 ? 0 : 1;
}
