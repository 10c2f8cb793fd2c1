// The message queue between real processes: own-queue round trips, bursts and early messages from
// another process, own-queue bursts beyond the ring (which then go by socket) and sends from signal
// handlers, refusals (bad arguments, no reader, a second owner, another user), malformed
// datagrams, the private folder, and what QuorelClose guarantees.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "edition.h"
#include "quorel/quorel.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'L', '1'};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A datagram socket connected to (or, with bindOnly, bound at) a path.
int SocketAt(const std::string& path, bool bindOnly = false) {
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if (bindOnly ? bind(fd, a, sizeof(addr)) : connect(fd, a, sizeof(addr))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Every test gets its own runtime folder, so queues of parallel test runs never meet.
class QuorelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QuorelClose();
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    folder_ = QueueFolderOf(NamespaceNow());
  }
  void TearDown() override {
    QuorelClose();
    if (oldRuntime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
  }

  static std::string Tool(const std::string& name) { return Win32ExecutableDir() + "/" + name; }
  static std::string NamespaceNow() {
    const char* space = std::getenv(kWin32NamespaceVariable);
    return space ? space : "";
  }
  // Where the queues of namespace `space` (empty: none) live, as outside programs compute it.
  std::string QueueFolderOf(const std::string& space) const {
    return runtime_ + "/" EDITION_WORD_LOWER "-" + std::to_string(geteuid()) + (space.empty() ? "" : "+" + space);
  }

  // Runs a tool to its end; its standard output goes to `out` when given.
  static DWORD RunTool(const std::vector<std::string>& args, const std::string& out = {}) {
    int fd = out.empty() ? -1 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    HANDLE child = Win32SpawnProcess(Tool(args[0]), args, fd, -1);
    if (fd >= 0) close(fd);
    if (!child) return 0xFFFF;
    DWORD code = 0xFFFF;
    if (WaitForSingleObject(child, 30000) == WAIT_OBJECT_0) Win32ChildExitCode(child, &code);
    CloseHandle(child);
    return code;
  }

  static void ExpectEmpty(int waitMs = 0) {
    QueueMessage m;
    EXPECT_NE(QuorelReceive(&m, waitMs, 0), 0);
  }

  TempFolder runtimeFolder_;
  const std::string runtime_ = runtimeFolder_.path();
  std::string oldRuntime_;
  std::string folder_;
};

TEST_F(QuorelTest, OwnQueueRoundTripFillsTheRecordAsProgramsReadIt) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  ExpectEmpty();
  const char text[] = "hello";
  ASSERT_EQ(QuorelSend(nullptr, 4006, 0, text, sizeof(text)), 0);
  ASSERT_EQ(QuorelSend(L"qtest", 4003, 0, nullptr, 0), 0);  // by name reaches the same queue

  QueueMessage m;
  std::memset(&m, 0xAB, sizeof(m));  // a receiver that forgot to zero still sees a clean payload
  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(m.id, 4006);
  EXPECT_STREQ(reinterpret_cast<const char*>(m.payload), "hello");
  int32_t length = 0;
  std::memcpy(&length, m.library, sizeof(length));
  EXPECT_EQ(length, static_cast<int32_t>(sizeof(text)));
  for (size_t i = sizeof(text); i < sizeof(m.payload); ++i) ASSERT_EQ(m.payload[i], 0) << i;

  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(m.id, 4003);
  std::memcpy(&length, m.library, sizeof(length));
  EXPECT_EQ(length, 0);
  ExpectEmpty();

  std::vector<uint8_t> full(kQueuePayloadMax);
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(QuorelSend(nullptr, 5001, 0, full.data(), kQueuePayloadMax), 0);
  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(std::memcmp(m.payload, full.data(), full.size()), 0);
}

TEST_F(QuorelTest, RefusedSendsReturnAtOnceWithAnError) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  char data[8] = {};
  EXPECT_NE(QuorelSend(nullptr, 1, 0, data, -1), 0);
  EXPECT_NE(QuorelSend(nullptr, 1, 0, data, kQueuePayloadMax + 1), 0);
  EXPECT_NE(QuorelSend(nullptr, 1, 0, nullptr, 4), 0);
  // Nobody receives on these: a missing reader fails the send without waiting for one.
  for (const wchar_t* name : {L"nobody", L"", L".qtest", L"../qtest", L"a/b"}) {
    EXPECT_NE(QuorelSend(name, 1, 0, data, 4), 0) << WideToUtf8(name);
  }
  ExpectEmpty();
  EXPECT_NE(QuorelReceive(nullptr, 0, 0), 0);
}

