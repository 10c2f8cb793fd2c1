// The REST server over real sockets on 127.0.0.1, with a handler that records what reaches it:
// preflights, the raw answer (status line, header order and spelling, lengths), what a request
// carries, the origin and host checks, bounded bodies and chunk framing, transfer codings,
// keep-alive, serialised handler calls, bind failure and the stop guarantee.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_scenario.h"
#include "httpserver/CRestHttpServer.h"
#include "tests/AssistantTestEnv.h"
#include "tests/RestClient.h"
#include "win32/base.h"

namespace {

class RecordingHandler : public CHttpHandler {
 public:
  void Handle(HttpRequest& request, HttpResponse& response) override {
    const int running = ++running_;
    int expected = maxRunning_.load();
    while (running > expected && !maxRunning_.compare_exchange_weak(expected, running)) {
    }
    if (completing_.load() > 0) ++handledWhileCompleting_;
    {
      std::lock_guard<std::mutex> lock(lock_);
      requests_.push_back(request);
      response = answer_;
      handleThreads_.push_back(std::this_thread::get_id());
    }
    if (delayMs_ > 0) Sleep(static_cast<DWORD>(delayMs_));
    --running_;
    ++finished_;
  }

  // Sleeps completeDelayMs_ for the path "/slow-complete".
  void Complete(HttpRequest& request, HttpResponse&) override {
    ++completing_;
    {
      std::lock_guard<std::mutex> lock(lock_);
      completeThreads_.push_back(std::this_thread::get_id());
    }
    if (request.uri == "/slow-complete") Sleep(static_cast<DWORD>(completeDelayMs_.load()));
    completedAt_ = GetTickCount64();
    --completing_;
  }

  void Answer(const HttpResponse& answer) {
    std::lock_guard<std::mutex> lock(lock_);
    answer_ = answer;
  }
  std::vector<HttpRequest> Requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
  }
  size_t Count() { return Requests().size(); }

  std::atomic<int> delayMs_{0};
  std::atomic<int> running_{0};
  std::atomic<int> maxRunning_{0};
  std::atomic<int> finished_{0};
  std::atomic<int> completeDelayMs_{0};
  std::atomic<int> completing_{0};
  std::atomic<int> handledWhileCompleting_{0};
  std::atomic<ULONGLONG> completedAt_{0};
  std::vector<std::thread::id> handleThreads_;    // under lock_
  std::vector<std::thread::id> completeThreads_;  // under lock_

 private:
  std::mutex lock_;
  std::vector<HttpRequest> requests_;
  HttpResponse answer_;
};

class RestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = std::make_unique<OutputCapture>();
    if (!heldLine_.empty()) output_->HoldUntilRead(heldLine_);
    port_ = FreeLocalPort();
    ASSERT_GT(port_, 0);
    server_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(port_), &handler_);
    server_->SetAllowedOrigins({"https://live.example.com", "http://127.0.0.1:8080"});
    ASSERT_TRUE(server_->Serv());
    ASSERT_TRUE(WaitFor([&] { return RestConnection(port_).connected(); }));
  }

  void TearDown() override {
    server_.reset();
    output_.reset();
  }

  // The server again on the same port, with other bounds.
  void Restart(const CRestHttpServer::Limits& limits) {
    server_.reset();
    server_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(port_), &handler_);
    server_->SetLimits(limits);
    ASSERT_TRUE(server_->Serv());
    ASSERT_TRUE(WaitFor([&] { return RestConnection(port_).connected(); }));
  }

  std::unique_ptr<OutputCapture> output_;
  std::string heldLine_;  // a line of the server's start held back until the output is read
  RecordingHandler handler_;
  int port_ = 0;
  std::unique_ptr<CRestHttpServer> server_;
};

// The server's first log line lands only after the test first looks at the output, later than the
// first connection is accepted: the test must wait for the lines it checks.
class RestServerLogTest : public RestServerTest {
 protected:
  void SetUp() override {
    heldLine_ = "assistant work at";
    RestServerTest::SetUp();
  }
};

std::string HeaderNames(const RawResponse& response) {
  std::string names;
  for (const auto& header : response.headers) names += header.first + ";";
  return names;
}

