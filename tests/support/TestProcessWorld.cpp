#include "TestProcessWorld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "win32/base.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

TestProcessWorld::TestProcessWorld() : owner_(getpid()) {
  const char* given = std::getenv(kWin32NamespaceVariable);
  if (!given || !*given) {
    // The process id keeps live runs apart; the random part keeps a later run with a reused id
    // away from whatever a killed one left.
    char value[40];
    std::snprintf(value, sizeof value, "t%d-%08x", static_cast<int>(getpid()),
                  static_cast<unsigned>(std::random_device{}()));
    setenv(kWin32NamespaceVariable, value, 1);
  }
  // The programs under test take GL for drawn by a graphics card, as on a user's machine, so their
  // first start keeps the GPU path whatever renders GL here (Xvfb's GL is always software). A test
  // of the software case removes it.
  setenv("LIVECOMPANION_GL_RENDERER", "Test hardware renderer", 0);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/lc-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("test folder");
    return;
  }
  root_ = pattern;
  // Never the user's own folders, and never another test process's.
  const std::pair<const char*, const char*> folders[] = {
      {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"TMPDIR", "tmp"}};
  for (const auto& [variable, name] : folders) {
    const std::string folder = root_ + "/" + name;
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    setenv(variable, folder.c_str(), 1);
  }
  closedPort_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (closedPort_ < 0 || bind(closedPort_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(closedPort_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("closed loopback port");
    return;
  }
  // libcurl and FFmpeg read the lower-case names first; an outer proxy setting never applies here.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  for (const char* variable : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
    setenv(variable, proxy.c_str(), 1);
  for (const char* variable : {"no_proxy", "NO_PROXY"}) setenv(variable, "127.0.0.1,localhost,::1", 1);
  // Ignores SIGXFSZ as programs do, refuses a bad namespace, and clears what killed processes of
  // this namespace left.
  ready_ = Win32StartProcess();
}

TestProcessWorld::~TestProcessWorld() {
  if (closedPort_ >= 0) close(closedPort_);
  if (getpid() != owner_) return;
  // What the processes the tests killed left in this namespace (the namespace is never used again).
  if (ready_) Win32SweepNamedObjects();
  if (root_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

int TestProcessWorld::Finish(int rc) {
#if defined(__SANITIZE_ADDRESS__)
  // Ends the process with the checker's own exit code when blocks were lost; the check at exit is
  // then skipped.
  __lsan_do_leak_check();
#endif
  return rc;
}