TEST_F(QuorelTest, ReceiveWaitsForAMessageThatComesLater) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  std::thread sender([] {
    Sleep(50);
    int32_t value = 7;
    QuorelSend(L"qtest", 4021, 0, &value, sizeof(value));
  });
  QueueMessage m;
  EXPECT_EQ(QuorelReceive(&m, 10000, 0), 0);
  sender.join();
  EXPECT_EQ(m.id, 4021);
}

TEST_F(QuorelTest, TheQueueFolderAndSocketArePrivate) {
  // A folder left open to others is made private before use.
  ASSERT_EQ(mkdir(folder_.c_str(), 0777), 0);
  chmod(folder_.c_str(), 0777);
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  struct stat st {};
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((folder_ + "/qtest").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(QuorelTest, QueuesOfOneNameInTwoNamespacesNeverMeet) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  ASSERT_TRUE(std::filesystem::exists(folder_ + "/qtest"));
  const std::string other = "other" + std::to_string(getpid());
  {
    // A sender of another run finds no queue of that name in its own folder.
    ScopedEnv env(kWin32NamespaceVariable, other.c_str());
    EXPECT_NE(RunTool({"quorel_send", "qtest", "4001"}), 0u);
    EXPECT_NE(QuorelSend(L"qtest", 4002, 0, nullptr, 0), 0);
  }
  {
    ScopedEnv env(kWin32NamespaceVariable, nullptr);  // a user's program: the plain folder
    EXPECT_NE(RunTool({"quorel_send", "qtest", "4003"}), 0u);
  }
  ExpectEmpty(100);
  EXPECT_FALSE(std::filesystem::exists(QueueFolderOf(other) + "/qtest"));
  EXPECT_EQ(RunTool({"quorel_send", "qtest", "4004"}), 0u);  // one of this run does reach it
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 5000, 0), 0);
  EXPECT_EQ(m.id, 4004);

  // A refused value names no folder at all.
  ScopedEnv env(kWin32NamespaceVariable, "../up");
  EXPECT_NE(QuorelSend(L"qtest", 4005, 0, nullptr, 0), 0);
  EXPECT_NE(RunTool({"quorel_send", "qtest", "4005"}), 0u);
  for (const auto& entry : std::filesystem::directory_iterator(runtime_))
    EXPECT_EQ(entry.path().filename().string().find("up"), std::string::npos) << entry.path();
  EXPECT_FALSE(std::filesystem::exists(runtime_ + "/up"));
}

TEST_F(QuorelTest, AFolderThatIsALinkIsNotUsed) {
  std::string elsewhere = runtime_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder_.c_str()), 0);
  EXPECT_FALSE(QuorelOpen(L"qtest"));
  EXPECT_NE(QuorelSend(L"qtest", 1, 0, nullptr, 0), 0);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(QuorelTest, ABurstFromAnotherProcessArrivesWholeAndInOrder) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  // Far more than the kernel keeps per socket, sent before this process receives anything.
  constexpr int kCount = 600;
  ASSERT_EQ(RunTool({"quorel_send", "--repeat", std::to_string(kCount), "--seq", "qtest", "5006", "00000000aabbccdd"}),
            0u);
  for (int i = 0; i < kCount; ++i) {
    QueueMessage m;
    ASSERT_EQ(QuorelReceive(&m, 5000, 0), 0) << "message " << i << " lost";
    ASSERT_EQ(m.id, 5006);
    int32_t index = -1;
    std::memcpy(&index, m.payload, sizeof(index));
    ASSERT_EQ(index, i);
    ASSERT_EQ(m.payload[4], 0xAA);
    ASSERT_EQ(m.payload[7], 0xDD);
  }
  ExpectEmpty(50);
}

// Threads send to the own queue at once, half of them by name; the receiver pauses every
// `pauseEvery` messages (0: never), letting the ring fill so the socket path takes part.
void SendFromThreadsAndCheckOrder(int threads, int perThread, int pauseEvery) {
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([t, perThread, &failures] {
      for (int i = 0; i < perThread; ++i) {
        int32_t payload[2] = {t, i};
        if (QuorelSend(t % 2 ? nullptr : L"qtest", 4006, 0, payload, sizeof(payload)) != 0) ++failures;
      }
    });
  }
  std::vector<int> next(threads, 0);
  for (int n = 0; n < threads * perThread; ++n) {
    if (pauseEvery > 0 && n % pauseEvery == 0) Sleep(2);
    QueueMessage m;
    ASSERT_EQ(QuorelReceive(&m, 5000, 0), 0) << "after " << n;
    int32_t payload[2];
    std::memcpy(payload, m.payload, sizeof(payload));
    ASSERT_GE(payload[0], 0);
    ASSERT_LT(payload[0], threads);
    ASSERT_EQ(payload[1], next[payload[0]]++);
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(failures.load(), 0);
  QueueMessage m;
  EXPECT_NE(QuorelReceive(&m, 20, 0), 0);
}

