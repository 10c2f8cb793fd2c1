// Records, media types and the allocator of the base classes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dshow/CMediaType.h"
#include "dshow/CMemAllocator.h"
#include "dshow/guids.h"

// Changes the source's format block after copying, and frees the copy after copying from it, so
// that any block shared between two types would show up as a wrong width.
TEST(MediaTypes, CopiesOwnTheirFormatBlock) {
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_RGB24);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  ASSERT_NE(vih, nullptr);
  vih->bmiHeader.biWidth = 640;

  AM_MEDIA_TYPE* copy = CreateMediaType(&type);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->pbFormat, type.pbFormat);
  // Had the copy kept the source's pointer, its width would now read 1 instead of 640.
  vih->bmiHeader.biWidth = 1;
  EXPECT_EQ(GetVideoInfoHeader(copy)->bmiHeader.biWidth, 640);
  CMediaType fromCopy(*copy);
  // fromCopy has to survive this, because DeleteMediaType frees the copy together with its format
  // block.
  DeleteMediaType(copy);
  EXPECT_EQ(GetVideoInfoHeader(&fromCopy)->bmiHeader.biWidth, 640);
  EXPECT_TRUE(fromCopy.IsValid());
  fromCopy = type;
  EXPECT_TRUE(fromCopy == type);
}

TEST(MediaTypes, FormatBlockIsReadOnlyWhenItReallyHoldsAVideoInfoHeader) {
  CMediaType type;
  type.SetFormatType(&FORMAT_VideoInfo);
  EXPECT_EQ(GetVideoInfoHeader(&type), nullptr);  // no block
  // One byte too few must already be refused, or reading the last field would run past the block.
  type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);
  EXPECT_EQ(GetVideoInfoHeader(&type), nullptr);  // short block
  type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
  EXPECT_NE(GetVideoInfoHeader(&type), nullptr);
  // The block has the right size here, so only the format type can cause the refusal.
  type.SetFormatType(&MEDIATYPE_Video);
  EXPECT_EQ(GetVideoInfoHeader(&type), nullptr);  // wrong format type
  // A bare nullptr would fit both the const and the non-const overload, so the cast picks one.
  EXPECT_EQ(GetVideoInfoHeader(static_cast<const AM_MEDIA_TYPE*>(nullptr)), nullptr);
}

class Allocator : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    auto* own = new CMemAllocator(L"test", nullptr, &hr);
    // The query takes the reference that TearDown releases; own is not used to release anything.
    own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
  }
  void TearDown() override { allocator->Release(); }
  IMemAllocator* allocator = nullptr;
};

TEST_F(Allocator, PropertiesAreCheckedAndFixedWhileCommitted) {
  // The fields are buffer count, size, alignment and prefix: two buffers of 1000 bytes on 16-byte
  // boundaries, each with 8 bytes in front.
  ALLOCATOR_PROPERTIES request = {2, 1000, 16, 8}, actual{};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(actual.cBuffers, 2);
  EXPECT_EQ(actual.cbBuffer, 1000);
  // An alignment of 3 is not a power of two.
  ALLOCATOR_PROPERTIES odd = {1, 10, 3, 0};
  EXPECT_EQ(allocator->SetProperties(&odd, &actual), E_INVALIDARG);
  ASSERT_EQ(allocator->Commit(), S_OK);
  EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
  EXPECT_EQ(sample->GetSize(), 1000);
  allocator->Decommit();
  // Still usable while out; its memory goes when it comes back.
  data[999] = 1;
  // Decommit does not take back the sample that is still out, so new properties are refused until
  // it is released.
  EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
  sample->Release();
  EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
}

TEST_F(Allocator, GetBufferWaitsForAFreeBufferAndDecommitReleasesWaiters) {
  // With a single buffer, the second GetBuffer has to wait as long as the first sample is held.
  ALLOCATOR_PROPERTIES request = {1, 64, 1, 0}, actual{};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  IMediaSample* held = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);

  // S_FALSE marks a call that has not returned yet, as the results expected below are S_OK and
  // VFW_E_NOT_COMMITTED.
  std::atomic<HRESULT> second{S_FALSE};
  IMediaSample* got = nullptr;
  std::thread waiter([&] { second = allocator->GetBuffer(&got, nullptr, nullptr, 0); });
  Sleep(50);
  EXPECT_EQ(second.load(), S_FALSE);  // still waiting
  // Returning the only buffer must wake the waiter, which then gets that buffer.
  held->Release();
  waiter.join();
  ASSERT_EQ(second.load(), S_OK);

  std::atomic<HRESULT> third{S_FALSE};
  std::thread blocked([&] {
    IMediaSample* none = nullptr;
    third = allocator->GetBuffer(&none, nullptr, nullptr, 0);
  });
  Sleep(50);
  // The buffer is still held through got, so nothing but the decommit can end this wait.
  allocator->Decommit();
  blocked.join();
  EXPECT_EQ(third.load(), VFW_E_NOT_COMMITTED);
  got->Release();
}

TEST(Records, TimesOfASample) {
  HRESULT hr = S_OK;
  auto* own = new CMemAllocator(L"test", nullptr, &hr);
  IMemAllocator* allocator = nullptr;
  own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
  ALLOCATOR_PROPERTIES request = {1, 8, 1, 0}, actual{};
  allocator->SetProperties(&request, &actual);
  allocator->Commit();
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME start = 0, end = 0;
  // A sample whose times were never set reports failure rather than zeros.
  EXPECT_TRUE(FAILED(sample->GetTime(&start, &end)));
  // In 100 ns units this is the second frame at about 30 frames per second, from 33.3 to 66.7 ms.
  start = 333333;
  end = 666666;
  sample->SetTime(&start, &end);
  sample->SetSyncPoint(TRUE);
  REFERENCE_TIME s = 0, e = 0;
  EXPECT_EQ(sample->GetTime(&s, &e), S_OK);
  EXPECT_EQ(s, 333333);
  EXPECT_EQ(e, 666666);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  sample->Release();
  // Handed out again, it starts clean.
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // With one buffer in the allocator this is the same memory again, so times or a sync flag that
  // survived the release would show here.
  EXPECT_TRUE(FAILED(sample->GetTime(&s, &e)));
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
}
