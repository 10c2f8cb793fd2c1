/*
 * Sets up FFmpeg and the codec lock once for the process and takes them down again, with a flag
 * under a mutex.
 */
#include "src/PushcastEntry.h"

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "utils/CodecLock.h"

namespace pushcast {
namespace {

std::mutex g_initLock;
bool g_initialised = false;  // under g_initLock

}  // namespace

void LibraryInit() {
  std::lock_guard<std::mutex> guard(g_initLock);
  if (g_initialised) return;
  g_initialised = true;
  avformat_network_init();
  avdevice_register_all();
  utils::CreateCodecLock();
}

void LibraryUninit() {
  std::lock_guard<std::mutex> guard(g_initLock);
  // Calls are not counted: after two inits the first uninit takes everything down.
  if (!g_initialised) return;
  g_initialised = false;
  avformat_network_deinit();
  utils::CloseCodecLock();
}

}  // namespace pushcast
