/*
 * Checks each number of a request record against fixed inclusive limits through CheckRange, which
 * logs a refusal. The && chains stop at the first value out of range, so one bad record gives one
 * log line.
 */
#include "core/RequestRanges.h"

#include "log.h"

bool CheckRange(const char* label, int value, int low, int high) {
  if (value >= low && value <= high) return true;
  LOGE("invalid: %s is %d ,but scope:[%d,%d]", label, value, low, high);
  return false;
}

bool CheckCameraRequest(const CameraOpenRecord& record) {
  return CheckRange("cfg.Width", record.width, 120, 3000) && CheckRange("cfg.Height", record.height, 120, 3000) &&
         CheckRange("cfg.Fps", record.fps, 5, 45);
}

// The lowest frame rate differs from the camera's: 5 passes there but is refused here.
bool CheckPushStreamRequest(const PushStreamRecord& record) {
  return CheckRange("stream_cfg.Video.Width", record.width, 120, 3000) &&
         CheckRange("stream_cfg.Video.Height", record.height, 120, 3000) &&
         CheckRange("stream_cfg.Video.Fps", record.fps, 10, 45) &&
         CheckRange("stream_cfg.Is3DMode", record.is_3d, 0, 1) &&
         CheckRange("stream_cfg.VideoBitrate", record.video_bitrate, 200, 3000) &&
         CheckRange("stream_cfg.AudioBitrate", record.audio_bitrate, 24, 128);
}
