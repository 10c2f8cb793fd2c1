// The assistant's REST server under load, on 127.0.0.1.
//
// Throughput (BM_HeartbeatKeepAlive, BM_HeartbeatNewConnectionEach): heartbeat requests per second
// of the real route (JSON body checked, message to the control thread, which runs and handles it,
// status reply built), beside the same server with a handler that only answers "ok" (the HTTP
// layer's own cost), both loaded by wrk in the same run, with and without keep-alive. Each run
// measures the baseline, then the heartbeat, so noise of the machine falls on both.
//   heartbeat_rps   PUT heartbeat requests answered per second
//   baseline_rps    requests per second of the "ok" server
//   ratio           heartbeat_rps / baseline_rps
// REST_BENCH_SECONDS sets each wrk run's length (default 5).
//
// Slow connections: N sockets (the argument) each send a request line and then one header line a
// second, never ending their request, and open again whenever the server closes them, as any local
// program could. Heartbeats are then timed, each on a new connection, from the connect to the whole
// answer (10 s at most, the web page's silence that stops a running stream):
//   median_ms, p90_ms, p95_ms, max_ms   answer times of those answered within 10 s
//   unanswered                          heartbeats without an answer within 10 s of their connect
// HeartbeatUnderSlowSockets/N: in this process, once all have connected and three seconds have
//   passed, 20 heartbeats a quarter of a second apart (goal at 5000: p95 below 100 ms, none
//   unanswered); slow_closed counts the slow connections the server closed meanwhile.
// StopWithSlowSockets/N: a server of its own with N slow sockets open (once all have connected and a
//   second has passed); Stop is timed five times: stop_ms, the longest (goal: below 1000).
//
// The assistant program itself (CastHelper from the build folder, with a data folder, a port and a
// namespace of its own; its console output in its folder):
// cpu_pct is its processor time over five seconds in percent of one core, rest_cpu_pct that of its
// REST server threads (named "rest...").
// CastHelperIdle/N: three seconds after its API first answers, idle: cpu_pct, rest_cpu_pct, threads
//   and rss_mb (goals: below 200 threads and 100 MB), anon_mb of it not mapped from files; then N slow sockets (once
//   all have connected and a second has passed) and SIGTERM: term_ms, until the process has ended.
// CastHelperFileLimit/N: started with the open-file limit at 1024 (soft and hard) while N slow
//   sockets try to connect: cpu_pct and rest_cpu_pct (goal: below 5) three seconds after all have
//   connected; 20 heartbeats as above; limit_lines, the lines naming the limit in its output (goal:
//   1); term_ms.
// CastHelperEndlessChunks/N: three seconds after its API first answers, idle_rss_mb; then N
//   connections each send a chunked request whose first chunk line never ends (an endless chunk
//   extension) as fast as the assistant takes it, and open again whenever it ends them, while 20
//   heartbeats are timed as above: peak_rss_mb, the most resident size seen meanwhile (sampled every
//   20 ms), and rss_growth_mb, its rise over the idle size (goal at 8: below 50); refused, the
//   connections answered with a refusal; sent_mb, the bytes their sockets took (most of them
//   never read by the assistant, which ends each connection at its cap); term_ms.
//
// The desktop application is installed beside the assistant, as it always is (this program, which
// carries a file version, stands in for it), so the reply names its version.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/AssistantPaths.h"
#include "core/CAssistant.h"
#include "edition.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/CRestHttpServer.h"
#include "log.h"
#include "open_files.h"
#include "quorel/quorel.h"
#include "tests/RestClient.h"
#include "win32/base.h"
#include "win32/file_version.h"

extern char** environ;

// The version the stand-in desktop application answers with.
LC_FILE_VERSION(3, 2, 1, 7);

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kBody[] = R"({"web_state": "streaming"})";
constexpr char kWrk[] = "/usr/bin/wrk";
constexpr int kHeartbeats = 20;
constexpr int kHeartbeatWaitMs = 10000;

