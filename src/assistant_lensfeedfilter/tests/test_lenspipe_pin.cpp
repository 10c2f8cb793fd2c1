// The device's filter and pin driven directly: negotiation rules, formats, properties, bad input,
// sample fill and the producer start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "CLensfeedFilter.h"
#include "CLensfeedFilterPin.h"
#include "LensfeedDevice.h"
#include "LensfeedModulePath.h"
#include "ShmFrameHeader.h"
#include "device_test_support.h"
#include "dshow/CMemAllocator.h"
#include "gdiplus/PictureConvert.h"

namespace {

// An allocator that grants one byte less than asked, as a host with its own limits might.
class StingyAllocator final : public IMemAllocator {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The allocator lives on a test's stack, so the counts are constants and no Release deletes it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    // The request is kept before it is answered, so a test can check the count, size, alignment
    // and prefix the pin asked for.
    asked = *request;
    *actual = *request;
    // Success is still returned, so the caller learns of the shortfall only by comparing sizes: a
    // request for 2073600 bytes comes back as 2073599.
    actual->cbBuffer -= 1;
    return S_OK;
  }
  HRESULT GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Decommit() override { return S_OK; }
  HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
  HRESULT ReleaseBuffer(IMediaSample*) override { return S_OK; }
  ALLOCATOR_PROPERTIES asked{};
};

// Gives each test a fresh filter and its pin, called directly with no graph or connection between
// them. The temporary folder stands in for the module's folder, and the debug capture lets tests
// tell apart refusals that share one error code.
class Pin : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyInto(BinDir() + "/Skin/img/AssistDefaultFilter.png", dir / "Skin/img/AssistDefaultFilter.png");
    LensfeedSetModulePath(Utf8ToWide(dir / "Lenspipe.so"));
    HRESULT hr = S_OK;
    CUnknown* object = CLensfeedFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    filter = static_cast<CLensfeedFilter*>(object);
    // This is the fixture's own reference, dropped in TearDown. The pin is only borrowed from the
    // filter and is not released separately.
    filter->NonDelegatingAddRef();
    pin = filter->Pin();
  }
  void TearDown() override {
    // The filter is still null when an assertion in SetUp ended it early, and TearDown runs even
    // then.
    if (filter) filter->NonDelegatingRelease();
    // The module path outlives the fixture, so it is cleared to keep the next test from inheriting
    // a folder that is gone.
    LensfeedSetModulePath(L"");
  }

  // A committed allocator's sample of `bytes`, filled with `fill`.
  IMediaSample* Sample(LONG bytes, uint8_t fill) {
    // The allocator is made on the first call and then reused, so a later call with another size
    // still gets buffers of the first size. A test that needs a new size must decommit, release
    // and null the allocator first.
    if (!allocator) {
      HRESULT hr = S_OK;
      auto* own = new CMemAllocator(L"test", nullptr, &hr);
      // The query takes the reference that the fixture holds until its destructor, or until a test
      // drops it.
      own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
      // In order: one buffer, its size, an alignment of 1 and no prefix.
      ALLOCATOR_PROPERTIES request = {1, bytes, 1, 0}, actual{};
      allocator->SetProperties(&request, &actual);
      allocator->Commit();
    }
    IMediaSample* sample = nullptr;
    // With a single buffer and no flags this waits until the previous sample is released, so each
    // test must release its sample before asking for the next.
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, fill, static_cast<size_t>(sample->GetSize()));
    return sample;
  }
  // Looks at the whole buffer rather than the sample's data length, so a write anywhere in it
  // shows.
  static bool AllBytes(IMediaSample* sample, uint8_t value) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (LONG i = 0; i < sample->GetSize(); ++i) {
      if (data[i] != value) return false;
    }
    return true;
  }

  // Declared first because the next member builds its path from it in its initialiser, and members
  // are initialised in the order of declaration.
  TempFolder dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  DebugCapture debug;
  CLensfeedFilter* filter = nullptr;
  CLensfeedFilterPin* pin = nullptr;
  IMemAllocator* allocator = nullptr;

 public:
  // Runs after TearDown, so the filter has already been released when the allocator goes.
  ~Pin() override {
    if (allocator) {
      allocator->Decommit();
      allocator->Release();
    }
  }
};

}  // namespace