TEST_F(RestServerTest, PreflightIsAnsweredWithoutTheHandlerOnAnyPath) {
  for (const char* path : {"/quintar/meeting", "/no/such/route"}) {
    RawResponse answer = RestRequest(port_, "OPTIONS", path);
    ASSERT_TRUE(answer.ok) << path;
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(HeaderNames(answer),
              "Access-Control-Allow-Headers;Access-Control-Allow-Methods;Access-Control-Allow-Origin;"
              "Access-Control-Max-Age;Content-Length;Content-type;");
    EXPECT_EQ(answer.Header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
    EXPECT_EQ(answer.Header("Access-Control-Allow-Headers"), "X-Requested-With, Content-Type");
    EXPECT_EQ(answer.Header("Access-Control-Max-Age"), "1728000");
    EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(answer.Header("Content-Length"), "0");
    EXPECT_EQ(answer.Header("Content-type"), "application/json,text/plain;charset=utf-8");
  }
  EXPECT_EQ(handler_.Count(), 0u);
}

TEST_F(RestServerTest, LowerCaseOptionsIsNoPreflightAndReachesTheHandler) {
  HttpResponse reply;
  reply.status = 405;
  reply.reason = "Method Not Allowed : options";
  handler_.Answer(reply);
  RawResponse answer = RestRequest(port_, "options", "/quintar/meeting");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 405 Method Not Allowed : options");
  EXPECT_FALSE(answer.HasHeader("Access-Control-Allow-Methods"));
  ASSERT_EQ(handler_.Count(), 1u);
  EXPECT_EQ(handler_.Requests()[0].method, "options");
}

TEST_F(RestServerTest, TheHandlerGetsTheRawPathQueryHeadersAndBody) {
  HttpResponse reply;
  reply.body = "123456789";
  handler_.Answer(reply);
  RawResponse answer = RestRequest(port_, "PUT", "/quintar/a%41b/c?x=1&y=%41", "{\"a\":1}",
                                   {"X-Mixed-Case: Value", "x-mixed-case: lower"});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(HeaderNames(answer), "Access-Control-Allow-Origin;Content-Length;Content-type;");
  EXPECT_EQ(answer.Header("Content-Length"), "9");
  EXPECT_EQ(answer.body, "123456789");
  ASSERT_EQ(handler_.Count(), 1u);
  const HttpRequest request = handler_.Requests()[0];
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.uri, "/quintar/a%41b/c");
  EXPECT_EQ(request.query, "x=1&y=%41");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(request.body, "{\"a\":1}");
  EXPECT_EQ(request.headers.at("X-Mixed-Case"), "Value");
  EXPECT_EQ(request.headers.at("x-mixed-case"), "lower");
  EXPECT_EQ(request.headers.at("Host"), "127.0.0.1:" + std::to_string(port_));
}

TEST_F(RestServerTest, AnswersAreHttp11WithSortedHeadersAndTheFixedOnesReplaced) {
  HttpResponse reply;
  reply.status = 405;
  reply.reason = "Method Not Allowed : PATCH";
  reply.headers = {{"Zeta", "z"},
                   {"Alpha", "a"},
                   {"Content-Length", "99"},
                   {"Access-Control-Allow-Origin", "x"},
                   {"Content-type", "text/html"}};
  reply.body = "助手";
  handler_.Answer(reply);
  RestConnection connection(port_);
  ASSERT_TRUE(connection.SendRaw("GET /x HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n"));
  RawResponse answer = connection.Read();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 405 Method Not Allowed : PATCH");
  EXPECT_EQ(HeaderNames(answer), "Access-Control-Allow-Origin;Alpha;Content-Length;Content-type;Zeta;");
  EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(answer.Header("Content-type"), "application/json,text/plain;charset=utf-8");
  // Six bytes of UTF-8.
  EXPECT_EQ(answer.Header("Content-Length"), "6");
  EXPECT_EQ(answer.body, "助手");
  EXPECT_EQ(handler_.Requests()[0].version, "HTTP/1.0");
}