int Seconds() {
  const char* text = std::getenv("REST_BENCH_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 5;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Until `done` holds, checking every 10 ms; false after `ms`.
bool Until(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= end) return false;
    Sleep(10);
  }
  return true;
}

// Answers every request "ok": the HTTP layer's own cost.
class OkHandler : public CHttpHandler {
 public:
  void Handle(HttpRequest&, HttpResponse& response) override { response.body = "ok"; }
};

struct HeartbeatFigures {
  std::vector<double> times;
  int unanswered = 0;
};

HeartbeatFigures TimeHeartbeats(int port, int spacingMs) {
  HeartbeatFigures figures;
  for (int i = 0; i < kHeartbeats; ++i) {
    const auto start = Clock::now();
    RestConnection connection(port);
    const bool answered =
        connection.Send("PUT", "/quintar/assist/heartbeat", kBody) && connection.Read(kHeartbeatWaitMs).ok;
    const double ms = MsSince(start);
    // The connect may itself wait (for the listening socket's queue), so the whole time counts.
    if (answered && ms <= kHeartbeatWaitMs)
      figures.times.push_back(ms);
    else
      ++figures.unanswered;
    Sleep(static_cast<DWORD>(spacingMs));
  }
  return figures;
}

void Report(benchmark::State& state, HeartbeatFigures figures) {
  std::vector<double>& times = figures.times;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<size_t>(q * (times.size() - 1) + 0.5)]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
  state.counters["unanswered"] = figures.unanswered;
}

// The assistant's world, once per process: a private folder, the core's control loop on its own
// thread, the REST server, and the "ok" server.
class World {
 public:
  World() {
    // The slow connections are held here at both ends.
    RaiseOpenFileLimit();
    char pattern[] = "/tmp/lcrb-XXXXXX";
    root_ = mkdtemp(pattern);
    // The programs this one starts, and its own queue and named objects, are kept apart from any
    // other run's on the machine.
    if (!std::getenv(kWin32NamespaceVariable))
      setenv(kWin32NamespaceVariable, ("restbench" + std::to_string(getpid())).c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    assist::SetProgramFolderForTesting(root_);
    std::error_code linked;
    std::filesystem::create_symlink(Win32ExecutablePath(), root_ + "/" EDITION_PROGRAM_NAME, linked);
    LogSetLevel(LOG_INFO);
    LogSetOutput(LOG_OUT_DEBUGGER);
    core_ = CAssistant::GetInstance();
    loop_ = std::thread([this] { core_->Loop(); });

    okPort_ = FreeLocalPort();
    ok_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(okPort_), &okHandler_);
    ok_->Serv();

    // Chosen once the "ok" server listens, so the two ports differ.
    restPort_ = FreeLocalPort();
    handler_ = std::make_unique<CAssistHttpHandler>();
    server_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(restPort_), handler_.get());
    server_->Serv();

    std::ofstream(root_ + "/keep.lua") << "wrk.method = \"PUT\"\nwrk.body = '" << kBody << "'\n";
    std::ofstream(root_ + "/close.lua") << "wrk.method = \"PUT\"\nwrk.body = '" << kBody
                                        << "'\nwrk.headers[\"Connection\"] = \"close\"\n";
    Until([&] { return RestConnection(okPort_).connected() && RestConnection(restPort_).connected(); }, 60000);
  }

  ~World() {
    server_.reset();
    handler_.reset();
    ok_.reset();
    core_->Quit();
    loop_.join();
    CAssistant::DestroyInstance();
    QuorelClose();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Requests per second wrk reached; 0 when it could not run.
  double Load(int port, bool keepAlive) const {
    const std::string out = root_ + "/wrk.txt";
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    HANDLE child = Win32SpawnProcess(kWrk,
                                     {"wrk", "-t2", "-c8", "-d" + std::to_string(Seconds()) + "s", "-s",
                                      root_ + (keepAlive ? "/keep.lua" : "/close.lua"),
                                      "http://127.0.0.1:" + std::to_string(port) + "/quintar/assist/heartbeat"},
                                     fd, fd);
    close(fd);
    if (!child) return 0;
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    std::ifstream in(out);
    std::string line;
    double rate = 0;
    while (std::getline(in, line)) {
      if (line.rfind("Requests/sec:", 0) == 0) rate = std::atof(line.c_str() + 13);
    }
    return rate;
  }

  const std::string& root() const { return root_; }
  CHttpHandler* handler() const { return handler_.get(); }

  int restPort_ = 0;
  int okPort_ = 0;

 private:
  std::string root_;
  CAssistant* core_ = nullptr;
  std::thread loop_;
  std::unique_ptr<CAssistHttpHandler> handler_;
  std::unique_ptr<CRestHttpServer> server_;
  OkHandler okHandler_;
  std::unique_ptr<CRestHttpServer> ok_;
};

