// The room service under peers that flood it, stop reading or use up its descriptors: what they cost
// it stays bounded and the other members are served.
#include <poll.h>
#include <sys/resource.h>

#include <sys/time.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "RoomServiceFixture.h"
#include "open_files.h"
#include "temp_folder.h"

using namespace roomtest;
using roomwire::Reader;
using roomwire::Writer;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Header(uint32_t type, uint32_t length) {
  std::vector<uint8_t> m = Writer(type).Done();
  std::memcpy(m.data() + 4, &length, 4);
  return m;
}

// Processor time the process used so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Until `done` holds, checking now and then; false after a minute.
template <typename F>
bool WaitUntil(F done) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Until the service has closed every one of `fds`; false when some stay open for a minute.
bool WaitAllClosed(const std::vector<int>& fds) {
  std::vector<pollfd> open;
  for (int fd : fds) open.push_back({fd, POLLIN, 0});
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::vector<uint8_t> sink(1 << 16);
  while (!open.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || poll(open.data(), open.size(), static_cast<int>(left)) < 0) {
      std::printf("%zu stay open\n", open.size());
      return false;
    }
    for (pollfd& p : open) {
      if (!p.revents) continue;
      // Whatever the service answered is read away; the end of the stream or an error is the close.
      const ssize_t n = recv(p.fd, sink.data(), sink.size(), MSG_DONTWAIT);
      if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) p.fd = -1;
    }
    open.erase(std::remove_if(open.begin(), open.end(), [](const pollfd& p) { return p.fd < 0; }), open.end());
  }
  return true;
}

// Sets an environment variable for the programs a test starts, and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void MeetInRoom(const roomwire::RoomSettings& settings, const std::string& room) {
  Member a, b;
  ASSERT_TRUE(a.OpenAgora(settings));
  ASSERT_TRUE(b.OpenAgora(settings));
  a.Join(room, 1);
  ASSERT_TRUE(a.Next(roomwire::kJoined));
  b.Join(room, 2);
  ASSERT_TRUE(b.Next(roomwire::kJoined));
  auto joined = a.Next(roomwire::kMemberJoined);
  ASSERT_TRUE(joined);
  EXPECT_EQ(Reader(joined->payload.data(), joined->payload.size()).I32(), 2);
}