TEST_F(QuorelTest, ManySendingThreadsLoseNothingAndKeepTheirOwnOrder) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  SendFromThreadsAndCheckOrder(4, 300, 0);
}

TEST_F(QuorelTest, ManyOwnSendersAgainstASlowReceiverKeepTheirOrder) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  SendFromThreadsAndCheckOrder(6, 1500, 1000);
}

// More own messages than the ring holds: the rest go by socket, and while any of them waits, later
// ones follow them there, so nothing is lost or overtaken; once all are received the ring serves
// again.
TEST_F(QuorelTest, AnOwnBurstBeyondTheRingLosesNothingAndKeepsItsOrder) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  constexpr int kFirst = 1500;
  constexpr int kSecond = 700;
  int32_t next = 0;
  auto sendUpTo = [&next](int end) {
    for (; next < end; ++next) {
      int32_t payload[2] = {next, -next};
      ASSERT_EQ(QuorelSend(next % 3 ? nullptr : L"qtest", 4006, 0, payload, sizeof(payload)), 0) << next;
    }
  };
  auto receive = [](int from, int to) {
    for (int i = from; i < to; ++i) {
      QueueMessage m;
      ASSERT_EQ(QuorelReceive(&m, 5000, 0), 0) << "message " << i << " lost";
      int32_t payload[2];
      std::memcpy(payload, m.payload, sizeof(payload));
      ASSERT_EQ(payload[0], i);
      ASSERT_EQ(payload[1], -i);
      int32_t pid = 0;
      std::memcpy(&pid, m.library + 4, sizeof(pid));
      ASSERT_EQ(pid, getpid());
    }
  };
  sendUpTo(kFirst);
  receive(0, 400);
  sendUpTo(kFirst + kSecond);
  receive(400, kFirst + kSecond);
  ExpectEmpty(20);
  for (int round = 0; round < 3; ++round) {
    sendUpTo(next + 100);
    receive(next - 100, next);
  }
  ExpectEmpty(20);
}

TEST_F(QuorelTest, AnotherProcessReceivesWhatThisOneSends) {
  std::string out = runtime_ + "/dump.txt";
  DWORD pid = 0;
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  HANDLE dump = Win32SpawnProcess(Tool("quorel_dump"), {"quorel_dump", "--count", "2", "qpeer"}, fd, -1, &pid);
  close(fd);
  ASSERT_NE(dump, nullptr);
  for (int i = 0; i < 1000 && ReadText(out).find("ready") == std::string::npos; ++i) Sleep(10);
  ASSERT_NE(ReadText(out).find("ready qpeer"), std::string::npos);

  // The peer owns "qpeer": this process may not take the name.
  EXPECT_FALSE(QuorelOpen(L"qpeer"));
  int32_t rect[4] = {1, 2, 3, 4};
  EXPECT_EQ(QuorelSend(L"qpeer", 4022, 0, rect, sizeof(rect)), 0);
  EXPECT_EQ(QuorelSend(L"qpeer", 4023, 0, nullptr, 0), 0);
  ASSERT_EQ(WaitForSingleObject(dump, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  Win32ChildExitCode(dump, &code);
  CloseHandle(dump);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadText(out), "ready qpeer\n4022 16 01000000020000000300000004000000\n4023 0 \n");
  // The peer has gone: its queue no longer takes messages, and its name is free.
  EXPECT_NE(QuorelSend(L"qpeer", 4023, 0, nullptr, 0), 0);
  EXPECT_TRUE(QuorelOpen(L"qpeer"));
  // A new owner of the name gets what is sent to it after the old one went.
  EXPECT_EQ(QuorelSend(L"qpeer", 4024, 0, nullptr, 0), 0);
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(m.id, 4024);
}

TEST_F(QuorelTest, ASecondOwnerOfANameIsRefusedAndADeadOwnersSocketIsReplaced) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  EXPECT_EQ(RunTool({"quorel_dump", "--timeout-ms", "10", "qtest"}), 1u);
  QuorelClose();

  // A socket file left behind by an owner that died is not a live owner.
  std::filesystem::create_directories(folder_);
  int stale = SocketAt(folder_ + "/qtest", true);
  ASSERT_GE(stale, 0);
  close(stale);
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  EXPECT_EQ(QuorelSend(L"qtest", 9, 0, nullptr, 0), 0);
  QueueMessage m;
  EXPECT_EQ(QuorelReceive(&m, 1000, 0), 0);
}

