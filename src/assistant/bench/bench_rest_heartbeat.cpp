// Heartbeat requests per second of the assistant's REST server (the real route: JSON body checked,
// message to the control thread, which runs and handles it, status reply built), beside a CivetWeb
// server with the same options that only answers "ok", both loaded by wrk on 127.0.0.1 in the same
// run, with and without keep-alive. Each run measures the baseline, then the heartbeat, so noise
// of the machine falls on both.
//
// Figures per run:
//   heartbeat_rps   PUT heartbeat requests answered per second
//   baseline_rps    requests per second of the "ok" server
//   ratio           heartbeat_rps / baseline_rps (goal: at least 0.8)
// REST_BENCH_SECONDS sets each wrk run's length (default 5).
//
// Beside it, the heartbeat under slow connections: N sockets (the argument) each send a request line
// and then one header line a second, never ending their request, and open again whenever the server
// closes them, as any local program could. Once all have connected and three seconds have passed,
// 20 heartbeats, a quarter of a second apart, each on a new connection, are timed from the connect
// to the whole answer (10 s at most, the web page's silence that stops a running stream):
//   median_ms, p90_ms, max_ms   answer times (goal: max below 500)
//   unanswered                  heartbeats without an answer within 10 s
//   slow_closed                 slow connections the server closed meanwhile
// The desktop application is installed
// beside the assistant, as it always is (this program, which carries a file version, stands in for
// it), so the reply names its version.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// The version the stand-in desktop application answers with.
LC_FILE_VERSION(3, 2, 1, 7);

namespace {

constexpr char kBody[] = R"({"web_state": "streaming"})";
constexpr char kWrk[] = "/usr/bin/wrk";

int Seconds() {
  const char* text = std::getenv("REST_BENCH_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 5;
}

// Answers every request "ok": the HTTP layer's own cost.
class OkHandler : public CHttpHandler {
 public:
  void Handle(HttpRequest&, HttpResponse& response) override { response.body = "ok"; }
};

// The assistant's world, once per process: a private folder, the core's control loop on its own
// thread, the REST server, and the "ok" server.
class World {
 public:
  World() {
    // The slow connections are held here at both ends.
    RaiseOpenFileLimit();
    char pattern[] = "/tmp/lcrb-XXXXXX";
    root_ = mkdtemp(pattern);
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
    Sleep(300);  // both servers listening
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

void HeartbeatUnderSlowSockets(benchmark::State& state) {
  World& world = TheWorld();
  std::vector<double> times;
  int unanswered = 0;
  uint64_t closed = 0;
  for (auto _ : state) {
    SlowSockets slow(world.restPort_, static_cast<int>(state.range(0)));
    if (!slow.WaitAllConnected()) {
      state.SkipWithError("the slow sockets could not all connect");
      return;
    }
    Sleep(3000);
    for (int i = 0; i < 20; ++i) {
      const auto start = std::chrono::steady_clock::now();
      RestConnection connection(world.restPort_);
      const bool answered = connection.Send("PUT", "/quintar/assist/heartbeat", kBody) && connection.Read(10000).ok;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (answered)
        times.push_back(ms);
      else
        ++unanswered;
      Sleep(250);
    }
    closed = slow.closedByServer();
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<size_t>(q * (times.size() - 1))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
  state.counters["unanswered"] = unanswered;
  state.counters["slow_closed"] = static_cast<double>(closed);
}

void BM_HeartbeatKeepAlive(benchmark::State& state) { Run(state, true); }
void BM_HeartbeatNewConnectionEach(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_HeartbeatKeepAlive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeartbeatNewConnectionEach)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HeartbeatUnderSlowSockets)->Arg(500)->Arg(1500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
