// Stands in for the game program: writes a 540 x 480 picture of 32-bit blue, green, red, alpha
// pixels into the game's frame channel every 30 ms: the left half opaque (blue 10, green 20, red 200),
// the right half transparent. Ends when its parent is gone, or after a minute at the latest.
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "CShmVideoChannel.h"

int main() {
  const pid_t parent = getppid();
  constexpr int kWidth = 540, kHeight = 480;
  std::vector<uint8_t> picture(size_t(kWidth) * 4 * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      uint8_t* p = picture.data() + (size_t(y) * kWidth + x) * 4;
      p[0] = 10, p[1] = 20, p[2] = 200, p[3] = 255;
    }
  CShmVideoChannel channel;
  if (!channel.Open(L"SHM_COCOS_LENSFEED_DATA", L"test", kWidth, kHeight)) return 1;
  for (int i = 0; i < 2000 && getppid() == parent; ++i) {
    channel.Write(picture.data(), kWidth, kHeight, 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return 0;
}
