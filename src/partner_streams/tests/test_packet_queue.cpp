#include <gtest/gtest.h>

#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

#include "core/audio/CPacketQueue.h"

namespace {

// A packet whose data holds its sequence number, so order and ownership can be checked.
AVPacket* MakePacket(int sequence) {
  AVPacket* packet = av_packet_alloc();
  av_new_packet(packet, sizeof(int));
  std::memcpy(packet->data, &sequence, sizeof(int));
  packet->pts = sequence;
  return packet;
}

// Pushes a packet's reference into the queue and forgets the caller's copy of it.
bool Push(CPacketQueue& queue, int sequence) {
  AVPacket* packet = MakePacket(sequence);
  if (queue.PushBack(packet)) {
    av_free(packet);
    return true;
  }
  av_packet_free(&packet);
  return false;
}

int PopSequence(CPacketQueue& queue) {
  AVPacket* front = nullptr;
  queue.Front(&front);
  if (!front) return -1;
  int sequence = -1;
  std::memcpy(&sequence, front->data, sizeof(int));
  av_packet_unref(front);
  queue.PopFront();
  return sequence;
}

}  // namespace

TEST(PacketQueue, CapacityIsClampedTo4Through1024) {
  struct Case {
    int requested, expected;
  } cases[] = {{0, 4}, {2, 4}, {-7, 4}, {4, 4}, {100, 100}, {5000, 1024}};
  for (const Case& c : cases) {
    CPacketQueue queue(c.requested);
    EXPECT_EQ(queue.Capacity(), c.expected) << c.requested;
    int pushed = 0;
    while (Push(queue, pushed)) ++pushed;
    EXPECT_EQ(pushed, c.expected) << c.requested;
    EXPECT_TRUE(queue.IsFull());
    while (PopSequence(queue) >= 0) {
    }
    EXPECT_TRUE(queue.IsEmpty());
  }
}

TEST(PacketQueue, FullRingRefusesAndWrapsInPushOrder) {
  CPacketQueue queue(4);
  AVPacket* first = nullptr;
  EXPECT_TRUE(queue.IsEmpty());
  queue.Front(&first);
  EXPECT_EQ(first, nullptr);

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Push(queue, i));
  EXPECT_FALSE(Push(queue, 99));  // the fifth push before any pop
  queue.Front(&first);
  AVPacket* slot0 = first;

  // Wrap around several times with the ring partly filled.
  int next = 4, expected = 0;
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(PopSequence(queue), expected++);
    EXPECT_EQ(PopSequence(queue), expected++);
    ASSERT_TRUE(Push(queue, next++));
    ASSERT_TRUE(Push(queue, next++));
  }
  while (!queue.IsEmpty()) EXPECT_EQ(PopSequence(queue), expected++);
  EXPECT_EQ(expected, next);

  // Popping the last packet resets the read index: the next packet lands in slot 0.
  ASSERT_TRUE(Push(queue, 7));
  AVPacket* front = nullptr;
  queue.Front(&front);
  EXPECT_EQ(front, slot0);
  EXPECT_EQ(PopSequence(queue), 7);
}

TEST(PacketQueue, ClearForgetsWithoutReleasingData) {
  CPacketQueue queue(4);
  ASSERT_TRUE(Push(queue, 5));
  AVPacket* front = nullptr;
  queue.Front(&front);
  ASSERT_NE(front, nullptr);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  // The data still belongs to whoever emptied the ring; it is intact and released here.
  ASSERT_NE(front->buf, nullptr);
  EXPECT_EQ(av_buffer_get_ref_count(front->buf), 1);
  int sequence = -1;
  std::memcpy(&sequence, front->data, sizeof(int));
  EXPECT_EQ(sequence, 5);
  av_packet_unref(front);
}

TEST(PacketQueue, OneProducerOneConsumerKeepOrder) {
  CPacketQueue queue(4);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount;) {
      if (Push(queue, i))
        ++i;
      else
        std::this_thread::yield();
    }
  });
  int expected = 0;
  while (expected < kCount) {
    const int got = PopSequence(queue);
    if (got < 0) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(got, expected);
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(queue.IsEmpty());
}