TEST_F(RestServerTest, OnlyTheFirstFortyHeadersReachTheHandlerAndTheLaterValueWins) {
  std::vector<std::string> headers = {"Dup: first", "Dup: second"};
  for (int i = 0; i < 45; ++i) headers.push_back("X-" + std::to_string(i) + ": v");
  ASSERT_TRUE(RestRequest(port_, "GET", "/x", {}, headers).ok);
  const HttpRequest request = handler_.Requests()[0];
  // Host, the two Dup lines and 37 more make forty.
  EXPECT_EQ(request.headers.at("Dup"), "second");
  EXPECT_EQ(request.headers.count("X-36"), 1u);
  EXPECT_EQ(request.headers.count("X-37"), 0u);
  EXPECT_EQ(request.headers.size(), 39u);
}

// Every header is read for the Host and Origin checks; a request with more lines than the server
// reads (64, the Host line among them) is refused, even one whose last line would be refused too.
TEST_F(RestServerTest, RequestsWithMoreHeadersThanTheServerReadsAreRefused) {
  struct Case {
    int extraLines;  // beside the Host line
    const char* last;
    int status;
  } cases[] = {
      {63, nullptr, 200},
      {64, nullptr, 431},
      {70, "Origin: https://evil.example", 431},
  };
  size_t handled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraLines);
    std::vector<std::string> headers;
    for (int i = 0; i < c.extraLines; ++i) headers.push_back("X-" + std::to_string(i) + ": v");
    if (c.last) headers.push_back(c.last);
    RawResponse answer = RestRequest(port_, "GET", "/x", {}, headers);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) ++handled;
    EXPECT_EQ(handler_.Count(), handled);
  }
}

TEST_F(RestServerTest, OnlyAllowedOriginsAndRequestsWithoutOriginAreAnswered) {
  struct Case {
    std::vector<std::string> headers;
    const char* method;
    int status;
    const char* allowOrigin;  // null: no such header
  } cases[] = {
      {{}, "GET", 200, "*"},
      {{"Origin: https://live.example.com"}, "GET", 200, "https://live.example.com"},
      {{"origin: http://127.0.0.1:8080"}, "PUT", 200, "http://127.0.0.1:8080"},
      {{"Origin: https://live.example.com"}, "OPTIONS", 200, "https://live.example.com"},
      {{"Origin: https://evil.example"}, "GET", 403, nullptr},
      {{"Origin: https://evil.example"}, "OPTIONS", 403, nullptr},
      {{"Origin: https://live.example.com.evil.example"}, "POST", 403, nullptr},
      {{"Origin: null"}, "POST", 403, nullptr},
      {{"Origin: https://live.example.com", "Origin: https://evil.example"}, "GET", 403, nullptr},
  };
  size_t handled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + (c.headers.empty() ? "" : c.headers.back()));
    RawResponse answer = RestRequest(port_, c.method, "/quintar/assist/status", {}, c.headers);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.HasHeader("Access-Control-Allow-Origin"), c.allowOrigin != nullptr);
    if (c.allowOrigin) {
      EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), c.allowOrigin);
    }
    if (c.status == 200 && std::string(c.method) != "OPTIONS") ++handled;
    EXPECT_EQ(handler_.Count(), handled);
  }
  EXPECT_TRUE(output_->Contains("refused request from origin 'https://evil.example'"));
}

TEST_F(RestServerTest, TheHostHeaderMustNameTheServer) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string host;  // empty: no Host header (an HTTP/1.0 request)
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 200},
      {"evil.example:" + port, 403},
      {"127.0.0.1", 403},
      {"127.0.0.1:1", 403},
      {"127.0.0.1.evil.example:" + port, 403},
      {"", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    RestConnection connection(port_);
    const std::string request =
        c.host.empty() ? "GET /x HTTP/1.0\r\n\r\n" : "GET /x HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n";
    ASSERT_TRUE(connection.SendRaw(request));
    RawResponse answer = connection.Read();
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, c.status);
  }
  EXPECT_EQ(handler_.Count(), 3u);
}