TEST_F(QuorelTest, CloseEndsTheQueueAndDropsWhatWaited) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  // Enough that some wait in the ring and some came by socket.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(QuorelSend(nullptr, 1, 0, &i, sizeof(i)), 0);
  QuorelClose();
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/qtest"));
  EXPECT_NE(QuorelSend(L"qtest", 2, 0, nullptr, 0), 0);
  QuorelClose();  // twice is harmless
  // The next use opens the own queue again, empty.
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  ExpectEmpty(50);
  // The new opening's own messages are not held up behind the dropped ones.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QuorelSend(nullptr, 2, 0, &i, sizeof(i)), 0);
  for (int i = 0; i < 3; ++i) {
    QueueMessage m;
    ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
    EXPECT_EQ(m.id, 2);
    EXPECT_EQ(m.payload[0], i);
  }
  ExpectEmpty(20);
}

TEST_F(QuorelTest, MalformedDatagramsAreDroppedAndLaterMessagesStillArrive) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  int fd = SocketAt(folder_ + "/qtest");
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> tooLong(8 + kQueuePayloadMax + 1, 0);
  std::memcpy(tooLong.data(), kMagic, 4);
  const char badMagic[12] = {'X', 'R', 'L', '1', 1, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(send(fd, "QRL", 3, 0), 3);
  EXPECT_EQ(send(fd, badMagic, sizeof(badMagic), 0), static_cast<ssize_t>(sizeof(badMagic)));
  EXPECT_EQ(send(fd, tooLong.data(), tooLong.size(), 0), static_cast<ssize_t>(tooLong.size()));
  uint8_t good[12];
  std::memcpy(good, kMagic, 4);
  int32_t id = 4012, value = 3;
  std::memcpy(good + 4, &id, 4);
  std::memcpy(good + 8, &value, 4);
  EXPECT_EQ(send(fd, good, sizeof(good), 0), static_cast<ssize_t>(sizeof(good)));
  close(fd);
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 2000, 0), 0);
  EXPECT_EQ(m.id, 4012);
  EXPECT_EQ(m.payload[0], 3);
  ExpectEmpty(50);
}

TEST_F(QuorelTest, MessagesOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  std::string path = folder_ + "/qtest";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reach the socket while still the owner, then become another user and send: the kernel
    // stamps the sender's credentials at send time.
    int fd = SocketAt(path);
    if (fd < 0) _exit(2);
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    uint8_t datagram[8];
    std::memcpy(datagram, kMagic, 4);
    int32_t id = 4003;
    std::memcpy(datagram + 4, &id, 4);
    _exit(send(fd, datagram, sizeof(datagram), 0) == 8 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ExpectEmpty(200);
  // The queue still works for its own user.
  ASSERT_EQ(QuorelSend(nullptr, 4006, 0, nullptr, 0), 0);
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(m.id, 4006);
}

std::atomic<int> g_signalPosts{0};

void PostSignal(int signal) {
  int32_t number = signal;
  if (QuorelSend(nullptr, 10001, 0, &number, sizeof(number)) == 0) ++g_signalPosts;
}

TEST_F(QuorelTest, ASignalHandlerCanPostToTheOwnQueue) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = PostSignal;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 1000, 0), 0);
  EXPECT_EQ(m.id, 10001);
  int32_t number = 0;
  std::memcpy(&number, m.payload, sizeof(number));
  EXPECT_EQ(number, SIGUSR1);
}

// Signals land on a thread in the middle of its own sends (so in the middle of a push, or waiting
// on a full ring): every post from the handler arrives, and the thread's messages keep their order.
TEST_F(QuorelTest, SignalsInTheMiddleOfOwnSendsLoseNothing) {
  ASSERT_TRUE(QuorelOpen(L"qtest"));
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = PostSignal;
  action.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  g_signalPosts = 0;
  constexpr int kCount = 3000;
  std::atomic<bool> done{false};
  std::thread sender([&done] {
    for (int32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(QuorelSend(nullptr, 4006, 0, &i, sizeof(i)), 0) << i;
    }
    done = true;
  });
  const pthread_t target = sender.native_handle();
  int signals = 0;
  int32_t next = 0;
  int posts = 0;
  while (next < kCount) {
    if (!done && signals < 500) {
      pthread_kill(target, SIGUSR1);
      ++signals;
    }
    QueueMessage m;
    ASSERT_EQ(QuorelReceive(&m, 5000, 0), 0) << "after " << next;
    if (m.id == 10001) {
      ++posts;
      continue;
    }
    int32_t index = -1;
    std::memcpy(&index, m.payload, sizeof(index));
    ASSERT_EQ(index, next++);
  }
  sender.join();
  sigaction(SIGUSR1, &old, nullptr);
  QueueMessage m;
  while (QuorelReceive(&m, 50, 0) == 0) {
    ASSERT_EQ(m.id, 10001);
    ++posts;
  }
  EXPECT_GT(posts, 0);
  EXPECT_EQ(posts, g_signalPosts.load());
}

}  // namespace