// Each case changes one thing in an otherwise usual type, so the refusal can be pinned to that
// change. All give the same error code; the log line tells which check refused.
TEST_F(Pin, CheckMediaTypeRefusesWhatIsNotOneOfTheFormats) {
  struct Case {
    const char* what;
    TypeFields fields;
    const char* line;  // the ERROR line, or null for none
  };
  const GUID other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const Case cases[] = {
      {"audio", {.major = other}, "(*(pMediaType->Type()) != MEDIATYPE_Video)"},
      {"variable-size samples", {.fixed = false}, "!(pMediaType->IsFixedSize())"},
      {"no subtype", {.subtype = GUID_NULL}, "GUID* SubType == NULL"},
      {"RGB32 subtype", {.subtype = MEDIASUBTYPE_RGB32}, nullptr},
      {"no format block", {.block = 0}, "VIDEOINFO == NULL"},
      {"short format block", {.block = sizeof(VIDEOINFOHEADER) - 1}, "VIDEOINFO == NULL"},
      {"other format type", {.format = other}, "VIDEOINFO == NULL"},
      {"top-down rows", {.height = -480}, "pvi->bmiHeader.biHeight < 0"},
      {"32 bits", {.bits = 32}, "only RGB24 is supported"},
      {"16:9 landscape", {.width = 640, .height = 360}, nullptr},
      {"zero size", {.width = 0, .height = 0}, nullptr},
  };
  for (const Case& c : cases) {
    // Without this, a line logged by an earlier case could satisfy the search; three cases expect
    // the same "VIDEOINFO == NULL" text.
    debug.Clear();
    CMediaType type = MakeType(c.fields);
    EXPECT_EQ(pin->CheckMediaType(&type), E_INVALIDARG) << c.what;
    if (c.line) {
      EXPECT_TRUE(debug.Contains(c.line)) << c.what;
    }
  }
  EXPECT_EQ(pin->CheckMediaType(nullptr), E_POINTER);
  // The first and last portrait sizes and the first and last landscape sizes of the table.
  for (const auto& size : {std::pair{360, 640}, {1080, 1920}, {640, 480}, {1920, 1440}}) {
    CMediaType type = MakeType({.width = size.first, .height = size.second});
    EXPECT_EQ(pin->CheckMediaType(&type), S_OK) << size.first << "x" << size.second;
  }
}

// The sixteen entries are eight sizes at two rates: the index halved picks the size, and an odd
// index means the faster rate. Index 5, for example, is 720 x 1280 at 333333 units of 100 ns,
// about 30 frames a second.
TEST_F(Pin, MediaTypesByIndex) {
  CMediaType type;
  EXPECT_EQ(pin->GetMediaType(-1, &type), E_INVALIDARG);
  EXPECT_EQ(pin->GetMediaType(16, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);
  const std::pair<int, int> sizes[] = {{360, 640}, {540, 960}, {720, 1280}, {1080, 1920},
                                       {640, 480}, {960, 720}, {1280, 960}, {1920, 1440}};
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(pin->GetMediaType(i, &type), S_OK);
    const VIDEOINFOHEADER* vih = GetVideoInfoHeader(&type);
    ASSERT_NE(vih, nullptr);
    // The format block is exactly one VIDEOINFOHEADER, 88 bytes, with no palette or masks after
    // it.
    EXPECT_EQ(type.cbFormat, 88u);
    EXPECT_EQ(vih->bmiHeader.biWidth, sizes[i / 2].first);
    EXPECT_EQ(vih->bmiHeader.biHeight, sizes[i / 2].second);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    // Rows need no padding because every width in the table is a multiple of 4: 540 * 3 = 1620 is
    // already a whole number of 32-bit words.
    EXPECT_EQ(vih->bmiHeader.biSizeImage, static_cast<DWORD>(sizes[i / 2].second * sizes[i / 2].first * 3));
    EXPECT_EQ(vih->AvgTimePerFrame, i % 2 ? 333333 : 666666);
    EXPECT_EQ(type.lSampleSize, vih->bmiHeader.biSizeImage);
  }
}

