/*
 * Checks the queues that carry packets and raw data between threads, along with the reentrant lock
 * and the wake-up notice. Both packet queues take over a packet's buffer when they accept it and
 * leave a refused packet untouched with the caller, so each test frees its packet shell either
 * way. The data queue works differently: it copies what it is given and, when full, drops its
 * oldest entry instead of refusing the new one. Buffer reference counts and recognisable times
 * show who holds a packet and in which order it comes out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "src/CCyclicDataQueue.h"
#include "src/CCyclicPacketQueue.h"
#include "src/CLock.h"
#include "src/CSortedPacketQueue.h"
#include "src/CWorkerThread.h"

using namespace pushcast;

namespace {

// A packet with its own data buffer; the buffer's reference count tells who still holds it.
AVPacket* MakePacket(int64_t pts, int size = 16) {
  AVPacket* p = av_packet_alloc();
  av_new_packet(p, size);
  memset(p->data, static_cast<int>(pts & 0xFF), static_cast<size_t>(size));
  p->pts = p->dts = pts;
  return p;
}

}  // namespace

TEST(CyclicPacketQueue, RefusesThe65thAndLeavesItWithTheCaller) {
  CCyclicPacketQueue ring;
  for (int i = 0; i < 64; ++i) {
    AVPacket* p = MakePacket(i);
    EXPECT_TRUE(ring.PutPacket(p, i % 2 == 0));
    EXPECT_EQ(p->buf, nullptr) << "moved, not copied";
    // Frees only the emptied shell; the data now belongs to the ring.
    av_packet_free(&p);
  }
  AVPacket* extra = MakePacket(64);
  EXPECT_FALSE(ring.PutPacket(extra, true));
  ASSERT_NE(extra->buf, nullptr);
  EXPECT_EQ(extra->pts, 64);
  av_packet_free(&extra);

  AVPacket* out = av_packet_alloc();
  for (int i = 0; i < 64; ++i) {
    bool video = false;
    ASSERT_TRUE(ring.GetPacket(out, &video));
    EXPECT_EQ(out->pts, i) << "oldest first";
    EXPECT_EQ(video, i % 2 == 0);
    // The packet is reused for the next round, so its buffer must be released first or it would
    // leak.
    av_packet_unref(out);
  }
  EXPECT_FALSE(ring.GetPacket(out, nullptr));
  av_packet_free(&out);
}

TEST(CyclicPacketQueue, ClearReleasesExactlyTheQueuedPacketsAcrossTheWrap) {
  CCyclicPacketQueue ring;
  AVPacket* out = av_packet_alloc();
  // Move the head to slot 62: 62 in, 62 out.
  for (int i = 0; i < 62; ++i) {
    // One in and one out per round: the ring never holds more than one packet while its position
    // moves on.
    AVPacket* p = MakePacket(i);
    ring.PutPacket(p, false);
    av_packet_free(&p);
    ring.GetPacket(out, nullptr);
    av_packet_unref(out);
  }
  // Three packets land in slots 62, 63 and 0; the test keeps a reference to each buffer.
  std::vector<AVBufferRef*> held;
  for (int i = 0; i < 3; ++i) {
    AVPacket* p = MakePacket(100 + i);
    // The reference has to be taken before PutPacket, which moves the buffer out of p.
    held.push_back(av_buffer_ref(p->buf));
    ring.PutPacket(p, true);
    av_packet_free(&p);
  }
  // One reference is the test's and one the ring's.
  for (AVBufferRef* b : held) EXPECT_EQ(av_buffer_get_ref_count(b), 2);
  // Clear has to follow the queue from its head across the end. Releasing slots 0 to 2 because
  // three are queued would miss the packets in 62 and 63.
  ring.Clear();
  for (AVBufferRef* b : held) {
    EXPECT_EQ(av_buffer_get_ref_count(b), 1) << "the ring let go of its reference";
    // Only the loop's copy of the pointer is set to null; the entries left in the vector must not
    // be used after this.
    av_buffer_unref(&b);
  }
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_FALSE(ring.GetPacket(out, nullptr));
  av_packet_free(&out);
}

TEST(CyclicDataQueue, CapacityIsLimitedTo4Through1024) {
  EXPECT_EQ(CCyclicDataQueue(16, 2).Capacity(), 4);
  EXPECT_EQ(CCyclicDataQueue(16, 5000).Capacity(), 1024);
  EXPECT_EQ(CCyclicDataQueue(16, 30).Capacity(), 30);
}

TEST(CyclicDataQueue, FullQueueOverwritesItsOldestEntry) {
  CCyclicDataQueue queue(8, 4);
  // Entry i holds the byte i, the tag i and the time i * 40, so after five appends to four places
  // the oldest is entry 2 with time 80. The array ends with each round, so the queue must have
  // copied its bytes, whereas the tag is just a pointer value handed back.
  for (int i = 1; i <= 5; ++i) {
    const char data[8] = {static_cast<char>(i)};
    queue.Append(data, 8, reinterpret_cast<void*>(static_cast<intptr_t>(i)), i * 40);
  }
  EXPECT_TRUE(queue.IsFull());
  EXPECT_EQ(queue.Count(), 4);
  void* data = nullptr;
  int size = 0;
  void* tag = nullptr;
  int64_t time = 0;
  queue.Peek(&data, &size, &tag, &time);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<char*>(data)[0], 2) << "the first entry was dropped";
  EXPECT_EQ(time, 80);
  EXPECT_EQ(tag, reinterpret_cast<void*>(2));
  for (int i = 0; i < 4; ++i) queue.Pop();
  EXPECT_TRUE(queue.IsEmpty());
  size = 77;
  queue.Peek(&data, &size, &tag, &time);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(time, CCyclicDataQueue::kNoTime);
  EXPECT_EQ(size, 77) << "size is left alone when empty";
}

TEST(CyclicDataQueue, AppendImagePadsRowsAndRefusesPicturesLargerThanABlock) {
  // Three pixels are 9 bytes, padded to 12 in the queue but spaced 16 apart in the source, so rows
  // must be copied one at a time. A single copy of 24 bytes would put a 0xEE filler byte where the
  // second row begins.
  const int width = 3, height = 2, srcStride = 16;
  std::vector<unsigned char> picture(static_cast<size_t>(srcStride * height), 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x)
      picture[static_cast<size_t>(y * srcStride + x)] = static_cast<unsigned char>(10 * y + x);
  }
  CCyclicDataQueue queue(PaddedStride24(width) * height, 4);
  queue.AppendImage(picture.data(), width, height, srcStride, 5);
  void* data = nullptr;
  int size = 0;
  queue.Peek(&data, &size, nullptr, nullptr);
  ASSERT_EQ(size, 24);  // 12-byte rows
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(bytes[y * 12 + x], 10 * y + x);
  }
  queue.Pop();

  // A 642-pixel-wide picture into blocks sized for 640 pixels is stored with size 0.
  CCyclicDataQueue small(PaddedStride24(640) * 4, 4);
  // A row of 642 pixels is 1926 bytes, padded to 1928; four rows need 7712 bytes and the block has
  // 7680.
  std::vector<unsigned char> wide(static_cast<size_t>(PaddedStride24(642) * 4));
  small.AppendImage(wide.data(), 642, 4, PaddedStride24(642), 9);
  size = -1;
  int64_t time = 0;
  small.Peek(&data, &size, nullptr, &time);
  // The entry is queued all the same with its time, so a reader has to look at the size and not
  // just at the pointer.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(time, 9);
}

TEST(SortedPacketQueue, HandsOutSmallestTimeFirstAndHoldsFifteen) {
  CSortedPacketQueue queue;
  for (int64_t t : {40, 0, 20}) {
    AVPacket* p = MakePacket(t);
    // Only the packet with time 20 is marked as video, which shows that the mark stays with its
    // packet through the sorting.
    ASSERT_TRUE(queue.Push(p, t == 20));
    av_packet_free(&p);
  }
  AVPacket* out = av_packet_alloc();
  for (int64_t expected : {0, 20, 40}) {
    bool video = false;
    ASSERT_TRUE(queue.Pop(out, &video));
    EXPECT_EQ(out->pts, expected);
    EXPECT_EQ(video, expected == 20);
    av_packet_unref(out);
  }
  EXPECT_FALSE(queue.Pop(out, nullptr));

  for (int i = 0; i < 15; ++i) {
    // Times fall from 100 to 86, so the packet pushed last has to come out first.
    AVPacket* p = MakePacket(100 - i);
    ASSERT_TRUE(queue.Push(p, false)) << i;
    av_packet_free(&p);
  }
  AVPacket* sixteenth = MakePacket(1);
  EXPECT_FALSE(queue.Push(sixteenth, false));
  EXPECT_NE(sixteenth->buf, nullptr) << "the caller keeps a refused packet";
  ASSERT_TRUE(queue.Pop(out, nullptr));
  EXPECT_EQ(out->pts, 86);
  av_packet_unref(out);
  EXPECT_TRUE(queue.Push(sixteenth, false)) << "a popped holder is free again";
  av_packet_free(&sixteenth);
  // 15 packets are queued again here, 14 left by the pop and the one just accepted.
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  av_packet_free(&out);
}

TEST(SortedPacketQueue, OneProducerOneConsumerKeepEveryPacket) {
  CSortedPacketQueue queue;
  constexpr int kPackets = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kPackets; ++i) {
      AVPacket* p = MakePacket(i);
      while (!queue.Push(p, false)) std::this_thread::yield();
      av_packet_free(&p);
    }
  });
  AVPacket* out = av_packet_alloc();
  int received = 0;
  int64_t last = -1;
  while (received < kPackets) {
    if (queue.Pop(out, nullptr)) {
      // Times rise strictly, so no packet came twice or out of order; 2000 different ones out of
      // 2000 sent also means that none was lost.
      EXPECT_GT(out->pts, last);
      last = out->pts;
      ++received;
      av_packet_unref(out);
    }
  }
  producer.join();
  av_packet_free(&out);
}

TEST(Lock, IsReentrantForItsThreadAndExcludesOthers) {
  CLock lock;
  lock.Lock();
  lock.Lock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.Lock();
    entered = true;
    lock.Unlock();
  });
  // Gives the other thread time to reach its Lock call, so that a lock that fails to exclude it
  // would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  lock.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered) << "still held once";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

// A worker waiting for work must not miss a notice, whether it came before the wait or during it;
// without one the wait ends unwoken.
TEST(Wakeup, ANoticeBeforeOrDuringTheWaitWakesItAndIsTakenOnce) {
  pushcast::CWakeup wakeup;
  wakeup.Notify();
  EXPECT_TRUE(wakeup.Wait(60000)) << "a notice given before the wait";
  // A single notice wakes a single wait; this one runs out after 1 ms.
  EXPECT_FALSE(wakeup.Wait(1)) << "the notice was taken";

  std::atomic<bool> waiting{false};
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    // Set just before the wait, so the notice may arrive shortly before it or during it, and both
    // must wake the thread. A missed notice would show as false after the full minute.
    waiting = true;
    woken = wakeup.Wait(60000);
  });
  while (!waiting) std::this_thread::yield();
  wakeup.Notify();
  waiter.join();
  EXPECT_TRUE(woken.load());
}
