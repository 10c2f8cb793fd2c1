// Publishing 1280 x 720 at 30 frames a second to a local receiver (the ffmpeg tool listening on
// 127.0.0.1): the ffmpeg tool publishing the generated source with the same encoder settings, then
// CPushcast, in the same run. Each run lasts 20 s; PUSHCAST_BENCH_SECONDS=60 gives the minute-long
// run in which a quiet machine delivers every picture.
//
// Figures per run:
//   frames            video packets the receiver got
//   rt_factor         seconds of stream received per second of wall time (1.0 keeps real time)
//   cpu_ms_per_frame  processor time of the whole publishing process per frame received
//   (CPushcast only)
//   cpu_ratio         its cpu_ms_per_frame over the ffmpeg tool's in the same run
//   enc_send_ms_per_frame  processor time of the encoding and sending threads, with the encoder's
//                     worker threads they started, per frame
//   capture_ms_per_frame, decode_ms_per_frame, stream_ms_per_frame  the same for the capture thread
//                     (which runs the generated sources), the decode thread (decoding, conversion,
//                     watermarks) and the streaming thread (the time line)
//   captured, decoded, converted, encoded, sent   pictures at each stage: video packets read from
//                     the camera, pictures decoded, converted and blended, handed to the encoder,
//                     and video packets written to the output
//   ring_dropped      video packets read while the packet ring between capture and decoding was full
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestImages.h"
#include "pushcast/CPushcast.h"
#include "src/CCapturer.h"
#include "src/CPureStreamer.h"
#include "src/PushcastEntry.h"
#include "support/RtmpPeer.h"

extern char** environ;

// The workers' stage counts.
struct CPushcastProbe {
  static pushcast::CCapturer* Capturer(CPushcast& p) { return p.m_capturer; }
  static pushcast::CPureStreamer* Publisher(CPushcast& p) { return p.m_publisher; }
};

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kGop = 60;
constexpr int kVideoBitrate = 2500000, kAudioBitrate = 64000;

int Seconds() {
  const char* s = getenv("PUSHCAST_BENCH_SECONDS");
  const int v = s ? atoi(s) : 0;
  return v > 0 ? v : 20;
}

// The ffmpeg tool's processor time per frame in this run; 0 until it ran.
double g_toolCpuMsPerFrame = 0;

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of this process's threads whose name starts with one of the prefixes.
double ThreadCpuSeconds(const std::vector<std::string>& prefixes) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string name;
    std::getline(std::ifstream(base + "/comm"), name);
    bool match = false;
    for (const std::string& p : prefixes) match = match || name.rfind(p, 0) == 0;
    if (!match) continue;
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    total += static_cast<double>(utime + stime) / ticks;
  }
  closedir(dir);
  return total;
}

// Waits for the receiver to finish, counts what it got and fills the run's figures; the frame count,
// 0 when the stream did not run.
int Report(benchmark::State& state, pctest::RtmpReceiver& receiver, const std::string& received,
           const std::string& scratch, double wall, double cpu, bool ran) {
  receiver.WaitExit(10000);
  const int frames = pctest::Probe(received, scratch).videoPackets;
  if (!ran || frames <= 0) {
    state.SkipWithError("the stream did not run");
    return 0;
  }
  state.SetIterationTime(wall);
  state.counters["frames"] = frames;
  state.counters["rt_factor"] = frames / static_cast<double>(kFps) / wall;
  state.counters["cpu_ms_per_frame"] = cpu * 1000 / frames;
  return frames;
}