TEST_F(Pin, StreamCapsDescribeTheTable) {
  int count = 0, size = 0;
  EXPECT_EQ(pin->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 16);
  // The size of VIDEO_STREAM_CONFIG_CAPS, which callers use to allocate the caps buffer.
  EXPECT_EQ(size, 128);
  EXPECT_EQ(pin->GetNumberOfCapabilities(nullptr, nullptr), S_OK);

  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  // 16 is the first index past the table. The log is cleared each round so the number found
  // belongs to this call.
  for (int bad : {-1, 16, 1000}) {
    debug.Clear();
    EXPECT_EQ(pin->GetStreamCaps(bad, &type, reinterpret_cast<BYTE*>(&caps)), E_FAIL);
    EXPECT_TRUE(debug.Contains("MediaTypeNum iIndex = " + std::to_string(bad)));
  }
  EXPECT_EQ(pin->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)), E_POINTER);
  EXPECT_EQ(pin->GetStreamCaps(0, &type, nullptr), E_POINTER);

  // The last entry: 15 / 2 = 7 selects 1920 x 1440, and the odd index the shorter interval.
  ASSERT_EQ(pin->GetStreamCaps(15, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
  EXPECT_EQ(GetVideoInfoHeader(type)->bmiHeader.biWidth, 1920);
  // The returned type leaves the interval at zero, unlike GetMediaType; the rate is told by the
  // caps alone.
  EXPECT_EQ(GetVideoInfoHeader(type)->AvgTimePerFrame, 0);
  // The type was allocated for the caller, who must free both it and its format block.
  DeleteMediaType(type);
  EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
  EXPECT_EQ(caps.MaxOutputSize.cx, 1920);
  EXPECT_EQ(caps.MinCroppingSize.cy, 1440);
  EXPECT_EQ(caps.OutputGranularityX, 4);
  EXPECT_EQ(caps.CropAlignY, 4);
  EXPECT_EQ(caps.MinFrameInterval, 333333);
  EXPECT_EQ(caps.MaxFrameInterval, 333333);
}

TEST_F(Pin, SetFormatNarrowsNegotiationToItsSizeAndRate) {
  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(pin->GetFormat(&current), S_OK);  // nothing chosen yet: 640 x 480
  EXPECT_EQ(GetVideoInfoHeader(current)->bmiHeader.biWidth, 640);
  EXPECT_EQ(GetVideoInfoHeader(current)->AvgTimePerFrame, 0);
  DeleteMediaType(current);

  // 640 x 360 is not in the table, so it is refused both before and after a format has been
  // chosen.
  CMediaType wrong = MakeType({.width = 640, .height = 360});
  EXPECT_EQ(pin->SetFormat(&wrong), E_INVALIDARG);
  EXPECT_TRUE(debug.Contains("CheckMediaType == false"));
  CMediaType chosen = MakeType({.width = 1280, .height = 960, .frame = 333333});
  GetVideoInfoHeader(&chosen)->bmiHeader.biSizeImage = 7;  // recomputed by SetFormat
  ASSERT_EQ(pin->SetFormat(&chosen), S_OK);
  EXPECT_EQ(GetVideoInfoHeader(&chosen)->bmiHeader.biSizeImage, 1280u * 960u * 3u);
  EXPECT_EQ(pin->SetFormat(&wrong), E_INVALIDARG);  // still refused after a format was set

  CMediaType first;
  // Index 0 now yields the chosen size instead of the table's first, 360 x 640.
  ASSERT_EQ(pin->GetMediaType(0, &first), S_OK);
  EXPECT_EQ(GetVideoInfoHeader(&first)->bmiHeader.biWidth, 1280);
  EXPECT_EQ(pin->FrameInterval(), 333333);
  // This size is in the table and would have passed before SetFormat; now only the chosen size
  // does.
  CMediaType other = MakeType({.width = 640, .height = 480});
  EXPECT_EQ(pin->CheckMediaType(&other), E_INVALIDARG);
  CMediaType same = MakeType({.width = 1280, .height = 960});
  EXPECT_EQ(pin->CheckMediaType(&same), S_OK);

  // The caps stay the table's.
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  ASSERT_EQ(pin->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
  EXPECT_EQ(GetVideoInfoHeader(type)->bmiHeader.biWidth, 360);
  // The slower rate of entry 0, although the chosen format runs at 333333.
  EXPECT_EQ(caps.MinFrameInterval, 666666);
  DeleteMediaType(type);
}

TEST_F(Pin, PinCategoryProperty) {
  const GUID other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  GUID data{};
  DWORD returned = 0;
  // The property set is judged before the property id, and each has its own error code.
  EXPECT_EQ(pin->Get(other, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 16, &returned), E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, 1, nullptr, 0, &data, 16, &returned), E_PROP_ID_UNSUPPORTED);
  // With neither a buffer nor a place for the size there is nothing to answer. The next call gives
  // only the latter, which is how a caller asks for the size needed.
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 16, nullptr), E_POINTER);
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
  EXPECT_EQ(returned, 16u);
  // One byte less than a GUID is refused rather than filled in part.
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 15, &returned), E_UNEXPECTED);
  EXPECT_TRUE(debug.Contains("The buffer is too small"));
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 16, nullptr), S_OK);
  EXPECT_EQ(data, PIN_CATEGORY_CAPTURE);
  DWORD support = 0;
  EXPECT_EQ(pin->QuerySupported(other, AMPROPERTY_PIN_CATEGORY, &support), E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(pin->QuerySupported(AMPROPSETID_Pin, 7, &support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(pin->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
  EXPECT_EQ(pin->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 16), E_NOTIMPL);

  // The filter answers for the pin's two interfaces.
  IKsPropertySet* props = nullptr;
  // The caller may ask the filter for interfaces that the pin implements, and gets the pin's own
  // object. Each successful query adds a reference, hence the Release calls.
  ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)), S_OK);
  EXPECT_EQ(props, static_cast<IKsPropertySet*>(pin));
  props->Release();
  // This local hides the fixture's member of the same name for the rest of the test.
  IAMStreamConfig* config = nullptr;
  ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)), S_OK);
  config->Release();
  EXPECT_EQ(pin->Notify(nullptr, Quality{}), E_NOTIMPL);
}

