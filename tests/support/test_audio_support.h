// Shared helpers of the audio tests: the ffmpeg tool for generated files,
// debugger-output capture, SDL's disk driver and analysis of its raw output.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"

extern char** environ;

namespace audiotest {

// Runs the ffmpeg tool directly (no shell); true when it exits with 0.
inline bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stereo sine file of the given length (seconds), 44100 Hz; the codec follows the extension.
inline bool MakeTone(const std::string& path, int frequency, double seconds) {
  return RunFfmpeg(
      {"-f", "lavfi", "-i",
       "sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100:duration=" + std::to_string(seconds), "-ac",
       "2", path});
}

class DebugCapture {
 public:
  DebugCapture() { Win32SetDebugSink(&DebugCapture::Sink, this); }
  ~DebugCapture() { Win32SetDebugSink(nullptr, nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  bool Has(const std::string& text) {
    for (const std::string& line : Lines())
      if (line == text) return true;
    return false;
  }

 private:
  static void Sink(const char* text, void* context) {
    auto* self = static_cast<DebugCapture*>(context);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_lines.emplace_back(text ? text : "");
  }
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Points SDL's disk driver at a file; call before the player is made.
inline void UseDiskAudio(const std::string& outputFile) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", outputFile.c_str(), 1);
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The device's raw output: interleaved signed 16-bit stereo frames.
struct StereoFrames {
  std::vector<int16_t> left, right;
};

inline StereoFrames ReadS16Stereo(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StereoFrames frames;
  const size_t count = bytes.size() / 4;
  frames.left.resize(count);
  frames.right.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int16_t pair[2];
    std::memcpy(pair, bytes.data() + i * 4, 4);
    frames.left[i] = pair[0];
    frames.right[i] = pair[1];
  }
  return frames;
}

// Amplitude of one frequency over samples [begin, begin + n), by the Goertzel recurrence. Exact
// when the window holds a whole number of cycles.
inline double ToneAmplitude(const std::vector<int16_t>& s, size_t begin, size_t n, double frequency,
                            double rate = 44100.0) {
  const double w = 2.0 * M_PI * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double q1 = 0, q2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double q0 = coefficient * q1 - q2 + s[begin + i];
    q2 = q1;
    q1 = q0;
  }
  const double power = q1 * q1 + q2 * q2 - coefficient * q1 * q2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// Number of tasks (threads) of this process.
inline int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace audiotest
