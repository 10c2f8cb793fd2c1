#include "core/audio/MediaFileInput.h"

#include "win32/file_read.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

int OpenLocalMediaFile(AVFormatContext** context, const std::string& utf8Path) {
  if (!context) return AVERROR(EINVAL);
  // Only a regular file: the decoder would wait without end for a writer of a pipe at the path.
  if (!IsRegularFile(utf8Path)) return AVERROR(EINVAL);
  *context = avformat_alloc_context();
  if (!*context) return AVERROR(ENOMEM);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + utf8Path;
  const int result = avformat_open_input(context, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  return result;
}