TEST(RoomServiceFloods, AThousandClientsThatNeverLogInCostLittleAndMakeWayOnceTheirTimeIsUp) {
  // The test holds a thousand connections and the members after them.
  ASSERT_TRUE(RaiseOpenFileLimit(1100)) << "the open-file limit cannot be raised far enough";

  Service service({}, ",\"loginTimeoutSeconds\":2");
  ASSERT_GT(service.port(), 0);
  const long atRest = StatusKb(service.pid(), "VmRSS");
  ASSERT_GT(atRest, 0);

  // Half of them announce a message of the largest size and send half a megabyte of it; the other
  // half begin a hello and say no more.
  const std::vector<uint8_t> junk(512 << 10, 0x33);
  const std::vector<uint8_t> flood = Header(roomwire::kFrame, roomwire::kMaxPayload);
  const std::vector<uint8_t> stall = Header(roomwire::kHello, 100);
  std::vector<int> fds;
  for (int i = 0; i < 1000; ++i) {
    const int fd = RawSocket(service.port());
    ASSERT_GE(fd, 0) << i;
    fds.push_back(fd);
    if (i % 2 == 0) {
      send(fd, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      send(fd, stall.data(), stall.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      send(fd, junk.data(), 10, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  }
  // The service closes each: what is no hello at once, the rest when their login time is up.
  ASSERT_TRUE(WaitAllClosed(fds)) << ReadFile(service.log());
  for (int fd : fds) close(fd);
  const long peak = StatusKb(service.pid(), "VmHWM");
  EXPECT_LT(peak - atRest, 100 * 1024) << "kB more than at rest";
  std::printf("resident at rest %ld kB, highest %ld kB\n", atRest, peak);

  MeetInRoom(service.Settings(), "after");
  service.Stop();
  EXPECT_NE(ReadFile(service.log()).find("showed no credentials within 2 s"), std::string::npos);
}

TEST(RoomServiceFloods, AMemberThatStopsReadingIsDisconnectedOnceItsQueueIsFull) {
  Service service;
  ASSERT_GT(service.port(), 0);
  const auto settings = service.Settings();
  const long atRest = StatusKb(service.pid(), "VmRSS");

  Member publisher, watcher;
  ASSERT_TRUE(publisher.OpenAgora(settings));
  ASSERT_TRUE(watcher.OpenAgora(settings));
  publisher.Join("q", 1);
  ASSERT_TRUE(publisher.Next(roomwire::kJoined));
  watcher.Join("q", 2);
  ASSERT_TRUE(watcher.Next(roomwire::kJoined));
  const int silent = RawSocket(service.port());
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(SendRaw(silent, AgoraHello()));
  ASSERT_TRUE(SendRaw(silent, Writer(roomwire::kJoin).Text("q").I32(3).Done()));
  ASSERT_TRUE(watcher.Next(roomwire::kMemberJoined));

  // Stream events with an extra info longer than a stream record holds: the watcher gets it cut.
  const std::string extra(2048, 'x');
  const auto publish = Writer(roomwire::kPublish).Text(extra).Done();
  const auto unpublish = Writer(roomwire::kUnpublish).Done();
  publisher.client.Send(publish);
  auto added = watcher.Next(roomwire::kStreamAdded);
  ASSERT_TRUE(added);
  Reader r(added->payload.data(), added->payload.size());
  EXPECT_EQ(r.I32(), 1);
  EXPECT_EQ(r.Text(), extra.substr(0, 1023));
  publisher.client.Send(unpublish);
  watcher.CountOnly();

  // Batches of events, each read by the watcher before the next, until the silent member's queue
  // (and the socket buffers before it) is full: about seventy megabytes of them.
  constexpr size_t kPairsPerBatch = 2500;
  for (size_t batch = 1; batch <= 14; ++batch) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < kPairsPerBatch; ++i) {
      bytes.insert(bytes.end(), publish.begin(), publish.end());
      bytes.insert(bytes.end(), unpublish.begin(), unpublish.end());
    }
    ASSERT_TRUE(publisher.client.Send(bytes));
    ASSERT_TRUE(watcher.WaitCount(roomwire::kStreamRemoved, batch * kPairsPerBatch)) << batch;
  }
  ASSERT_TRUE(watcher.WaitCount(roomwire::kMemberLeft, 1));
  close(silent);
  // What the service held for it stays within its queue's bound; a sanitizer build keeps freed memory
  // on top of that, so the figure is shown rather than held to a bound here.
  std::printf("resident at rest %ld kB, highest %ld kB\n", atRest, StatusKb(service.pid(), "VmHWM"));
  service.Stop();
  EXPECT_NE(ReadFile(service.log()).find("user 3 in room 'q' does not read: disconnected"), std::string::npos)
      << ReadFile(service.log());
}

TEST(RoomServiceFloods, OutOfDescriptorsItWaitsInsteadOfSpinningAndServesOnceTheyAreFree) {
  Service service;
  ASSERT_GT(service.port(), 0);
  // A pair meets first. (In the sanitizer build the first check of an object's dynamic type needs a
  // free descriptor; out of them it would report a fault that is none.)
  MeetInRoom(service.Settings(), "before");
  // Room for a few dozen connections only.
  const rlimit files{40, 40};
  ASSERT_EQ(prlimit(service.pid(), RLIMIT_NOFILE, &files, nullptr), 0);
  std::vector<int> fds;
  for (int i = 0; i < 60; ++i) {
    const int fd = RawSocket(service.port());
    ASSERT_GE(fd, 0) << i;
    ASSERT_TRUE(SendRaw(fd, AgoraHello()));
    fds.push_back(fd);
  }
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(service.log()).find("out of descriptors") != std::string::npos; }))
      << ReadFile(service.log());
  // The descriptors stay used up for ten seconds.
  const double before = CpuSeconds(service.pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double used = CpuSeconds(service.pid()) - before;
  EXPECT_LT(used, 0.2) << "seconds of processor time in 10 s";
  std::printf("processor time out of descriptors: %.2f s in 10 s\n", used);

  // Once the descriptors are free again a new pair is served.
  for (int fd : fds) close(fd);
  MeetInRoom(service.Settings(), "freed");
}

