/*
 * Builds the list of capture sources for one media kind and finds a source by its exact name. Real
 * devices are asked for afresh on each listing, through FFmpeg's device layer and, for video, also
 * from the registered video input devices. The generated sources live in one process-wide vector
 * that is read and changed only under g_generatedLock. A lookup tries that vector first and falls
 * back to a full listing.
 */
#include "src/CDeviceCatalog.h"

#include <algorithm>
#include <mutex>

#include "dshow/CVideoCaptureClient.h"
#include "win32/base.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

namespace pushcast {
namespace {

std::mutex g_generatedLock;
// Callers hold g_generatedLock for as long as they use the reference, since it is the shared
// vector itself.
std::vector<CaptureDevice>& Generated() {
  static std::vector<CaptureDevice> sources = {
      {CDeviceCatalog::kTestCamera, "lavfi", "testsrc2=size={size}:rate={rate}", true, true},
      {CDeviceCatalog::kTestMicrophone, "lavfi",
       "sine=frequency=440:sample_rate=44100:samples_per_frame=1024,"
       "aformat=sample_fmts=s16:channel_layouts=stereo",
       false, true},
  };
  return sources;
}

void AppendListed(const char* formatName, bool video, std::vector<CaptureDevice>* out) {
  const AVInputFormat* format = av_find_input_format(formatName);
  if (!format) return;
  AVDeviceInfoList* list = nullptr;
  if (avdevice_list_input_sources(format, nullptr, nullptr, &list) >= 0 && list) {
    for (int i = 0; i < list->nb_devices; ++i) {
      const AVDeviceInfo* info = list->devices[i];
      if (!info || !info->device_name || !*info->device_name) continue;
      bool kindMatches = info->nb_media_types == 0;  // layers that do not say: trust the format
      for (int m = 0; m < info->nb_media_types; ++m) {
        if (info->media_types[m] == (video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)) kindMatches = true;
      }
      if (!kindMatches) continue;
      CaptureDevice d;
      // The description is the name shown and matched later; the device's own name stands in when
      // it is missing or empty.
      d.name = info->device_description && *info->device_description ? info->device_description : info->device_name;
      // Multi-line descriptions (ALSA) are named by their first line.
      d.name = d.name.substr(0, d.name.find('\n'));
      d.format = formatName;
      d.url = info->device_name;
      d.isVideo = video;
      out->push_back(d);
    }
  }
  // Also reached after a failed listing, where list may still be null; the call accepts that.
  avdevice_free_list_devices(&list);
}

void EnsureDevicesRegistered() {
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
}

}  // namespace

std::vector<CaptureDevice> CDeviceCatalog::List(bool video) {
  EnsureDevicesRegistered();
  std::vector<CaptureDevice> devices;
  if (video) {
    AppendListed("video4linux2", true, &devices);
    for (const VideoInputDevice& d : ListVideoInputDevices()) {
      const std::string name = WideToUtf8(d.name);
      // The name is also the url, and an empty one is skipped because Find refuses it.
      if (!name.empty()) devices.push_back({name, kCameraDeviceFormat, name, true, false});
    }
  } else {
    AppendListed("pulse", false, &devices);
    AppendListed("alsa", false, &devices);
  }
  // Taken only now, so the device queries above run without holding the lock.
  std::lock_guard<std::mutex> guard(g_generatedLock);
  for (const CaptureDevice& d : Generated()) {
    if (d.isVideo == video) devices.push_back(d);
  }
  return devices;
}

bool CDeviceCatalog::Find(const char* name, bool video, CaptureDevice* out) {
  if (!name || !*name) return false;
  // Generated sources are looked up first: they need no device layer, and listing real devices may
  // take a moment.
  {
    std::lock_guard<std::mutex> guard(g_generatedLock);
    for (const CaptureDevice& d : Generated()) {
      if (d.isVideo == video && d.name == name) {
        if (out) *out = d;
        return true;
      }
    }
  }
  // The lock must be released by now: List takes the same mutex, which is not recursive.
  for (const CaptureDevice& d : List(video)) {
    if (d.name == name) {
      if (out) *out = d;
      return true;
    }
  }
  return false;
}

void CDeviceCatalog::AddGeneratedSource(const std::string& name, bool video, const std::string& graph) {
  std::lock_guard<std::mutex> guard(g_generatedLock);
  auto& sources = Generated();
  // Removes a source of that name whatever its kind, so adding again replaces it: a video source
  // named like an existing sound source pushes that one out.
  sources.erase(std::remove_if(sources.begin(), sources.end(), [&](const CaptureDevice& d) { return d.name == name; }),
                sources.end());
  sources.push_back({name, "lavfi", graph, video, true});
}

void CDeviceCatalog::RemoveGeneratedSource(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_generatedLock);
  auto& sources = Generated();
  sources.erase(std::remove_if(sources.begin(), sources.end(), [&](const CaptureDevice& d) { return d.name == name; }),
                sources.end());
}

}  // namespace pushcast