TEST_F(RestServerTest, BodiesAreBoundedAndALongOneLeavesTheConnectionUsable) {
  const std::string fits(CRestHttpServer::kMaxBodyBytes, 'a');
  RawResponse answer = RestRequest(port_, "POST", "/x", fits);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(handler_.Count(), 1u);
  EXPECT_EQ(handler_.Requests()[0].body.size(), fits.size());

  // Announced too long, and four times the bound sent (the server must take it within its two-second
  // request limit, even on a busy machine): refused without the handler, then the next request.
  RestConnection connection(port_);
  ASSERT_TRUE(connection.Send("POST", "/x", std::string(4 * CRestHttpServer::kMaxBodyBytes, 'b')));
  answer = connection.Read();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 413 Payload Too Large");
  ASSERT_TRUE(connection.Send("GET", "/after"));
  EXPECT_EQ(connection.Read().status, 200);

  // Chunked, with no length announced: counted as it arrives.
  RestConnection chunked(port_);
  std::string request =
      "POST /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(32 * 1024, 'c');
  for (int i = 0; i < 3; ++i) request += "8000\r\n" + chunk + "\r\n";
  request += "0\r\n\r\n";
  ASSERT_TRUE(chunked.SendRaw(request));
  EXPECT_EQ(chunked.Read().status, 413);
  EXPECT_EQ(handler_.Count(), 2u);
}

// A chunked body's framing (a chunk-size line with its extension, the trailers) is held until its
// line or the trailers end. A client that never ends them is refused once the server holds its cap
// of them, and the connection ends; the heartbeat is answered meanwhile. The request time is long
// here, so only the cap can answer them; each client sends less than a body's worth and then waits,
// so a server that holds that much fails.
TEST_F(RestServerTest, AChunkLineOrTrailerThatNeverEndsIsRefusedAtTheCapAndTheConnectionEnds) {
  CRestHttpServer::Limits limits;
  limits.requestMs = 10 * 60 * 1000;
  Restart(limits);
  const std::string head =
      "POST /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string start;
    std::string repeated;  // what follows, again and again, never ending the line or the trailers
  } cases[] = {
      {"chunk extension", "1;x=", "a"},
      {"chunk-size line", "1", "0"},
      {"trailer", "1\r\na\r\n0\r\nX-Trailer: ", "a"},
      {"trailer lines", "1\r\na\r\n0\r\n", "X-Trailer: 1\r\n"},
  };
  std::vector<std::unique_ptr<RestConnection>> endless;
  for (const Case& c : cases) {
    std::string bytes = head + c.start;
    while (bytes.size() < CRestHttpServer::kMaxBodyBytes) bytes += c.repeated;
    endless.push_back(std::make_unique<RestConnection>(port_));
    // A server that stops reading at its cap may end the connection before all of it is sent.
    endless.back()->SendRaw(bytes);
  }
  RawResponse heartbeat = RestRequest(port_, "PUT", "/quintar/assist/heartbeat", R"({"web_state": "streaming"})");
  ASSERT_TRUE(heartbeat.ok);
  EXPECT_EQ(heartbeat.status, 200);
  for (size_t i = 0; i < endless.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    RawResponse answer = endless[i]->Read(60000);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 413 Payload Too Large");
    EXPECT_TRUE(endless[i]->ClosedByServer(60000));
  }
  ASSERT_EQ(handler_.Count(), 1u);
  EXPECT_EQ(handler_.Requests()[0].uri, "/quintar/assist/heartbeat");
}

// A body's length is known only when chunked is the last transfer coding: any other request with a
// Transfer-Encoding is refused, and its connection ends, so that its body is never read as the next
// request. A plain chunked request is still served.
TEST_F(RestServerTest, ATransferEncodingNotEndingInChunkedIsRefusedAndTheConnectionEnds) {
  const std::string head = "POST /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string body = "5\r\nhello\r\n0\r\n\r\n";
  const std::string next = "GET /smuggled HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  struct Case {
    std::string headers;
    int status;
  } cases[] = {
      {"Transfer-Encoding: chunked, gzip\r\n", 400},
      {"Transfer-Encoding: xchunked\r\n", 400},
      {"Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) + "\r\n", 400},
      {"Transfer-Encoding: chunked\r\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RestConnection connection(port_);
    ASSERT_TRUE(connection.SendRaw(head + c.headers + "\r\n" + body + next));
    RawResponse answer = connection.Read(60000);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(connection.Read(60000).status, 200);
    } else {
      EXPECT_TRUE(connection.ClosedByServer(60000));
    }
  }
  const std::vector<HttpRequest> requests = handler_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].uri, "/x");
  EXPECT_EQ(requests[0].body, "hello");
  EXPECT_EQ(requests[1].uri, "/smuggled");
}

