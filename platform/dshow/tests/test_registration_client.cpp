// Registration through a module's exports, and the client side driving a real filter module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "dshow/CMediaType.h"
#include "dshow/CVideoCaptureClient.h"
#include "dshow/FilterRegistry.h"
#include "temp_folder.h"

namespace {

const wchar_t kDevice[] = L"dshow test source";
constexpr CLSID kClsid = {0x5a0c1e2b, 0x7d44, 0x4f0e, {0x9a, 0x61, 0x0d, 0x3c, 0x2b, 0x1a, 0x9e, 0x77}};

struct Stats {
  // The counters have the order of the arguments of TestSourceStats, as Read passes them one by
  // one.
  int fills, creates, starts, destroys, inFill, filters;
};

// Points XDG_CONFIG_HOME at a temporary folder, so registrations made here stay apart from the
// user's own settings and each test starts with an empty registry.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { module = Win32ExecutableDir() + "/dshow_test_source.so"; }

  bool Listed() {
    auto devices = ListVideoInputDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [](const VideoInputDevice& d) { return d.name == kDevice && d.clsid == kClsid; });
  }

  TempFolder dir;
  // This must be declared after dir, whose path its initialiser reads.
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  std::string module;
};

// Registers the module and opens its device before each test, and reaches into the loaded module
// for its counters and its fill delay.
class Client : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    ASSERT_EQ(DShowRegisterModule(module, false), S_OK);
    ASSERT_EQ(client.Open(kDevice), S_OK);
    // A handle of our own, only to reach the module's counters.
    handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    stats = reinterpret_cast<void (*)(int*, int*, int*, int*, int*, int*)>(dlsym(handle, "TestSourceStats"));
    setDelay = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestSourceSetFillDelay"));
    ASSERT_TRUE(stats && setDelay);
  }
  void TearDown() override {
    // The delay is reset while the module is still loaded, since setDelay points into its code.
    // The null checks cover a SetUp that ended early and the test that unloads the module itself.
    if (setDelay) setDelay(0);
    client.Close();
    if (handle) dlclose(handle);
  }
  Stats Read() {
    Stats s{};
    stats(&s.fills, &s.creates, &s.starts, &s.destroys, &s.inFill, &s.filters);
    return s;
  }

  CVideoCaptureClient client;
  void* handle = nullptr;
  void (*stats)(int*, int*, int*, int*, int*, int*) = nullptr;
  void (*setDelay)(int) = nullptr;
};

}  // namespace

TEST_F(Registry, ModuleRegistersAndUnregistersThroughItsExports) {
  // An empty registry must list nothing, otherwise the later checks would prove little.
  EXPECT_FALSE(Listed());
  ASSERT_EQ(DShowRegisterModule(module, false), S_OK);
  EXPECT_TRUE(Listed());
  std::wstring path;
  ASSERT_TRUE(DShowGetInprocServer(kClsid, &path));
  EXPECT_EQ(WideToUtf8(path), module);
  std::string threading;
  // The key is spelled out instead of built with GuidToString, which pins down the stored layout:
  // capital letters, braces and the InprocServer32 subkey.
  ASSERT_TRUE(Win32RegGetString("HKCR/CLSID/{5A0C1E2B-7D44-4F0E-9A61-0D3C2B1A9E77}/InprocServer32", "ThreadingModel",
                                &threading));
  EXPECT_EQ(threading, "Both");
  // The setup record sits in the filters category under the class id.
  auto filters = DShowListCategory(CLSID_LegacyAmFilterCategory);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].clsid, kClsid);
  EXPECT_EQ(WideToUtf8(filters[0].instance), GuidToString(kClsid));

  // Registering again keeps one entry.
  ASSERT_EQ(DShowRegisterModule(module, false), S_OK);
  // Add rewrites an existing instance without listing its name again.
  EXPECT_EQ(ListVideoInputDevices().size(), 1u);

  ASSERT_EQ(DShowRegisterModule(module, true), S_OK);
  EXPECT_FALSE(Listed());
  EXPECT_FALSE(DShowGetInprocServer(kClsid, nullptr));
  EXPECT_TRUE(DShowListCategory(CLSID_LegacyAmFilterCategory).empty());
  // Nothing left in the category: the device entry is reported missing.
  EXPECT_EQ(DShowRegisterModule(module, true), static_cast<HRESULT>(0x80070002u));
}