World& TheWorld() {
  static World world;
  return world;
}

// The assistant program from the build folder, with a data folder, a REST port, a runtime folder and
// a namespace of its own, its console output in its folder. `files`: its open-file limit, soft and
// hard (0: this process's).
class AssistantProcess {
 public:
  AssistantProcess(const std::string& root, rlim_t files) : folder_(root + "/casthelper") {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    const std::string data = folder_ + "/data/" EDITION_WORD "/" EDITION_PROGRAM_NAME;
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(folder_ + "/run");
    chmod((folder_ + "/run").c_str(), 0700);
    port_ = FreeLocalPort();
    std::ofstream(data + "/assist.json") << "{\"rest\": {\"port\": " << port_ << "}}";

    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('='));
      if (name != "XDG_DATA_HOME" && name != "XDG_RUNTIME_DIR" && name != "XDG_CONFIG_HOME" &&
          name != kWin32NamespaceVariable)
        variables.push_back(variable);
    }
    variables.push_back("XDG_DATA_HOME=" + folder_ + "/data");
    variables.push_back("XDG_RUNTIME_DIR=" + folder_ + "/run");
    variables.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
    variables.push_back(std::string(kWin32NamespaceVariable) + "=restbenchchild" + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string program = Win32ExecutableDir() + "/CastHelper";
    char name[] = "CastHelper";
    char* argv[] = {name, nullptr};
    const int out = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      if (files > 0) {
        const rlimit limit{files, files};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      dup2(out, 1);
      dup2(out, 2);
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    close(out);
  }

  ~AssistantProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  AssistantProcess(const AssistantProcess&) = delete;
  AssistantProcess& operator=(const AssistantProcess&) = delete;

  bool WaitServing() const {
    return pid_ > 0 && Until([&] { return RestConnection(port_).connected(); }, 60000);
  }
  int port() const { return port_; }
  std::string LogPath() const { return folder_ + "/console.txt"; }
  int LogCount(const std::string& text) const {
    std::ifstream in(LogPath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // Processor time it used so far, in seconds: all its threads, or those whose name begins with
  // `prefix` (the REST server's are "rest...").
  double CpuSeconds(const std::string& prefix = {}) const {
    const std::string task = "/proc/" + std::to_string(pid_) + "/task";
    unsigned long long ticks = 0;
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(task, error)) {
      std::ifstream in(thread.path() / "stat");
      const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t open = stat.find('(');
      const size_t close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      if (stat.compare(open + 1, prefix.size(), prefix) != 0) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string field;
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stoull(field);
      }
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // A number field of /proc/<pid>/status ("Threads", "VmRSS" in kB); -1 when missing.
  long Status(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
  }
  // A size field of /proc/<pid>/status in MiB.
  double Megabytes(const std::string& name) const { return static_cast<double>(Status(name)) / 1024.0; }

  // SIGTERM, then the milliseconds until the process has ended; -1 when it runs on past 30 s.
  double Terminate() {
    const auto start = Clock::now();
    kill(pid_, SIGTERM);
    const bool ended = Until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 30000);
    if (!ended) return -1;
    pid_ = -1;
    return MsSince(start);
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

void Run(benchmark::State& state, bool keepAlive) {
  World& world = TheWorld();
  double baseline = 0;
  double heartbeat = 0;
  for (auto _ : state) {
    baseline = world.Load(world.okPort_, keepAlive);
    heartbeat = world.Load(world.restPort_, keepAlive);
  }
  if (baseline <= 0 || heartbeat <= 0) state.SkipWithError("wrk did not run (is it installed?)");
  state.counters["baseline_rps"] = baseline;
  state.counters["heartbeat_rps"] = heartbeat;
  state.counters["ratio"] = baseline > 0 ? heartbeat / baseline : 0;
}

void BM_HeartbeatKeepAlive(benchmark::State& state) { Run(state, true); }
void BM_HeartbeatNewConnectionEach(benchmark::State& state) { Run(state, false); }

void HeartbeatUnderSlowSockets(benchmark::State& state) {
  World& world = TheWorld();
  HeartbeatFigures figures;
  uint64_t closed = 0;
  for (auto _ : state) {
    SlowSockets slow(world.restPort_, static_cast<int>(state.range(0)));
    if (!slow.WaitAllConnected()) {
      state.SkipWithError("the slow sockets could not all connect");
      return;
    }
    Sleep(3000);
    figures = TimeHeartbeats(world.restPort_, 250);
    closed = slow.closedByServer();
  }
  Report(state, figures);
  state.counters["slow_closed"] = static_cast<double>(closed);
}

void StopWithSlowSockets(benchmark::State& state) {
  World& world = TheWorld();
  double longest = 0;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      const int port = FreeLocalPort();
      CRestHttpServer server("127.0.0.1", static_cast<uint16_t>(port), world.handler());
      server.Serv();
      if (!Until([&] { return RestConnection(port).connected(); }, 60000)) {
        state.SkipWithError("the server did not start");
        return;
      }
      std::unique_ptr<SlowSockets> slow;
      if (state.range(0) > 0) {
        slow = std::make_unique<SlowSockets>(port, static_cast<int>(state.range(0)));
        if (!slow->WaitAllConnected()) {
          state.SkipWithError("the slow sockets could not all connect");
          return;
        }
        Sleep(1000);
      }
      const auto start = Clock::now();
      server.Stop();
      longest = std::max(longest, MsSince(start));
    }
  }
  state.counters["stop_ms"] = longest;
}

// Processor time over five seconds, in percent of one core: the whole process's, and its REST
// server threads'.
void CpuShare(benchmark::State& state, const AssistantProcess& assistant) {
  const double all = assistant.CpuSeconds();
  const double rest = assistant.CpuSeconds("rest");
  const auto start = Clock::now();
  Sleep(5000);
  const double seconds = MsSince(start) / 1000.0;
  state.counters["cpu_pct"] = 100.0 * (assistant.CpuSeconds() - all) / seconds;
  state.counters["rest_cpu_pct"] = 100.0 * (assistant.CpuSeconds("rest") - rest) / seconds;
}

// Until the assistant serves, and three seconds more while it settles; false (the run skipped) when
// it does not serve.
bool WaitSettled(benchmark::State& state, const AssistantProcess& assistant) {
  if (!assistant.WaitServing()) {
    state.SkipWithError("the assistant did not serve");
    return false;
  }
  Sleep(3000);
  return true;
}

void CastHelperIdle(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    AssistantProcess assistant(world.root(), 0);
    if (!WaitSettled(state, assistant)) return;
    CpuShare(state, assistant);
    state.counters["threads"] = static_cast<double>(assistant.Status("Threads"));
    state.counters["rss_mb"] = assistant.Megabytes("VmRSS");
    state.counters["anon_mb"] = assistant.Megabytes("RssAnon");
    std::unique_ptr<SlowSockets> slow;
    if (state.range(0) > 0) {
      slow = std::make_unique<SlowSockets>(assistant.port(), static_cast<int>(state.range(0)));
      if (!slow->WaitAllConnected()) {
        state.SkipWithError("the slow sockets could not all connect");
        return;
      }
      Sleep(1000);
    }
    state.counters["term_ms"] = assistant.Terminate();
  }
}