// A client that waits to hear it may send its body ("Expect: 100-continue") is told so; one whose
// body is too long is refused at once, and as it sends no body then, its connection ends.
TEST_F(RestServerTest, AClientAskingBeforeItSendsItsBodyIsToldToGoOnOrRefused) {
  const std::string head =
      "PUT /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nExpect: 100-continue\r\n";
  RestConnection connection(port_);
  ASSERT_TRUE(connection.SendRaw(head + "Content-Length: 7\r\n\r\n"));
  RawResponse interim = connection.Read(60000);
  ASSERT_TRUE(interim.ok);
  EXPECT_EQ(interim.statusLine, "HTTP/1.1 100 Continue");
  EXPECT_TRUE(interim.headers.empty());
  ASSERT_TRUE(connection.SendRaw("{\"a\":1}"));
  RawResponse answer = connection.Read(60000);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(handler_.Count(), 1u);
  EXPECT_EQ(handler_.Requests()[0].body, "{\"a\":1}");

  RestConnection tooLong(port_);
  ASSERT_TRUE(
      tooLong.SendRaw(head + "Content-Length: " + std::to_string(CRestHttpServer::kMaxBodyBytes + 1) + "\r\n\r\n"));
  answer = tooLong.Read(60000);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 413 Payload Too Large");
  EXPECT_TRUE(tooLong.ClosedByServer(60000));
  EXPECT_EQ(handler_.Count(), 1u);
}

TEST_F(RestServerTest, ARequestWhoseBodyIsCutShortNeverReachesTheHandler) {
  RestConnection connection(port_);
  ASSERT_TRUE(connection.SendRaw("PUT /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                 "\r\nContent-Length: 100\r\n\r\n{\"web_state\""));
  connection.ShutdownSending();
  // The server closes on the end of the stream; a minute stands for "never".
  EXPECT_TRUE(connection.ClosedByServer(60000));
  EXPECT_EQ(handler_.Count(), 0u);
}

TEST_F(RestServerTest, AConnectionStaysOpenForFurtherRequests) {
  // Its idle time is long here, so only an error could close it.
  CRestHttpServer::Limits limits;
  limits.idleMs = 10 * 60 * 1000;
  Restart(limits);
  RestConnection connection(port_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.Send("GET", "/x" + std::to_string(i)));
    ASSERT_TRUE(connection.Read().ok) << i;
  }
  EXPECT_FALSE(connection.ClosedByServer(100));
  EXPECT_EQ(handler_.Count(), 3u);
}

TEST_F(RestServerTest, SocketsHeldIdleByAnotherProgramDoNotStopTheHeartbeat) {
  // Connections that sat idle after a request, then many that never send one: each holds a worker
  // until the server gives up on it, and the heartbeat waits behind them. A minute stands for
  // "never" here: many times what the server allows them, and below what they would cost if each
  // could hold a worker for ten seconds.
  std::vector<std::unique_ptr<RestConnection>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(std::make_unique<RestConnection>(port_));
    ASSERT_TRUE(held.back()->Send("GET", "/x"));
    ASSERT_TRUE(held.back()->Read().ok);
  }
  for (int i = 0; i < 200; ++i) {
    held.push_back(std::make_unique<RestConnection>(port_));
    ASSERT_TRUE(held.back()->connected()) << i;
  }
  RestConnection heartbeat(port_);
  ASSERT_TRUE(heartbeat.connected());
  ASSERT_TRUE(heartbeat.Send("PUT", "/quintar/assist/heartbeat", R"({"web_state": "streaming"})"));
  RawResponse answer = heartbeat.Read(60000);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(handler_.Requests().back().uri, "/quintar/assist/heartbeat");
}

// Restores the process's open-file limits when it goes.
class FileLimitGuard {
 public:
  FileLimitGuard() { getrlimit(RLIMIT_NOFILE, &saved_); }
  ~FileLimitGuard() { setrlimit(RLIMIT_NOFILE, &saved_); }
  const rlimit& saved() const { return saved_; }

 private:
  rlimit saved_{};
};

