// Reading recordings back in tests: the ffprobe tool's key=value answers and single decoded
// frames through the ffmpeg tool (both run directly, without a shell).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_audio_support.h"

namespace mediatest {

// ffprobe's key=value lines for `entries` (last one wins); with `stream` ("v:0", "a:0") only that
// stream, its frames counted. Empty when the tool fails or the file does not read.
inline std::map<std::string, std::string> Probe(const std::string& file, const std::string& entries,
                                                const char* stream) {
  std::vector<std::string> args = {"ffprobe", "-v", "error"};
  if (stream) args.insert(args.end(), {"-select_streams", stream, "-count_frames"});
  args.insert(args.end(), {"-show_entries", entries, "-of", "default=noprint_wrappers=1", file});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffprobe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The duration in seconds that an FLV file's header (its metadata tag) states: 0 until a recording
// writes it at its end, -1 when the file has no such header.
inline double FlvHeaderDuration(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  // "duration" as an AMF string (16-bit length, the text), then the number's type byte 0 and the
  // big-endian double.
  const std::string key(
      "\0\x08"
      "duration\0",
      11);
  const size_t at = head.compare(0, 3, "FLV") == 0 ? head.find(key) : std::string::npos;
  if (at == std::string::npos || at + key.size() + 8 > head.size()) return -1;
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint8_t>(head[at + key.size() + i]);
  double seconds = 0;
  std::memcpy(&seconds, &bits, sizeof seconds);
  return seconds;
}

// Whether a fragmented MP4 was finished: its last box is the fragment index's "mfro".
inline bool Mp4Finished(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() < 16) return false;
  in.seekg(-16, std::ios::end);
  char tail[16] = {};
  in.read(tail, sizeof tail);
  return in.gcount() == 16 && std::string(tail + 4, 4) == "mfro";
}

// A probed value as a number; -1 when it is missing.
inline double Number(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? -1.0 : std::atof(it->second.c_str());
}

// One decoded frame of `file` at `seconds`: top row first, 24-bit blue, green, red; empty on failure.
inline std::vector<uint8_t> FrameAt(const audiotest::TempDir& dir, const std::string& file, double seconds) {
  const std::string raw = dir.File("frame.raw");
  if (!audiotest::RunFfmpeg(
          {"-ss", std::to_string(seconds), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", raw}))
    return {};
  std::ifstream in(raw, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace mediatest