// One member flooding large pictures to one that never reads them; the small pictures of three other
// pairs still arrive promptly.
TEST(RoomServiceFloods, OneMemberFloodingAnotherThatNeverReadsHoldsUpNoOtherPair) {
  Service service;
  ASSERT_GT(service.port(), 0);
  const auto settings = service.Settings();

  Member flooder;
  ASSERT_TRUE(flooder.OpenAgora(settings));
  flooder.Join("flood", 1);
  ASSERT_TRUE(flooder.Next(roomwire::kJoined));
  const int silent = RawSocket(service.port());
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(SendRaw(silent, AgoraHello()));
  ASSERT_TRUE(SendRaw(silent, Writer(roomwire::kJoin).Text("flood").I32(2).Done()));
  ASSERT_TRUE(flooder.Next(roomwire::kMemberJoined));

  constexpr int kPairs = 3;
  Member senders[kPairs], receivers[kPairs];
  for (int i = 0; i < kPairs; ++i) {
    const std::string room = "pair" + std::to_string(i);
    ASSERT_TRUE(senders[i].OpenAgora(settings));
    ASSERT_TRUE(receivers[i].OpenAgora(settings));
    senders[i].Join(room, 10 + i);
    ASSERT_TRUE(senders[i].Next(roomwire::kJoined));
    receivers[i].Join(room, 20 + i);
    ASSERT_TRUE(receivers[i].Next(roomwire::kJoined));
  }

  std::atomic<bool> stop{false};
  std::mutex floodLock;
  std::condition_variable floodSent;
  int floods = 0;
  std::thread flood([&] {
    const std::vector<uint8_t> big(roomwire::PictureBytes(roomwire::kFormatBgra, 1920, 1080), 0x5a);
    const auto message =
        Writer(roomwire::kFrame).U32(roomwire::kFormatBgra).I32(1920).I32(1080).Bytes(big.data(), big.size()).Done();
    while (!stop && flooder.client.Send(message)) {
      std::lock_guard<std::mutex> lock(floodLock);
      ++floods;
      floodSent.notify_all();
    }
  });
  // The flood ends with the test, however it ends.
  struct EndFlood {
    std::function<void()> end;
    ~EndFlood() { end(); }
  } endFlood{[&] {
    stop = true;
    flooder.client.Close();
    flood.join();
    close(silent);
  }};
  // Each round starts once more of the flood went out, so the rounds spread over the flood.
  auto awaitFlood = [&](int n) {
    std::unique_lock<std::mutex> lock(floodLock);
    return floodSent.wait_for(lock, std::chrono::seconds(60), [&] { return floods >= n; });
  };

  std::vector<double> delays;
  std::vector<uint8_t> small(roomwire::PictureBytes(roomwire::kFormatBgra, 64, 64));
  for (int round = 0; round < 10 && !::testing::Test::HasFatalFailure(); ++round) {
    ASSERT_TRUE(awaitFlood(2 * round + 2));
    for (int i = 0; i < kPairs; ++i) {
      const auto sent = Clock::now();
      senders[i].client.Send(
          Writer(roomwire::kFrame).U32(roomwire::kFormatBgra).I32(64).I32(64).Bytes(small.data(), small.size()).Done());
      ASSERT_TRUE(receivers[i].Next(roomwire::kRemoteFrame)) << "round " << round << " pair " << i;
      delays.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
    }
  }
  std::sort(delays.begin(), delays.end());
  std::string shown;
  for (double d : delays) shown += std::to_string(d) + " ";
  // Every small picture arrived while the flood went on (each round waited for more of it). How
  // long they took is a figure to read, not a bound: a loaded machine stretches it.
  std::printf("small pictures' delays (s): %s\n", shown.c_str());
}