// A thousand connections that another program opens and feeds a header line at a time, with the
// soft open-file limit at the usual 1024 when the server starts (each connection is a descriptor,
// here at both ends): the server raises the limit within the hard one, and the heartbeat is answered
// while every one of them is still open (none had to time out to make room for it). Their request
// time is long here, so none ends before the answer.
TEST_F(RestServerTest, AHeartbeatIsAnsweredBesideAThousandConnectionsSendingTheirHeadersSlowly) {
  FileLimitGuard guard;
  ASSERT_GE(guard.saved().rlim_max, 4096u) << "the hard open-file limit leaves no room for the connections";
  rlimit usual = guard.saved();
  usual.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  CRestHttpServer::Limits limits;
  limits.requestMs = 10 * 60 * 1000;
  Restart(limits);
  rlimit raised{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
  EXPECT_GT(raised.rlim_cur, 1024u) << "the soft open-file limit was not raised";

  SlowSockets slow(port_, 1000, 100);
  ASSERT_TRUE(slow.WaitAllConnected());
  RestConnection heartbeat(port_);
  ASSERT_TRUE(heartbeat.Send("PUT", "/quintar/assist/heartbeat", R"({"web_state": "streaming"})"));
  RawResponse answer = heartbeat.Read(60000);
  const uint64_t closed = slow.closedByServer();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(closed, 0u) << "slow connections were closed before the heartbeat was answered";
  ASSERT_EQ(handler_.Count(), 1u);
  EXPECT_EQ(handler_.Requests()[0].uri, "/quintar/assist/heartbeat");
}

// Under a hard open-file limit too low for the connections the server would serve, it says so once
// and serves what the limit leaves room for: it never runs out of descriptors (which would make it
// spin on the waiting connections), and the heartbeat is answered beside slow connections that hold
// every place, once some of them run out of time.
TEST_F(RestServerTest, UnderALowOpenFileLimitTheServerSaysSoOnceAndServesWithinIt) {
  ExpectInAChild([&]() -> std::string {
    const rlimit low{400, 400};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return "the open-file limit could not be lowered";
    server_.reset();
    server_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(port_), &handler_);
    if (!server_->Serv() || !WaitFor([&] { return RestConnection(port_).connected(); })) return "no server";
    // Here at both ends: 200 of them, the 144 places the limit leaves and the heartbeat stay within it.
    SlowSockets slow(port_, 200);
    if (!slow.WaitAllConnected()) return "the slow sockets could not all connect";
    RestConnection heartbeat(port_);
    if (!heartbeat.Send("PUT", "/quintar/assist/heartbeat", R"({"web_state": "streaming"})")) return "not sent";
    const RawResponse answer = heartbeat.Read(60000);
    if (!answer.ok || answer.status != 200) return "the heartbeat was not answered";
    if (output_->Count("open-file limit 400: 144 connections are served at once") != 1)
      return "the limit not said once";
    if (output_->Contains("cannot accept")) return "the server ran out of descriptors";
    return "";
  });
}

// Beyond the connections served at once, a new one waits, and is served as soon as one of them
// ends.
TEST_F(RestServerTest, AConnectionBeyondTheCapWaitsUntilAnotherEnds) {
  CRestHttpServer::Limits limits;
  limits.connections = 3;
  limits.idleMs = 10 * 60 * 1000;
  Restart(limits);
  std::vector<std::unique_ptr<RestConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RestConnection>(port_));
    ASSERT_TRUE(held.back()->Send("GET", "/held"));
    ASSERT_TRUE(held.back()->Read().ok) << i;
  }
  RestConnection waiting(port_);
  ASSERT_TRUE(waiting.connected());
  ASSERT_TRUE(waiting.Send("GET", "/waiting"));
  // Nothing answers it while the held ones stay open: a second is many times what an answer takes
  // here, and a correct server never answers it, however long the wait.
  EXPECT_FALSE(waiting.Read(1000).ok) << "a connection beyond the cap was served";
  EXPECT_EQ(handler_.Count(), 3u);
  held.erase(held.begin());
  RawResponse answer = waiting.Read(60000);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(handler_.Requests().back().uri, "/waiting");
}

