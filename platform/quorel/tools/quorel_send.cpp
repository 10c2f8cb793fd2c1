// quorel_send [--repeat N] [--seq] <queue> <id> [hex payload]
// Sends one message (or N) to a queue. With --seq the payload's first four bytes carry the message's
// index 0..N-1 (little-endian), so a receiver can check order and loss. Exit code 0 when every send
// was accepted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hex.h"
#include "quorel/quorel.h"
#include "win32/base.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: quorel_send [--repeat N] [--seq] <queue> <id> [hex payload]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long repeat = 1;
  bool seq = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seq") == 0) {
      seq = true;
    } else {
      return Usage();
    }
  }
  if (argc - i < 2 || argc - i > 3 || repeat < 1) return Usage();
  std::wstring queue = Utf8ToWide(argv[i]);
  int id = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
  std::vector<uint8_t> payload;
  if (argc - i == 3 && !HexDecode(argv[i + 2], &payload)) return Usage();
  if (payload.size() > static_cast<size_t>(kQueuePayloadMax)) return Usage();
  if (seq && payload.size() < 4) payload.resize(4);
  int failures = 0;
  for (long n = 0; n < repeat; ++n) {
    if (seq) {
      int32_t index = static_cast<int32_t>(n);
      std::memcpy(payload.data(), &index, sizeof(index));
    }
    if (QuorelSend(queue.c_str(), id, 0, payload.empty() ? nullptr : payload.data(),
                   static_cast<int>(payload.size())) != 0) {
      ++failures;
    }
  }
  if (failures) std::fprintf(stderr, "quorel_send: %d of %ld messages not sent\n", failures, repeat);
  return failures ? 1 : 0;
}