TEST_F(Registry, ModulesThatCannotRegisterFail) {
  EXPECT_EQ(DShowRegisterModule(dir / "missing.so", false), E_FAIL);
  // A library without the exports.
  EXPECT_EQ(DShowRegisterModule(Win32ExecutableDir() + "/libwin32.so", false), E_FAIL);
  CVideoCaptureClient client;
  // Nothing is registered in this test, so the search by name fails before any module is loaded.
  EXPECT_EQ(client.Open(kDevice), VFW_E_NOT_FOUND);
}

TEST_F(Registry, ClassObjectsRefuseWhatTheyCannotMake) {
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(handle, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnload);
  void* none = nullptr;
  // The class id is a real one, but this module does not make it.
  EXPECT_EQ(getClassObject(CLSID_FilterMapper2, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);  // the factory is alive
  IBaseFilter* filter = nullptr;
  // The filter does not support being aggregated, so any outer object is refused; the factory only
  // serves as a pointer that is not null.
  EXPECT_EQ(
      factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
      CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  // From here on only the filter can keep the module in use, which the next check relies on.
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // the filter is alive

  // One identity for the filter, whichever interface asks.
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter->EnumPins(&pins), S_OK);
  IPin* pin = nullptr;
  ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
  pins->Release();
  PIN_INFO info{};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  EXPECT_STREQ(info.achName, L"Out");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  info.pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  // COM requires that asking for IUnknown gives the same pointer for the same object, so comparing
  // these two tells whether both interfaces belong to one filter.
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  // QueryPinInfo hands out the filter with a reference that the caller must release; keeping it
  // would make the last canUnload check fail.
  info.pFilter->Release();
  IPin* found = nullptr;
  EXPECT_EQ(filter->FindPin(L"Out", &found), S_OK);
  EXPECT_EQ(found, pin);
  found->Release();
  EXPECT_EQ(filter->FindPin(L"In", &found), VFW_E_NOT_FOUND);
  pin->Release();
  filter->Release();
  // All references are back, so the module may be unloaded.
  EXPECT_EQ(canUnload(), S_OK);
  dlclose(handle);
}

TEST_F(Client, NegotiatesRunsStopsAndRestartsFromTimeZero) {
  ASSERT_EQ(client.Connect(), S_OK);
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(client.ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(GetVideoInfoHeader(&type)->bmiHeader.biWidth, 64);  // the pin's first preference
  FreeMediaType(type);
  EXPECT_EQ(client.Connect(), VFW_E_ALREADY_CONNECTED);

  // Slow enough that the sink's queue keeps the first samples of a run.
  setDelay(50);
  // The second round shows that a stopped stream starts over with a new thread and with times from
  // zero.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(client.Run(), S_OK);
    for (int n = 0; n < 4; ++n) {
      VideoCaptureSample sample;
      ASSERT_TRUE(client.TakeSample(&sample, 2000));
      // 64 by 48 pixels with 3 bytes each make 9216 bytes.
      ASSERT_EQ(sample.data.size(), 64u * 48u * 3u);
      // The queue may have dropped the oldest; the sample's own time says which it is.
      ASSERT_TRUE(sample.timeValid);
      // 100000 units of 100 ns are 10 ms per frame.
      EXPECT_EQ(sample.end - sample.start, 100000);
      // The first byte carries the frame number, so a sample that starts at 300000 must hold 3.
      // This ties the data to its time even when earlier samples were dropped.
      EXPECT_EQ(sample.data[0], static_cast<uint8_t>(sample.start / 100000));
      EXPECT_TRUE(sample.syncPoint);
      if (n == 0 && round == 1) {
        EXPECT_EQ(sample.start, 0);  // the stop reset the stream
      }
    }
    ASSERT_EQ(client.Stop(), S_OK);
    const Stats stopped = Read();
    EXPECT_EQ(stopped.inFill, 0);
    // Each round makes exactly one thread, starts its loop once and destroys it once, so the
    // counters grow by one per round.
    EXPECT_EQ(stopped.creates, round + 1);
    EXPECT_EQ(stopped.starts, round + 1);
    EXPECT_EQ(stopped.destroys, round + 1);
    Sleep(30);
    EXPECT_EQ(Read().fills, stopped.fills);  // nothing runs after Stop returned
    // Samples left in the queue would be taken first in the next round and break its check for
    // start time 0.
    client.ClearSamples();
  }
}

TEST_F(Client, TakesAnExactTypeOrRefusesIt) {
  CMediaType wanted;
  wanted.SetType(&MEDIATYPE_Video);
  wanted.SetSubtype(&MEDIASUBTYPE_RGB24);
  wanted.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(wanted.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = 100;
  vih->bmiHeader.biHeight = 100;
  vih->bmiHeader.biBitCount = 24;
  // 100 * 100 * 3 bytes: the type is consistent in itself and is refused only because the pin does
  // not offer it.
  vih->bmiHeader.biSizeImage = 30000;
  EXPECT_TRUE(FAILED(client.Connect(&wanted)));
  AM_MEDIA_TYPE type{};
  // The refused attempt must not leave the pin half connected.
  EXPECT_EQ(client.ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
  FreeMediaType(type);

  // The same type object now describes 32 by 24 pixels, which the pin does accept.
  vih->bmiHeader.biWidth = 32;
  vih->bmiHeader.biHeight = 24;
  vih->bmiHeader.biSizeImage = 32 * 24 * 3;
  ASSERT_EQ(client.Connect(&wanted), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  VideoCaptureSample sample;
  ASSERT_TRUE(client.TakeSample(&sample, 2000));
  EXPECT_EQ(sample.data.size(), 32u * 24u * 3u);
}

TEST_F(Client, StopWaitsForAFillInProgress) {
  ASSERT_EQ(client.Connect(), S_OK);
  // A fill of 150 ms leaves enough time to call Stop while one is running.
  setDelay(150);
  ASSERT_EQ(client.Run(), S_OK);
  const ULONGLONG start = GetTickCount64();
  while (Read().inFill == 0 && GetTickCount64() - start < 60000) Sleep(1);
  // Without a fill in progress at this point, the test would pass without showing anything.
  ASSERT_EQ(Read().inFill, 1);
  ASSERT_EQ(client.Stop(), S_OK);
  const Stats stopped = Read();
  // Stop joins the worker, and the worker looks for requests only between buffers, so the fill has
  // ended by the time Stop returns.
  EXPECT_EQ(stopped.inFill, 0);
  EXPECT_EQ(stopped.destroys, 1);
}

TEST_F(Client, CloseReleasesTheDeviceAndUnloadsItsModule) {
  ASSERT_EQ(client.Connect(), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  // A null sample only waits for one to arrive, which proves that the stream is running.
  ASSERT_TRUE(client.TakeSample(nullptr, 2000));
  // Our own handle would keep the module loaded whatever Close does. setDelay is cleared as well,
  // because TearDown would otherwise call into unloaded code.
  dlclose(handle);
  handle = nullptr;
  setDelay = nullptr;
  client.Close();  // running: Close stops it first
  // RTLD_NOLOAD finds only libraries that are already loaded, so null means the module is really
  // gone.
  EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // After Close there is no sink any more, and TakeSample returns false instead of waiting.
  EXPECT_FALSE(client.TakeSample(nullptr, 0));
}
