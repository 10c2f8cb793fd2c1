// The local RTMP server a phone or a game pushes its stream to. One server runs at a time and takes
// one publisher at a time; the listening socket exists only while the server waits for a publisher,
// so the next publisher is accepted once the current one ends or is dropped. Pictures and sound of
// the current publisher are decoded on the server's thread and handed over by the two Get calls.
//
// Reachability: with `usb` the server listens on 127.0.0.1 only (the phone comes in through an adb
// port reverse); otherwise on the one local IPv4 address it writes as its address text (the first
// non-loopback interface that is up; 127.0.0.1 when there is none), never on every interface.
//
// Threads: StartRtmpServer on a thread of its own (it blocks); every other call from any thread,
// concurrently with it and with each other.
#pragma once

#include <cstdint>

#define RELAYBAY_API __attribute__((visibility("default")))

// Largest picture GetVideoFrameData writes (24-bit rows padded to 4 bytes).
constexpr int kRelaybayMaxFrameBytes = 0x800000;
// Largest block GetAudioFrameData writes: samples x 2 channels x 2 bytes.
constexpr int kRelaybayMaxAudioBytes = 16384;

// Runs the server until StopRtmpServer. While it runs, `port` (read by other threads through
// std::atomic_ref) holds the listening port, written once the socket listens, and `text` (260 bytes)
// the address text. `reserved` and `flag` are not read. Returns 0 after a normal run; non-zero when
// no socket could listen, an argument is null, or another run is active.
// Tests: with the environment variable LIVECOMPANION_RTMP_FAIL_LISTEN set (and not "0") no socket
// listens, as if every bind were refused.
RELAYBAY_API int StartRtmpServer(char* text, int* port, int reserved, bool flag, bool usb);
// Makes the running StartRtmpServer return; it drops the current publisher first. A run that begins
// after this call is not affected, so a stopper that races the run's start calls it again while it
// waits.
RELAYBAY_API void StopRtmpServer();
// Drops the current publisher (its pictures and sound are gone at once); the server listens again.
RELAYBAY_API void StopCurrentStream();
// Copies the newest picture of the current publisher: blue-green-red, rows top-down, each row padded
// to 4 bytes, at most kRelaybayMaxFrameBytes. False (nothing written) when no publisher has sent a
// picture within the last half second. dst holds kRelaybayMaxFrameBytes.
RELAYBAY_API bool GetVideoFrameData(uint8_t* dst, int* width, int* height);
// Takes `samples` samples (1..4096) of the current publisher's sound into data[0] as interleaved
// signed 16-bit stereo at the stream's rate; the format, layout and rate are FFmpeg values. False
// (nothing written) until that many samples are queued.
RELAYBAY_API bool GetAudioFrameData(uint8_t** data, int samples, int* sampleFormat, uint64_t* channelLayout,
                                    int* sampleRate);
// Milliseconds the server may buffer while it probes a new publisher; 0 asks for the lowest delay.
// Takes effect with the next publisher to connect, also when the server listens already.
RELAYBAY_API void SetCacheTime(int milliseconds);
// What SetCacheTime last set (held to 0..10000; 1000 before any call), and what the current publisher
// is served with: the cache time when it connected, -1 while no publisher is connected.
RELAYBAY_API int GetCacheTime();
RELAYBAY_API int GetServedCacheTime();
