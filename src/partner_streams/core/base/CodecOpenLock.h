// Opening FFmpeg decoders is not safe on several threads at once: every opening in the process
// goes through one named mutex, made when the library is loaded and closed when it is unloaded.
// Any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

// avcodec_open2 under the process's codec-open mutex; -1 without opening when the mutex cannot be
// taken within its waits.
int OpenCodecLocked(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);