TEST_F(Pin, BufferSizeFollowsTheConnectionAndRefusesASmallGrant) {
  StingyAllocator stingy;
  // Four buffers of size 0, alignment 16, prefix 8: the pin must overwrite the first two values
  // and leave the others alone.
  ALLOCATOR_PROPERTIES request = {4, 0, 16, 8};
  EXPECT_EQ(pin->DecideBufferSize(nullptr, &request), E_POINTER);
  EXPECT_EQ(pin->DecideBufferSize(&stingy, nullptr), E_POINTER);
  CMediaType type = MakeType({.width = 960, .height = 720});
  // The buffer size is worked out from the connection's type, so the type has to be set before
  // DecideBufferSize.
  ASSERT_EQ(pin->SetMediaType(&type), S_OK);
  EXPECT_EQ(pin->DecideBufferSize(&stingy, &request), E_FAIL);
  EXPECT_EQ(stingy.asked.cBuffers, 1);
  EXPECT_EQ(stingy.asked.cbBuffer, 960 * 720 * 3);
  EXPECT_EQ(stingy.asked.cbAlign, 16);  // alignment and prefix as they came
  EXPECT_EQ(stingy.asked.cbPrefix, 8);
  EXPECT_TRUE(debug.Contains("Actual.cbBuffer(2073599) < pProperties->cbBuffer(2073600)"));

  // SetMediaType makes its own checks, and here a missing block has a different code from the one
  // CheckMediaType gives.
  CMediaType noBlock = MakeType({.block = 0});
  EXPECT_EQ(pin->SetMediaType(&noBlock), E_UNEXPECTED);
  CMediaType deep = MakeType({.bits = 32});
  EXPECT_EQ(pin->SetMediaType(&deep), E_INVALIDARG);
}

