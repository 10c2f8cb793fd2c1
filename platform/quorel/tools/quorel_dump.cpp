// quorel_dump [--count N] [--timeout-ms T] <queue>
// Receives on the queue of that name and prints "ready <queue>" once it listens, then one line
// "<id> <length> <hex payload>" per message, until N messages came or T ms (default 10000) passed.
// Exit code 0 when the queue could be opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hex.h"
#include "quorel/quorel.h"
#include "win32/base.h"

int main(int argc, char** argv) {
  long count = -1;
  long timeoutMs = 10000;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0)
      count = std::strtol(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--timeout-ms") == 0)
      timeoutMs = std::strtol(argv[i + 1], nullptr, 10);
    else
      break;
  }
  if (argc - i != 1) {
    std::fprintf(stderr, "usage: quorel_dump [--count N] [--timeout-ms T] <queue>\n");
    return 2;
  }
  std::wstring queue = Utf8ToWide(argv[i]);
  if (!QuorelOpen(queue.c_str())) {
    std::fprintf(stderr, "quorel_dump: cannot open queue %s\n", argv[i]);
    return 1;
  }
  std::printf("ready %s\n", argv[i]);
  std::fflush(stdout);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  long received = 0;
  while (count < 0 || received < count) {
    ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    QueueMessage message;
    std::memset(&message, 0, sizeof(message));
    if (QuorelReceive(&message, static_cast<int>(end - now), 0) != 0) continue;
    int32_t length = 0;
    std::memcpy(&length, message.library, sizeof(length));
    std::printf("%d %d %s\n", message.id, length, HexEncode(message.payload, static_cast<size_t>(length)).c_str());
    std::fflush(stdout);
    ++received;
  }
  QuorelClose();
  return 0;
}
