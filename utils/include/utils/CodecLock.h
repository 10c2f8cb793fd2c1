// The process-wide codec-open lock: every decoder and encoder opening of the publisher and of the
// engine library runs under one named mutex, because FFmpeg's codec opening is not safe on several
// threads at once. Each library keeps its own handle; the name makes them one mutex.
//
// Threads: any thread. The handle is made at library load (or on first use) and closed at unload.
#pragma once

#include <string>

struct AVCodecContext;
struct AVCodec;
struct AVDictionary;

namespace utils {

// The mutex name: the executable's file name, then "_<pid>_254846".
std::string CodecLockName();
// Creates or opens the mutex and keeps its handle; does nothing when one is kept.
void CreateCodecLock();
// Closes the kept handle, if any.
void CloseCodecLock();
// Waits up to 3000 ms; after an abandoned wait, 1 ms and one more wait of up to 3000 ms. True when
// the calling thread holds the mutex.
bool LockCodec();
// Gives back every acquisition the calling thread's LockCodec made.
void UnlockCodec();
// avcodec_open2 under the lock; -1 without opening anything when the lock cannot be had.
int OpenCodecLocked(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);

}  // namespace utils