TEST_F(Pin, SamplesShowThePlaceholderAndNeverOverrunASmallBuffer) {
  CMediaType type = MakeType({.width = 540, .height = 960});
  ASSERT_EQ(pin->SetMediaType(&type), S_OK);
  IMediaSample* sample = Sample(540 * 960 * 3, 0xAB);
  ASSERT_EQ(pin->FillBuffer(sample), S_OK);
  std::vector<uint8_t> expected;
  int w = 0, h = 0;
  // The same conversion yields the expected bytes, in the bottom-up BGR layout of the samples, and
  // the picture is as wide as the frame, so the two can be compared byte for byte.
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(pin->PlaceholderPath().c_str(), &expected, &w, &h));
  ASSERT_EQ(w, 540);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
  REFERENCE_TIME start = 0, end = 0;
  ASSERT_EQ(sample->GetTime(&start, &end), S_OK);
  EXPECT_EQ(start, 0);
  // The first sample covers one frame interval from zero, 15 frames a second.
  EXPECT_EQ(end, 666666);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  sample->Release();

  // A type whose biSizeImage understates the frame: the small buffer is left as it is.
  CMediaType lying = MakeType({.width = 540, .height = 960});
  // The frame needs 540 * 960 * 3 = 1555200 bytes, but the header claims 16. SetMediaType accepts
  // it, so FillBuffer has to check the real buffer itself.
  GetVideoInfoHeader(&lying)->bmiHeader.biSizeImage = 16;
  ASSERT_EQ(pin->SetMediaType(&lying), S_OK);
  // The old allocator still has the large buffer and Sample would hand that out again, so it is
  // dropped first.
  allocator->Decommit();
  allocator->Release();
  allocator = nullptr;
  sample = Sample(16, 0xCD);
  ASSERT_EQ(pin->FillBuffer(sample), S_OK);
  EXPECT_TRUE(AllBytes(sample, 0xCD));
  // The stream time goes on from the end of the first sample, even though no picture was written
  // and the type was set again.
  ASSERT_EQ(sample->GetTime(&start, &end), S_OK);
  EXPECT_EQ(start, 666666);  // the sample still goes out, stamped
  sample->Release();
  EXPECT_EQ(pin->FillBuffer(nullptr), E_POINTER);
}

TEST_F(Pin, ImpossibleHeadersFromAnotherProcessAreNotRead) {
  CMediaType type = MakeType({.width = 640, .height = 480});
  ASSERT_EQ(pin->SetMediaType(&type), S_OK);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, LensfeedDevice::kChannelName);
  ASSERT_NE(mapping, nullptr);
  auto* header = static_cast<ShmFrameHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(header, nullptr);
  // The first size overflows 32-bit arithmetic, as 100000 * 100000 * 3 is 30000000000. The last
  // has believable sides but needs 50331648 bytes.
  const std::pair<int32_t, int32_t> sizes[] = {{100000, 100000}, {0, 0}, {-640, 480}, {4096, 4096}};
  for (const auto& size : sizes) {
    // A live writer (this process) claiming a picture the mapping cannot hold.
    header->width = size.first;
    header->height = size.second;
    // The flag, the live process id and the fresh tick make the header pass as current, so only
    // the size is left as a reason to refuse it. They are written anew each round.
    header->contentFlag = 1;
    header->producerPid = static_cast<uint64_t>(getpid());
    header->tick = GetTickCount64();
    // Sample refills the reused buffer with the pattern, so each round would show a write of any
    // picture, the placeholder included.
    IMediaSample* sample = Sample(640 * 480 * 3, 0x5A);
    ASSERT_EQ(pin->FillBuffer(sample), S_OK);
    EXPECT_TRUE(AllBytes(sample, 0x5A)) << size.first << " x " << size.second;
    sample->Release();
  }
  UnmapViewOfFile(header);
  CloseHandle(mapping);
}