// A request must arrive whole within the request time, however steadily its bytes trickle in, and a
// kept connection may sit idle only the idle time. Each limit is shown alone: the other one is ten
// minutes, and a minute stands for "never", so a close within it is the limit under test.
TEST_F(RestServerTest, ARequestTricklingInPastItsTimeAndAnIdleKeptConnectionAreClosed) {
  CRestHttpServer::Limits limits;
  limits.requestMs = 300;
  limits.idleMs = 10 * 60 * 1000;
  Restart(limits);
  // A header line every tenth of a second: in a minute far below the header's limits, and never
  // ending the header, so only the request time can end it, without an answer.
  RestConnection trickle(port_);
  ASSERT_TRUE(trickle.SendRaw("PUT /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n"));
  bool closed = false;
  for (int line = 0; line < 600 && !closed; ++line) {
    trickle.SendRaw("X-Slow-" + std::to_string(line) + ": 1\r\n");
    closed = trickle.ClosedByServer(100);
  }
  EXPECT_TRUE(closed) << "a request trickling in was kept past its time";

  limits.requestMs = 10 * 60 * 1000;
  limits.idleMs = 200;
  Restart(limits);
  RestConnection kept(port_);
  ASSERT_TRUE(kept.Send("GET", "/x"));
  ASSERT_TRUE(kept.Read().ok);
  EXPECT_TRUE(kept.ClosedByServer(60000)) << "an idle kept connection was kept past its idle time";
  EXPECT_EQ(handler_.Count(), 1u);
}

// The request time runs from a request's first byte, not the idle time: a request whose bytes
// trickle in for longer than the idle time, but within the request time, is answered, on a new
// connection and on a kept one.
TEST_F(RestServerTest, ARequestTricklingInLongerThanTheIdleTimeButWithinTheRequestTimeIsAnswered) {
  CRestHttpServer::Limits limits;
  limits.requestMs = 10 * 60 * 1000;
  limits.idleMs = 200;
  Restart(limits);
  const std::vector<std::string> lines = {"GET /trickle HTTP/1.1\r\n",
                                          "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n", "X-Slow: 1\r\n", "\r\n"};
  RestConnection connection(port_);
  // Each pause between lines is longer than the idle time. The second request's first line follows
  // the first request at once, so the kept connection is not idle.
  auto trickleRest = [&] {
    for (size_t i = 1; i < lines.size(); ++i) {
      Sleep(300);
      if (!connection.SendRaw(lines[i])) return false;
    }
    return true;
  };
  ASSERT_TRUE(connection.SendRaw(lines[0]));
  ASSERT_TRUE(trickleRest());
  ASSERT_TRUE(connection.SendRaw(lines[0]));
  RawResponse answer = connection.Read(60000);
  ASSERT_TRUE(answer.ok) << "new connection";
  EXPECT_EQ(answer.status, 200);
  ASSERT_TRUE(trickleRest());
  answer = connection.Read(60000);
  ASSERT_TRUE(answer.ok) << "kept connection";
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(handler_.Count(), 2u);
}

TEST_F(RestServerTest, HandlerCallsNeverOverlap) {
  handler_.delayMs_ = 5;
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&] {
      RestConnection connection(port_);
      for (int i = 0; i < 5; ++i) {
        if (connection.Send("GET", "/x") && connection.Read().ok) ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 30);
  EXPECT_EQ(handler_.maxRunning_.load(), 1);
}

TEST_F(RestServerTest, CompleteFollowsEachHandleOnItsThreadBeforeTheAnswerWithoutHoldingUpOthers) {
  handler_.completeDelayMs_ = 600;
  std::atomic<ULONGLONG> slowAnsweredAt{0};
  std::thread slow([&] {
    EXPECT_TRUE(RestRequest(port_, "GET", "/slow-complete").ok);
    slowAnsweredAt = GetTickCount64();
  });
  ASSERT_TRUE(WaitFor([&] { return handler_.completing_.load() == 1; }));
  // Another request is handled and answered while the first one completes.
  EXPECT_TRUE(RestRequest(port_, "GET", "/other").ok);
  EXPECT_EQ(handler_.handledWhileCompleting_.load(), 1);
  EXPECT_EQ(slowAnsweredAt.load(), 0u);
  slow.join();
  EXPECT_GE(slowAnsweredAt.load(), handler_.completedAt_.load());

  EXPECT_TRUE(RestRequest(port_, "OPTIONS", "/x").ok);  // a preflight has neither call
  EXPECT_EQ(handler_.handleThreads_, handler_.completeThreads_);
}