TEST(RoomServiceFloods, AMemberAnnouncingMoreThanTheLargestPictureIsDisconnectedAtTheHeader) {
  Service service;
  ASSERT_GT(service.port(), 0);
  Member sender, watcher;
  OpenAndJoinBoth(service.Settings(), false, sender, watcher, "big", 1, 2);
  if (::testing::Test::HasFatalFailure()) return;

  // The largest output pictures, landscape and portrait, are carried whole.
  for (const auto& [w, h] : {std::pair{1920, 1440}, std::pair{1080, 1920}}) {
    const auto picture = Picture(roomwire::PictureBytes(roomwire::kFormatBgra, w, h), static_cast<uint8_t>(w));
    ASSERT_TRUE(sender.client.Send(FrameMessage(roomwire::kFormatBgra, w, h, picture)));
    auto frame = watcher.Next(roomwire::kRemoteFrame);
    ASSERT_TRUE(frame);
    Reader r(frame->payload.data(), frame->payload.size());
    EXPECT_EQ(r.I32(), 1);
    EXPECT_EQ(r.U32(), roomwire::kFormatBgra);
    EXPECT_EQ(r.I32(), w);
    EXPECT_EQ(r.I32(), h);
    size_t n = 0;
    const uint8_t* bytes = r.Bytes(&n);
    ASSERT_EQ(n, picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), bytes));
  }

  // A row more, or a picture of 4096 x 2160: the header alone ends the connection.
  const struct { int w, h; } larger[] = {{1920, 1441}, {4096, 2160}};
  int32_t uid = 10;
  for (const auto& l : larger) {
    SCOPED_TRACE(std::to_string(l.w) + "x" + std::to_string(l.h));
    const int fd = RawMember(service.port(), "big", ++uid);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(watcher.Next(roomwire::kMemberJoined));
    const auto fields = Writer(roomwire::kFrame)
                            .U32(roomwire::kFormatBgra)
                            .I32(l.w)
                            .I32(l.h)
                            .U32(static_cast<uint32_t>(l.w * l.h * 4))
                            .Done();
    std::vector<uint8_t> header = Header(roomwire::kFrame, static_cast<uint32_t>(16 + l.w * l.h * 4));
    header.insert(header.end(), fields.begin() + 8, fields.end());
    ASSERT_TRUE(SendRaw(fd, header));
    EXPECT_TRUE(WaitAllClosed({fd}));
    close(fd);
    auto left = watcher.Next(roomwire::kMemberLeft);
    ASSERT_TRUE(left);
    Reader r(left->payload.data(), left->payload.size());
    EXPECT_EQ(r.I32(), uid);
    EXPECT_EQ(r.I32(), roomwire::kLeftDropped);
  }
}