void CastHelperFileLimit(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    AssistantProcess assistant(world.root(), 1024);
    if (!assistant.WaitServing()) {
      state.SkipWithError("the assistant did not serve");
      return;
    }
    SlowSockets slow(assistant.port(), static_cast<int>(state.range(0)));
    if (!slow.WaitAllConnected()) {
      state.SkipWithError("the slow sockets could not all connect");
      return;
    }
    Sleep(3000);
    CpuShare(state, assistant);
    Report(state, TimeHeartbeats(assistant.port(), 250));
    state.counters["limit_lines"] = assistant.LogCount("open-file limit");
    state.counters["term_ms"] = assistant.Terminate();
  }
}

// Connections that each send a chunked request whose first chunk line never ends, as fast as the
// server takes the bytes, each on a thread of its own; one the server ends is opened again at once.
class EndlessChunkSenders {
 public:
  EndlessChunkSenders(int port, int count) : port_(port) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~EndlessChunkSenders() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  EndlessChunkSenders(const EndlessChunkSenders&) = delete;
  EndlessChunkSenders& operator=(const EndlessChunkSenders&) = delete;

  int refused() const { return refused_; }
  double sentMb() const { return static_cast<double>(sent_) / (1024.0 * 1024.0); }

 private:
  void Run() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string head = "POST /quintar/assist/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\nTransfer-Encoding: chunked\r\n\r\n1;x=";
    const std::string endless(64 * 1024, 'a');
    while (!stop_) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      // A send the server does not take wakes up now and then to look at the stop.
      const timeval wake{0, 100 * 1000};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wake, sizeof(wake));
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        Sleep(10);
        continue;
      }
      bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
      while (open && !stop_) {
        const ssize_t n = send(fd, endless.data(), endless.size(), MSG_NOSIGNAL);
        if (n > 0) sent_ += static_cast<uint64_t>(n);
        open = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
      }
      char answer[16] = {};
      if (!open && recv(fd, answer, sizeof(answer) - 1, MSG_DONTWAIT) > 0 &&
          std::strncmp(answer, "HTTP/1.1 4", 10) == 0)
        ++refused_;
      close(fd);
    }
  }

  int port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  std::atomic<uint64_t> sent_{0};
  std::vector<std::thread> threads_;
};

void CastHelperEndlessChunks(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    AssistantProcess assistant(world.root(), 0);
    if (!WaitSettled(state, assistant)) return;
    const double idle = assistant.Megabytes("VmRSS");
    double peak = idle;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        peak = std::max(peak, assistant.Megabytes("VmRSS"));
        Sleep(20);
      }
    });
    HeartbeatFigures figures;
    int refused = 0;
    double sent = 0;
    {
      EndlessChunkSenders senders(assistant.port(), static_cast<int>(state.range(0)));
      figures = TimeHeartbeats(assistant.port(), 250);
      refused = senders.refused();
      sent = senders.sentMb();
    }
    sampling = false;
    sampler.join();
    Report(state, figures);
    state.counters["idle_rss_mb"] = idle;
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_growth_mb"] = peak - idle;
    state.counters["refused"] = refused;
    state.counters["sent_mb"] = sent;
    state.counters["term_ms"] = assistant.Terminate();
  }
}

BENCHMARK(BM_HeartbeatKeepAlive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeartbeatNewConnectionEach)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HeartbeatUnderSlowSockets)->Arg(500)->Arg(1500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StopWithSlowSockets)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CastHelperIdle)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CastHelperFileLimit)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CastHelperEndlessChunks)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