TEST_F(Pin, ProducerStartNeedsAModulePathAndFindsItInTheRegistry) {
  OtherRunsProducers others(dir / "others");
  ASSERT_TRUE(others.running());
  const std::string stub = BinDir() + "/lensfeed_stub_producer";
  CopyInto(stub, dir / "app/CastHelper");
  // No module path and nothing registered: nothing is started.
  LensfeedSetModulePath(L"");
  // Both lookups fail in turn: first the module path, then the registry entry that serves as the
  // fallback.
  pin->StartMainProcess();
  EXPECT_TRUE(debug.Contains("error GetModuleFileName"));
  EXPECT_TRUE(debug.Contains("error GetLensfeedPathByCLSID"));

  // A registered module path, longer than a path may be: it is cut at 259 characters.
  const std::string key = "HKCR/CLSID/{DD98AC3D-9BE1-476E-9D09-4BEBFFB511B7}/InprocServer32";
  ASSERT_TRUE(Win32RegSetString(key, "", std::string(300, 'x')));
  std::wstring found;
  ASSERT_TRUE(CLensfeedFilterPin::GetLensfeedPathByCLSID(CLSID_Lenspipe, &found));
  EXPECT_EQ(found.size(), 259u);
  // An empty value counts as no path at all.
  ASSERT_TRUE(Win32RegSetString(key, "", ""));
  EXPECT_FALSE(CLensfeedFilterPin::GetLensfeedPathByCLSID(CLSID_Lenspipe, &found));

  // A process whose name differs only in letter case is not the producer.
  CopyInto(stub, dir / "app/casthelper");
  DWORD lowerPid = 0;
  // If names were compared without regard to case, this process would pass for a running
  // CastHelper and the start below would launch nothing.
  HANDLE lower = Win32SpawnProcess(dir / "app/casthelper", {"casthelper", "unused", "0", "0"}, -1, -1, &lowerPid);
  ASSERT_NE(lower, nullptr);

  // The module path is still empty, so only this registry value can lead to the app folder where
  // the stub lies as CastHelper.
  ASSERT_TRUE(Win32RegSetString(key, "", dir / "app/Lenspipe.so"));
  debug.Clear();
  pin->StartMainProcess();
  // The path found in the registry is also stored as the module path.
  EXPECT_EQ(WideToUtf8(LensfeedGetModulePath()), dir / "app/Lenspipe.so");
  EXPECT_TRUE(debug.Contains("exec \"" + (dir / "app/CastHelper") + "\""));
  const ULONGLONG start = GetTickCount64();
  while (StartedPids(dir / "app/CastHelper.started").empty() && GetTickCount64() - start < 60000) Sleep(10);
  const std::vector<int> pids = StartedPids(dir / "app/CastHelper.started");
  ASSERT_EQ(pids.size(), 1u);

  // While it runs, a second start finds it alive and starts nothing.
  debug.Clear();
  pin->StartMainProcess();
  EXPECT_TRUE(debug.Contains("CastHelper is alive"));
  // Gives a wrongly started second process time to record its id before the count is checked.
  Sleep(100);
  EXPECT_EQ(StartedPids(dir / "app/CastHelper.started").size(), 1u);

  // The pin started this process, so the test has only its id; the lower-case one was spawned here
  // and has a handle to wait on and close.
  kill(pids[0], SIGKILL);
  Win32KillChild(lower);
  WaitForSingleObject(lower, 5000);
  CloseHandle(lower);
}