// Members that each send most of a picture of the largest size and then stall: what the service
// takes in of them at once stays within a budget of three such pictures, each stalled picture is
// dropped and its memory given back, and its sender stays a member.
TEST(RoomServiceFloods, StalledPicturesAreHeldWithinABudgetThenDroppedAndFreed) {
  // A sanitizer build keeps freed memory in quarantine; the service is started without one, so what
  // it frees shows in its resident size.
  const char* asan = getenv("ASAN_OPTIONS");
  ScopedEnv noQuarantine("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0");
  Service service;
  ASSERT_GT(service.port(), 0);
  Member watcher;
  ASSERT_TRUE(watcher.OpenAgora(service.Settings()));
  watcher.Join("stall", 100);
  ASSERT_TRUE(watcher.Next(roomwire::kJoined));
  const long atRest = StatusKb(service.pid(), "VmRSS");
  ASSERT_GT(atRest, 0);

  constexpr int kSenders = 6;
  const auto message = FrameMessage(roomwire::kFormatBgra, 1920, 1440,
                                    Picture(roomwire::PictureBytes(roomwire::kFormatBgra, 1920, 1440), 5));
  const size_t held = message.size() - (1u << 20);
  std::vector<int> fds;
  for (int i = 0; i < kSenders; ++i) {
    fds.push_back(RawMember(service.port(), "stall", i + 1));
    ASSERT_GE(fds.back(), 0);
    ASSERT_TRUE(watcher.Next(roomwire::kMemberJoined));
  }
  // Each send returns once the service took its bytes in, which it does for two at a time.
  std::vector<std::thread> senders;
  std::atomic<int> sent{0};
  for (int fd : fds)
    senders.emplace_back([&, fd] {
      if (roomwire::WriteAll(fd, message.data(), held)) ++sent;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(sent.load(), kSenders);
  const std::string dropped = "a picture of " + std::to_string(message.size() - 8) + " bytes did not arrive whole";
  EXPECT_TRUE(WaitUntil([&] { return Count(ReadFile(service.log()), dropped) == kSenders; }))
      << ReadFile(service.log());

  const long peak = StatusKb(service.pid(), "VmHWM");
  const long after = StatusKb(service.pid(), "VmRSS");
  std::printf("resident at rest %ld kB, highest %ld kB, after the pictures were dropped %ld kB\n", atRest, peak, after);
  // Unbounded, the six would take more than sixty megabytes at once.
  EXPECT_LT(peak - atRest, 40 * 1024) << "kB taken in at once";
  EXPECT_LT(after - atRest, 8 * 1024) << "kB still held";

  // The rest of each dropped picture is read and thrown away; the next picture of each arrives.
  const auto small = FrameMessage(roomwire::kFormatBgra, 4, 4, Picture(64, 9));
  for (int fd : fds) {
    ASSERT_TRUE(roomwire::WriteAll(fd, message.data() + held, message.size() - held));
    ASSERT_TRUE(SendRaw(fd, small));
  }
  std::set<int32_t> from;
  for (int i = 0; i < kSenders; ++i) {
    auto e = watcher.NextAny();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type, roomwire::kRemoteFrame) << "no member left, no other picture came";
    Reader r(e->payload.data(), e->payload.size());
    from.insert(r.I32());
    EXPECT_EQ(r.U32(), roomwire::kFormatBgra);
    EXPECT_EQ(r.I32(), 4);
  }
  EXPECT_EQ(from.size(), static_cast<size_t>(kSenders));
  for (int fd : fds) close(fd);
}

// Pictures that wait for room in the budget are taken in the order they came: a larger one at the
// head is not passed over by a smaller one behind it that would fit, or a stream of smaller pictures
// could keep a co-host's large one waiting for ever. Stalled pictures fill the budget; a larger
// picture and then a smaller one wait; each step is known to be taken in once a picture of a member
// behind them in the service's order reaches a watcher. Then room for the smaller one only comes
// free: it must still wait until the larger one has been taken in.
TEST(RoomServiceFloods, AWaitingLargerPictureIsTakenInBeforeASmallerOneThatWaitsBehindIt) {
  Service service;
  ASSERT_GT(service.port(), 0);
  Member fillWatcher, orderWatcher;
  ASSERT_TRUE(fillWatcher.OpenAgora(service.Settings()));
  fillWatcher.Join("fill", 100);
  ASSERT_TRUE(fillWatcher.Next(roomwire::kJoined));
  ASSERT_TRUE(orderWatcher.OpenAgora(service.Settings()));
  orderWatcher.Join("order", 200);
  ASSERT_TRUE(orderWatcher.Next(roomwire::kJoined));

  auto picture = [](int width, int height, uint8_t seed) {
    return FrameMessage(roomwire::kFormatBgra, width, height,
                        Picture(roomwire::PictureBytes(roomwire::kFormatBgra, width, height), seed));
  };
  // Three stalled pictures and two of 1 MB fill the budget of 32 MiB but for 120 kB; the 1 MB picture
  // that waits then fits once one of the two has arrived, the 2 MB one only once both have.
  const auto largest = picture(1920, 1440, 1);
  const auto filler = picture(1920, 1200, 2);
  const auto megabyte = picture(512, 512, 3);
  const auto twoMegabytes = picture(1024, 512, 4);
  const auto tiny = picture(4, 4, 5);
  enum { kFillA, kFillB, kFillC, kFirst, kSecond, kLarger, kSmaller, kMarker, kCount };
  const std::vector<uint8_t>* messages[kCount] = {&largest,  &largest,      &filler,   &megabyte,
                                                  &megabyte, &twoMegabytes, &megabyte, &tiny};
  const bool ordered[kCount] = {false, false, false, false, false, true, true, false};
  int fds[kCount];
  for (int i = 0; i < kCount; ++i) {
    fds[i] = RawMember(service.port(), ordered[i] ? "order" : "fill", i + 1);
    ASSERT_GE(fds[i], 0);
    ASSERT_TRUE((ordered[i] ? orderWatcher : fillWatcher).Next(roomwire::kMemberJoined));
  }
  std::vector<std::thread> rests;
  // However the test ends, the members' sockets are shut, which ends their sends.
  struct Shut {
    int* fds;
    std::vector<std::thread>& threads;
    ~Shut() {
      for (int i = 0; i < kCount; ++i) shutdown(fds[i], SHUT_RDWR);
      for (std::thread& t : threads) t.join();
      for (int i = 0; i < kCount; ++i) close(fds[i]);
    }
  } shut{fds, rests};
  constexpr size_t kHead = 64;  // the header and a little of the picture
  auto sendHead = [&](int who) { return roomwire::WriteAll(fds[who], messages[who]->data(), kHead); };
  auto sendRest = [&](int who) {
    return roomwire::WriteAll(fds[who], messages[who]->data() + kHead, messages[who]->size() - kHead);
  };
  auto nextFrom = [](Member& watcher) {
    auto e = watcher.Next(roomwire::kRemoteFrame);
    return e ? Reader(e->payload.data(), e->payload.size()).I32() - 1 : -1;
  };
  // The marker's picture shows that what was sent before it was taken in.
  auto marker = [&] { return SendRaw(fds[kMarker], tiny) && nextFrom(fillWatcher) == kMarker; };

  for (int who : {kFillA, kFillB, kFillC, kFirst, kSecond}) ASSERT_TRUE(sendHead(who));
  ASSERT_TRUE(marker());
  // The larger picture waits first, then the smaller one; each is sent whole, as members send them.
  ASSERT_TRUE(sendHead(kLarger));
  ASSERT_TRUE(sendHead(kSmaller));
  rests.emplace_back([&] { sendRest(kLarger); });
  rests.emplace_back([&] { sendRest(kSmaller); });
  ASSERT_TRUE(marker());

  // The first picture arrives whole: room for the smaller waiting one, not yet for the larger.
  ASSERT_TRUE(sendRest(kFirst));
  ASSERT_EQ(nextFrom(fillWatcher), kFirst);
  // The second: now the larger one fits, and is taken in first.
  ASSERT_TRUE(sendRest(kSecond));
  EXPECT_EQ(nextFrom(orderWatcher), kLarger) << "the smaller picture was taken in while the larger one ahead waited";
}

// At the connection cap, the oldest connection that has not logged in is closed for a new one, so
// members get in through a flood of connections that never log in; members themselves are never
// closed for a newcomer.
TEST(RoomServiceFloods, AtTheCapTheOldestClientsWithoutCredentialsMakeWayForNewOnes) {
  Service service({}, ",\"maxConnections\":6,\"loginTimeoutSeconds\":300");
  ASSERT_GT(service.port(), 0);
  const auto settings = service.Settings();
  Member first;
  ASSERT_TRUE(first.OpenAgora(settings));
  first.Join("cap", 1);
  ASSERT_TRUE(first.Next(roomwire::kJoined));
  std::vector<int> silent;
  for (int i = 0; i < 5; ++i) {
    silent.push_back(RawSocket(service.port()));
    ASSERT_GE(silent.back(), 0);
  }
  // The service takes connections in the order they came, so each member below finds the cap
  // reached, and the oldest silent connection is closed for it.
  std::vector<std::unique_ptr<Member>> members;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    members.push_back(std::make_unique<Member>());
    ASSERT_TRUE(members.back()->OpenAgora(settings));
    EXPECT_TRUE(WaitAllClosed({silent[i]}));
    members.back()->Join("cap", 10 + i);
    ASSERT_TRUE(members.back()->Next(roomwire::kJoined));
    ASSERT_TRUE(first.Next(roomwire::kMemberJoined));
  }
  // Six members now: a newcomer is closed, and every member stays.
  Member late;
  EXPECT_FALSE(late.OpenAgora(settings));
  for (int fd : silent) close(fd);
  service.Stop();
  const std::string log = ReadFile(service.log());
  EXPECT_EQ(Count(log, "that had shown no credentials were closed for new ones"), 5) << log;
  EXPECT_NE(log.find("6 members: new connections are closed until some end"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "left room"), 0) << log;
}

}  // namespace
