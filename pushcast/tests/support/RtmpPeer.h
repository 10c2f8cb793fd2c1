// Test support: the real ffmpeg tool as an RTMP receiver on 127.0.0.1 (a free port per receiver),
// ffprobe and ffmpeg runs on what it received, and a log capture.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"

namespace pctest {

inline std::string FindProgram(const char* name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// A port that was free a moment ago.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// True once something listens on 127.0.0.1:port (read from /proc, so no connection is spent).
inline bool IsListening(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "0A") return true;
    }
  }
  return false;
}

// Runs a program to its end with standard output into a file; returns the exit code (-1 when it
// could not start or did not end within the limit, then it is killed).
inline int RunToFile(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                     DWORD limitMs = 60000) {
  const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  HANDLE child = Win32SpawnProcess(program, args, out, -1);
  if (out >= 0) close(out);
  if (!child) return -1;
  int code = -1;
  if (WaitForSingleObject(child, limitMs) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    Win32ChildExitCode(child, &exitCode);
    code = static_cast<int>(exitCode);
  } else {
    Win32KillChild(child);
    WaitForSingleObject(child, INFINITE);
  }
  CloseHandle(child);
  return code;
}

// ffmpeg listening for one RTMP publisher and copying what it receives into an FLV file.
class RtmpReceiver {
 public:
  explicit RtmpReceiver(const std::string& outFile) : outFile_(outFile) {}
  ~RtmpReceiver() { Kill(); }
  RtmpReceiver(const RtmpReceiver&) = delete;
  RtmpReceiver& operator=(const RtmpReceiver&) = delete;

  bool Start(const std::string& streamName = "x") {
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      const std::string url = "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + streamName;
      child_ = Win32SpawnProcess(ffmpeg,
                                 {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-listen", "1",
                                  "-timeout", "20", "-i", url, "-c", "copy", "-f", "flv", "-y", outFile_},
                                 -1, -1);
      if (!child_) return false;
      for (int i = 0; i < 500; ++i) {
        if (IsListening(port_)) return true;
        if (WaitForSingleObject(child_, 10) == WAIT_OBJECT_0) break;  // the port was taken meanwhile
      }
      Kill();
    }
    return false;
  }
  int port() const { return port_; }
  std::string Url(const std::string& streamName = "x") const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + streamName;
  }
  // True when the receiver ended (the publisher closed its connection) within ms.
  bool WaitExit(DWORD ms) { return !child_ || WaitForSingleObject(child_, ms) == WAIT_OBJECT_0; }
  void Kill() {
    if (!child_) return;
    Win32KillChild(child_);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
    child_ = nullptr;
  }

 private:
  std::string outFile_;
  int port_ = 0;
  HANDLE child_ = nullptr;
};

// What ffprobe reports of a received file.
struct ProbeResult {
  std::string videoCodec, audioCodec;
  std::string declaredFrameRate;  // the stream's own rate, as "num/den"
  int width = 0, height = 0, sampleRate = 0, channels = 0;
  int videoPackets = 0;
  std::vector<double> videoTimes;  // of each video packet, in seconds
  double videoBytes = 0;
  double videoSeconds = 0;  // first to last video packet time, plus one frame
  double videoBitrate = 0;  // bits per second over the video packets
  double frameRate = 0;     // video packets per second
};

inline ProbeResult Probe(const std::string& file, const std::string& scratch) {
  ProbeResult r;
  const std::string ffprobe = FindProgram("ffprobe");
  RunToFile(
      ffprobe,
      {"ffprobe", "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,sample_rate,channels,r_frame_rate", "-of", "default=nw=1", file},
      scratch);
  std::istringstream streams(ReadFile(scratch));
  std::string line, type;
  std::string codec;
  while (std::getline(streams, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") codec = value;
    if (key == "codec_type") {
      type = value;
      (type == "video" ? r.videoCodec : r.audioCodec) = codec;
    }
    if (key == "width") r.width = atoi(value.c_str());
    if (key == "r_frame_rate" && value != "0/0") r.declaredFrameRate = value;
    if (key == "height") r.height = atoi(value.c_str());
    if (key == "sample_rate" && value != "N/A") r.sampleRate = atoi(value.c_str());
    if (key == "channels" && value != "N/A") r.channels = atoi(value.c_str());
  }
  RunToFile(ffprobe,
            {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,size", "-of",
             "csv=p=0", file},
            scratch);
  std::istringstream packets(ReadFile(scratch));
  double first = -1, last = 0, bytes = 0;
  while (std::getline(packets, line)) {
    double t = 0, size = 0;
    if (sscanf(line.c_str(), "%lf,%lf", &t, &size) != 2) continue;
    if (first < 0) first = t;
    last = t;
    bytes += size;
    ++r.videoPackets;
    r.videoTimes.push_back(t);
  }
  r.videoBytes = bytes;
  if (r.videoPackets > 1) {
    const double span = last - first;
    r.frameRate = (r.videoPackets - 1) / span;
    r.videoSeconds = span + 1.0 / r.frameRate;
    r.videoBitrate = bytes * 8 / r.videoSeconds;
  }
  return r;
}

// One decoded picture of a received file as 24-bit BGR rows (no padding), taken at `seconds`.
inline std::vector<unsigned char> GrabFrame(const std::string& file, double seconds, const std::string& scratch) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  RunToFile(ffmpeg,
            {"ffmpeg", "-v", "error", "-nostdin", "-ss", std::to_string(seconds), "-i", file, "-frames:v", "1", "-f",
             "rawvideo", "-pix_fmt", "bgr24", "-y", scratch},
            "/dev/null");
  const std::string data = ReadFile(scratch);
  return std::vector<unsigned char>(data.begin(), data.end());
}

// Collects everything written to the debugger output (every log line goes there too).
class LogCapture {
 public:
  LogCapture() { Win32SetDebugSink(&LogCapture::Sink, this); }
  ~LogCapture() { Win32SetDebugSink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() {
    std::lock_guard<std::mutex> guard(mutex_);
    return text_;
  }

 private:
  static void Sink(const char* text, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> guard(capture->mutex_);
    capture->text_ += text;
  }
  std::mutex mutex_;
  std::string text_;
};

// Threads of this process now.
inline int ThreadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Waits until `done` holds; true when it held.
template <typename F>
bool WaitUntil(F done, int ms) {
  // Every wait here expects its event: `ms` is what a quiet machine needs, and a busy one gets at
  // least a minute, so only a broken build ends a wait early.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 60000));
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace pctest