void BM_PushcastPublish720p30(benchmark::State& state) {
  const int seconds = Seconds();
  pushcast::LibraryInit();
  for (auto _ : state) {
    TempFolder dir;
    const std::string logo = dir / "logo.png";
    pctest::WritePicture(logo, 96, 48, 32, 0, 128, 255);
    const std::string received = dir / "received.flv";
    pctest::RtmpReceiver receiver(received);
    if (!receiver.Start()) {
      state.SkipWithError("the ffmpeg tool could not listen");
      return;
    }
    CPushcast publisher;
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    publisher.Start("Test Pattern Camera", "Test Tone Microphone", receiver.Url().c_str(), kFps, kGop, kWidth, kHeight,
                    "veryfast", kVideoBitrate, kAudioBitrate, logo.c_str(), logo.c_str(), logo.c_str(), 440, 30,
                    "ROOM 123456", 445, 76, TimeDispDateClock, 13, "Arial", 0xFFFFFF, 0x282828, false, false, false,
                    441, 56, LensfeedMain, false);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double encSend = ThreadCpuSeconds({"pc-encode", "pc-send"});
    const double captureCpu = ThreadCpuSeconds({"pc-capture"});
    const double decodeCpu = ThreadCpuSeconds({"pc-decode"});
    const double streamCpu = ThreadCpuSeconds({"pc-stream"});
    const RunningStatus status = publisher.GetStatus();
    publisher.Stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const pushcast::CCapturer::Counts counts = CPushcastProbe::Capturer(publisher)->GetCounts();
    pushcast::CPureStreamer* streamer = CPushcastProbe::Publisher(publisher);
    const int frames = Report(state, receiver, received, dir / "probe.txt", wall, cpu, status == StatusRunning);
    if (frames <= 0) continue;
    state.counters["enc_send_ms_per_frame"] = encSend * 1000 / frames;
    state.counters["capture_ms_per_frame"] = captureCpu * 1000 / frames;
    state.counters["decode_ms_per_frame"] = decodeCpu * 1000 / frames;
    state.counters["stream_ms_per_frame"] = streamCpu * 1000 / frames;
    if (g_toolCpuMsPerFrame > 0) state.counters["cpu_ratio"] = cpu * 1000 / frames / g_toolCpuMsPerFrame;
    state.counters["captured"] = static_cast<double>(counts.captured);
    state.counters["ring_dropped"] = static_cast<double>(counts.dropped);
    state.counters["decoded"] = static_cast<double>(counts.decoded);
    state.counters["converted"] = static_cast<double>(counts.converted);
    state.counters["encoded"] = static_cast<double>(streamer->EncodedPictures());
    state.counters["sent"] = static_cast<double>(streamer->SentVideoPackets());
  }
}

void BM_FfmpegToolPublish720p30(benchmark::State& state) {
  const int seconds = Seconds();
  const std::string ffmpeg = pctest::FindProgram("ffmpeg");
  for (auto _ : state) {
    TempFolder dir;
    const std::string received = dir / "received.flv";
    pctest::RtmpReceiver receiver(received);
    if (ffmpeg.empty() || !receiver.Start()) {
      state.SkipWithError("the ffmpeg tool could not listen");
      return;
    }
    const std::string rate = std::to_string(kFps);
    const std::string vb = std::to_string(kVideoBitrate);
    std::vector<std::string> args = {
        "ffmpeg",
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostdin",
        "-re",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=" + rate,
        "-re",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:sample_rate=44100:samples_per_frame=1024",
        "-t",
        std::to_string(seconds),
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-tune",
        "zerolatency",
        "-b:v",
        vb,
        "-minrate",
        vb,
        "-maxrate",
        vb,
        "-bufsize",
        vb,
        "-g",
        std::to_string(kGop),
        "-keyint_min",
        rate,
        "-bf",
        "0",
        "-pix_fmt",
        "yuv420p",
        "-c:a",
        "aac",
        "-b:a",
        std::to_string(kAudioBitrate),
        "-ar",
        "44100",
        "-ac",
        "2",
        "-f",
        "flv",
        receiver.Url()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto wallBefore = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, ffmpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("the ffmpeg tool did not start");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int frames = Report(state, receiver, received, dir / "probe.txt", wall, cpu, true);
    if (frames > 0) g_toolCpuMsPerFrame = cpu * 1000 / frames;
  }
}

}  // namespace

// The tool first: CPushcast's line gives the ratio to it.
BENCHMARK(BM_FfmpegToolPublish720p30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PushcastPublish720p30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