TEST_F(RestServerLogTest, LogsTheServingLifeAndServStartsOnlyOnce) {
  EXPECT_TRUE(
      WaitFor([&] { return output_->Contains("assistant work at http://127.0.0.1:" + std::to_string(port_)); }));
  EXPECT_TRUE(WaitFor([&] { return output_->Contains("mongoose.poll.begin"); }));
  EXPECT_FALSE(server_->Serv());
  server_->Stop();
  EXPECT_TRUE(output_->Contains("mongoose.poll.stop"));
  EXPECT_TRUE(output_->Contains("mongoose.thread.exit"));
}

TEST_F(RestServerTest, WhenStopReturnsNoCallRunsAndNoneFollows) {
  handler_.delayMs_ = 400;
  RestConnection idle(port_);  // an idle keep-alive connection does not hold up the stop
  ASSERT_TRUE(idle.Send("GET", "/idle"));
  ASSERT_TRUE(idle.Read().ok);
  std::thread client([&] { RestRequest(port_, "GET", "/slow"); });
  ASSERT_TRUE(WaitFor([&] { return handler_.running_.load() == 1; }));
  server_->Stop();
  EXPECT_EQ(handler_.running_.load(), 0);
  EXPECT_EQ(handler_.finished_.load(), 2);
  client.join();
  EXPECT_FALSE(RestConnection(port_).connected());
  EXPECT_EQ(handler_.finished_.load(), 2);
  EXPECT_FALSE(output_->Contains("didn't stop in time"));
  server_->Stop();  // again: nothing more
}

// A stop ends every connection at once, whatever its limits: here a kept connection and one still
// sending its request would otherwise be served for ten minutes (a minute stands for them).
TEST_F(RestServerTest, StopEndsKeptAndUnfinishedConnectionsAtOnce) {
  CRestHttpServer::Limits limits;
  limits.requestMs = 10 * 60 * 1000;
  limits.idleMs = 10 * 60 * 1000;
  Restart(limits);
  auto kept = std::make_unique<RestConnection>(port_);
  ASSERT_TRUE(kept->Send("GET", "/kept"));
  ASSERT_TRUE(kept->Read().ok);
  auto unfinished = std::make_unique<RestConnection>(port_);
  ASSERT_TRUE(unfinished->SendRaw("PUT /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n"));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    server_->Stop();
    stopped = true;
  });
  const bool stoppedAtOnce = WaitFor([&] { return stopped.load(); }, 60000);
  EXPECT_TRUE(stoppedAtOnce) << "Stop waited for the connections to run out";
  if (stoppedAtOnce) {
    EXPECT_TRUE(kept->ClosedByServer(60000));
    EXPECT_TRUE(unfinished->ClosedByServer(60000));
  }
  // Else the stop ends once the clients have gone.
  kept.reset();
  unfinished.reset();
  stopper.join();
  EXPECT_EQ(handler_.Count(), 1u);
}

TEST_F(RestServerTest, AHandlerRunningPastTheStopTimeIsWaitedForWithAWarning) {
  handler_.delayMs_ = 3500;
  std::thread client([&] { RestRequest(port_, "GET", "/slow"); });
  ASSERT_TRUE(WaitFor([&] { return handler_.running_.load() == 1; }));
  server_->Stop();
  EXPECT_TRUE(output_->Contains("rest thread didn't stop in time(3000 ms), waiting for the handler still running"));
  EXPECT_EQ(handler_.finished_.load(), 1);
  client.join();
}

TEST(RestServerBindTest, APortInUseIsLoggedAndTheServerStaysSilent) {
  OutputCapture output;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int port = ntohs(address.sin_port);

  RecordingHandler handler;
  CRestHttpServer server("127.0.0.1", static_cast<uint16_t>(port), &handler);
  EXPECT_TRUE(server.Serv());
  EXPECT_TRUE(WaitFor([&] { return output.Contains("failed bind addr tcp://127.0.0.1:" + std::to_string(port)); }));
  server.Stop();
  EXPECT_FALSE(output.Contains("assistant work at"));
  EXPECT_FALSE(output.Contains("didn't stop in time"));
  close(fd);
}

}  // namespace
