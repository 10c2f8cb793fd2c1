// roomservice: the meeting place of the stand-in co-hosting SDKs.
//   roomservice [--settings FILE] [--address A] [--port N] [--exit-when-idle SECONDS] [--test-controls]
//               [--detach]
// The address and port default to the settings file's. Once listening it writes
// "listening <address>:<port> pid <pid>" on standard output, so a starter (and a test using port 0)
// knows where it is. With --detach the service goes on in a process of its own and the started one
// ends at once, so a starter never keeps a finished service as its child.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RoomService.h"

namespace {

roomwire::RoomService* g_service = nullptr;

void OnSignal(int) {
  if (g_service) g_service->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are buffers of megabytes that come and go: each is mapped on its own and given back to
  // the system when freed. (By default the allocator raises this threshold to the size of the first
  // large buffer freed, and keeps later ones in its heap.)
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  std::string settingsPath, address;
  int port = -1;
  bool detach = false;
  roomwire::RoomService::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--settings" && hasValue)
      settingsPath = argv[++i];
    else if (a == "--address" && hasValue)
      address = argv[++i];
    else if (a == "--port" && hasValue)
      port = std::atoi(argv[++i]);
    else if (a == "--exit-when-idle" && hasValue)
      options.exitWhenIdleSeconds = std::atoi(argv[++i]);
    else if (a == "--test-controls")
      options.testControls = true;
    else if (a == "--detach")
      detach = true;
    else {
      std::fprintf(
          stderr,
          "usage: roomservice [--settings FILE] [--address A] [--port N] [--exit-when-idle S] [--test-controls]\n");
      return 2;
    }
  }
  options.settings = roomwire::RoomSettings::Load(settingsPath);
  if (!address.empty()) options.settings.address = address;
  if (port >= 0) options.settings.port = port;

  roomwire::RoomService service(options);
  if (!service.Listen()) return 1;
  if (detach) {
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) {
      std::printf("listening %s:%d pid %d\n", options.settings.address.c_str(), service.port(),
                  static_cast<int>(child));
      std::fflush(stdout);
      _exit(0);
    }
    setsid();
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    if (null > 1) close(null);
  }
  g_service = &service;
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  if (!detach) {
    std::printf("listening %s:%d pid %d\n", options.settings.address.c_str(), service.port(),
                static_cast<int>(getpid()));
    std::fflush(stdout);
  }
  service.Run();
  g_service = nullptr;
  return 0;
}
