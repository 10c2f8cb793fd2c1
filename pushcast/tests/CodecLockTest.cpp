/*
 * Checks the process-wide lock under which codecs are opened: its name, exclusion between threads,
 * take-over from a thread that ended while holding it, the bounded wait, and its removal when a
 * program exits. LockCodec and UnlockCodec are called directly to observe or hold the lock, and
 * OpenCodecLocked is run against real ffmpeg decoder contexts. The tests act on one lock per
 * process, so a hold left behind by one test would reach the next.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "src/PushcastEntry.h"
#include "utils/CodecLock.h"
#include "win32/base.h"

using namespace pushcast;
using namespace utils;

TEST(CodecLock, NameIsTheExecutableAndProcessIdSharedWithOtherModules) {
  const std::string exe = Win32ExecutablePath();
  // For an executable /opt/app/tests running as process 42 this gives tests_42_254846.
  const std::string expected = exe.substr(exe.find_last_of('/') + 1) + "_" + std::to_string(getpid()) + "_254846";
  EXPECT_EQ(CodecLockName(), expected);
  CreateCodecLock();
  // Another module of the process (the engine) opening the same name gets the same mutex.
  HANDLE other = CreateMutexA(nullptr, FALSE, expected.c_str());
  ASSERT_NE(other, nullptr);
  // CreateMutexA returns a valid handle for a new mutex as well as for an existing one; only this
  // error code tells that the object was already there.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  std::atomic<bool> locked{false};
  // The attempt needs a thread of its own, because a mutex lets its owning thread in again and the
  // test thread would not be held off.
  std::thread t([&] {
    locked = LockCodec();
    if (locked) UnlockCodec();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(locked) << "held through the other handle";
  ReleaseMutex(other);
  t.join();
  EXPECT_TRUE(locked);
  CloseHandle(other);
}

TEST(CodecLock, OpeningsOnManyThreadsRunOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(LockCodec());
        const int now = ++inside;
        int seen = most.load();
        // Raises the maximum to now. A failed exchange reloads seen, so the loop also ends when
        // another thread has meanwhile stored a value at least as large.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
        UnlockCodec();
        // And a real opening through the lock.
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = 44100;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&ctx->ch_layout, &stereo);
        if (OpenCodecLocked(ctx, codec, nullptr) == 0) ++opened;
        avcodec_free_context(&ctx);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  // 6 threads of 5 rounds each make 30 openings, none of which may fail.
  EXPECT_EQ(opened.load(), 30);
}

TEST(CodecLock, AThreadThatEndedHoldingItDoesNotBlockTheNextOpener) {
  std::thread holder([] { ASSERT_TRUE(LockCodec()); });  // ends without unlocking
  holder.join();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(LockCodec());
  UnlockCodec();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
      << "taken over through the abandoned-wait path, not after a time-out";
  // Every acquisition of the take-over was given back: another thread gets the lock at once.
  std::atomic<bool> other{false};
  // A hold left over on the test thread would not show there, since the owner can lock again;
  // another thread would be kept out by it.
  std::thread next([&] {
    other = LockCodec();
    UnlockCodec();
  });
  next.join();
  EXPECT_TRUE(other);
}

TEST(CodecLock, AnOpeningFailsWithMinusOneWhenTheLockIsHeldTooLong) {
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    ASSERT_TRUE(LockCodec());
    holding = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UnlockCodec();
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  EXPECT_EQ(OpenCodecLocked(ctx, codec, nullptr), -1);
  EXPECT_FALSE(avcodec_is_open(ctx)) << "nothing was opened";
  avcodec_free_context(&ctx);
  // Released only after the opening has returned, so the lock was held during its whole wait.
  release = true;
  holder.join();
}

TEST(CodecLock, AProgramThatEndsWithoutUninitialisingLeavesNoNamedObject) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Initialised, used, and ended through exit() without LibraryUninit, as most programs end. The
    // lock this process took over from the test is given back first, so the child makes its own.
    CloseCodecLock();
    LibraryInit();
    CreateCodecLock();
    const bool locked = LockCodec();
    if (locked) UnlockCodec();
    // exit() runs the exit handlers and static destructors, which _exit() would skip. Status 3
    // tells the parent that the lock was never obtained, in which case a missing object would
    // prove nothing.
    exit(locked ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string exe = Win32ExecutablePath();
  std::string tag;
  ASSERT_TRUE(Win32UserTag(&tag));
  // The name carries the child's process id, so the parent's own lock cannot be mistaken for it.
  const std::string object =
      "/dev/shm/" + tag + "." + exe.substr(exe.find_last_of('/') + 1) + "_" + std::to_string(child) + "_254846";
  EXPECT_NE(access(object.c_str(), F_OK), 0) << "the ended program's lock is still named";
}
