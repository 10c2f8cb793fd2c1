// The enumerator over SDL's audio devices: creation answers, device names as SDL lists them, and
// notifications for SDL's device events and for raised changes, on the layer's own thread, with
// the unregister guarantee.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coreaudio/mmdevice.h"

namespace {

// Records every call; a call may be held up to show what unregistering waits for.
class RecordingClient final : public IMMNotificationClient {
 public:
  // One delivered notification. The thread id is taken inside the callback, so a test can check
  // which thread made the call.
  struct Call {
    std::string what;
    std::wstring id;
    DWORD state;
    std::thread::id thread;
  };

  // Answers no interface at all, IUnknown included, and clears the out pointer as COM requires on
  // failure.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Counts are constant because the clients are locals of the tests and must not delete
  // themselves. A test therefore has to end delivery, by unregistering or by the enumerator's last
  // release, before its client goes out of scope.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // The one callback that can be held up. running_ is raised before the sleep and lowered after
  // Record, so a test that saw it true and then sees it false knows the call has also been
  // recorded.
  HRESULT OnDeviceStateChanged(const wchar_t* id, DWORD state) override {
    running_ = true;
    // Sleeps without holding lock_, so the test thread can still read the calls meanwhile.
    if (holdMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_.load()));
    Record("state", id, state);
    running_ = false;
    return S_OK;
  }
  HRESULT OnDeviceAdded(const wchar_t* id) override { return Record("added", id, 0); }
  HRESULT OnDeviceRemoved(const wchar_t* id) override { return Record("removed", id, 0); }
  // Flow and role are dropped, so a test can check only the id of a default change.
  HRESULT OnDefaultDeviceChanged(EDataFlow, ERole, const wchar_t* id) override { return Record("default", id, 0); }
  HRESULT OnPropertyValueChanged(const wchar_t* id, const PROPERTYKEY) override { return Record("property", id, 0); }

  // Returns a copy once at least `count` calls are in, or whatever there is after 5 seconds. A
  // short result means a time-out, so callers check the size before indexing.
  std::vector<Call> WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
    return calls_;
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // Atomic because the test thread writes it while the delivering thread reads it; set it before
  // raising the change that is to be held.
  std::atomic<int> holdMs_{0};
  std::atomic<bool> running_{false};

 private:
  // A null id is stored as an empty string. The lock is dropped before the notify, so a woken
  // waiter can take it at once.
  HRESULT Record(const char* what, const wchar_t* id, DWORD state) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back({what, id ? id : L"", state, std::this_thread::get_id()});
    }
    changed_.notify_all();
    return S_OK;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// Widens byte by byte without decoding, which is exact for ASCII names. The unsigned cast keeps a
// byte such as 0xE9 at 0x00E9 instead of sign-extending it.
std::wstring Wide(const char* s) {
  std::wstring out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

class EnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its driver when audio starts, so this has to come before the enumerator is
    // created.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    void* made = nullptr;
    ASSERT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &made), S_OK);
    enumerator_ = static_cast<IMMDeviceEnumerator*>(made);
  }
  void TearDown() override {
    // Still null when the creation in SetUp failed; GoogleTest runs TearDown even then.
    if (enumerator_) {
      // Creation gave one reference, so a test that leaks another one fails here.
      EXPECT_EQ(enumerator_->Release(), 0u);
    }
  }
  IMMDeviceEnumerator* enumerator_ = nullptr;
};

TEST(EnumeratorCreation, AnswersAsTheSystemEnumeratorDoes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Starts non-null so that the null check after the refused interface proves the call wrote to
  // it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, nullptr), E_POINTER);
  EXPECT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMNotificationClient, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  RecordingClient outer;
  EXPECT_EQ(CreateMMDeviceEnumerator(&outer, CLSCTX_ALL, IID_IMMDeviceEnumerator, &out), CLASS_E_NOAGGREGATION);
  // The switch stays on until it is turned off below; the creations that follow expect S_OK.
  CoreAudioFailCreation(true);
  EXPECT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  CoreAudioFailCreation(false);

  ASSERT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IUnknown, &out), S_OK);
  auto* unknown = static_cast<IUnknown*>(out);
  void* again = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IMMDeviceEnumerator, &again), S_OK);
  EXPECT_EQ(again, out);
  EXPECT_EQ(unknown->QueryInterface(IID_IMMNotificationClient, &again), E_NOINTERFACE);
  EXPECT_EQ(again, nullptr);
  // Creation and the successful query hold one reference each and the refused query none, so the
  // count goes from 2 to 1 to 0.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
}

TEST(DeviceNames, AreTheNamesSdlReports) {
  for (const char* driver : {"dummy", "disk"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_AUDIODRIVER", driver, 1);
    // Paired with the quit at the end of the pass, so that the next driver name is read by a fresh
    // start of SDL's audio.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    for (int capture = 0; capture < 2; ++capture) {
      std::vector<std::wstring> expected;
      for (int i = 0; i < SDL_GetNumAudioDevices(capture); ++i)
        expected.push_back(Wide(SDL_GetAudioDeviceName(i, capture)));
      // Keeps two empty lists from passing as a match.
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(CoreAudioDeviceNames(capture != 0), expected);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // With SDL's audio already stopped again, a list still starts it for itself.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(CoreAudioDeviceNames(true), std::vector<std::wstring>{L"System audio capture device"});
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_TRUE(CoreAudioDeviceNames(true).empty());
  // The environment belongs to the whole process, so the bad driver name must not stay behind for
  // later tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A start that fails leaves SDL's error text in a block of the asking thread; a thread of ours that
// asked and ended keeps none of it (the leak checker of the sanitizer run sees a block left behind).
TEST(DeviceNames, AThreadThatAskedEndsHoldingNothingOfSdls) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::thread([] {
    EXPECT_TRUE(CoreAudioDeviceNames(true).empty());
    // SDL keeps its error per thread, so this must run on the asking thread; it shows that there
    // was a text to give back.
    EXPECT_STRNE(SDL_GetError(), "");
  }).join();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Five calls are expected: the added event makes two ("added", then "state" active), the removed
// event one ("state" unplugged), and each raised change one.
TEST_F(EnumeratorTest, SdlDeviceEventsAndRaisedChangesReachTheClientOnTheLayersThread) {
  RecordingClient client;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&client), S_OK);

  SDL_Event added{};
  added.type = SDL_AUDIODEVICEADDED;
  // For an added event this is a device index, which leads to the name in the expected id. For a
  // removed event it is a device id, here 7, and the client gets "render#7".
  added.adevice.which = 0;
  added.adevice.iscapture = 1;
  ASSERT_EQ(SDL_PushEvent(&added), 1);
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = 7;
  removed.adevice.iscapture = 0;
  ASSERT_EQ(SDL_PushEvent(&removed), 1);
  // SDL's events and raised changes come by separate roads: order holds within each.
  ASSERT_EQ(client.WaitForCalls(3).size(), 3u);
  CoreAudioRaiseStateChange(L"capture/USB Mic", DEVICE_STATE_NOTPRESENT);
  CoreAudioRaiseDefaultDeviceChange(eCapture, eConsole, L"capture/USB Mic");

  const auto calls = client.WaitForCalls(5);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].what, "added");
  EXPECT_EQ(calls[0].id, L"capture/System audio capture device");
  EXPECT_EQ(calls[1].what, "state");
  EXPECT_EQ(calls[1].id, L"capture/System audio capture device");
  EXPECT_EQ(calls[1].state, DEVICE_STATE_ACTIVE);
  EXPECT_EQ(calls[2].what, "state");
  EXPECT_EQ(calls[2].id, L"render#7");
  EXPECT_EQ(calls[2].state, DEVICE_STATE_UNPLUGGED);
  EXPECT_EQ(calls[3].what, "state");
  EXPECT_EQ(calls[3].id, L"capture/USB Mic");
  EXPECT_EQ(calls[3].state, DEVICE_STATE_NOTPRESENT);
  EXPECT_EQ(calls[4].what, "default");
  for (const auto& call : calls) EXPECT_NE(call.thread, std::this_thread::get_id());
  // The client is destroyed when the body ends, before TearDown releases the enumerator, so it
  // must be unregistered here.
  EXPECT_EQ(enumerator_->UnregisterEndpointNotificationCallback(&client), S_OK);
}

TEST_F(EnumeratorTest, DevicesPresentAtStartAreNoChange) {
  RecordingClient client;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&client), S_OK);
  // SDL announced its devices when the enumerator started it; a raised change comes after them.
  CoreAudioRaiseStateChange(L"marker", DEVICE_STATE_ACTIVE);
  const auto calls = client.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  // An announcement of a device present at start, had it been delivered, would have come before
  // the marker and taken this place.
  EXPECT_EQ(calls[0].id, L"marker");
  enumerator_->UnregisterEndpointNotificationCallback(&client);
}

TEST_F(EnumeratorTest, UnregisterWaitsForARunningCallAndStopsTheRest) {
  RecordingClient client;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&client), S_OK);
  // Keeps the first call running long enough for the unregister below to arrive in the middle of
  // it.
  client.holdMs_ = 200;
  CoreAudioRaiseStateChange(L"first", DEVICE_STATE_ACTIVE);
  while (!client.running_) std::this_thread::yield();
  ASSERT_EQ(enumerator_->UnregisterEndpointNotificationCallback(&client), S_OK);
  // Checked right after the return, with no wait: unregistering must already have waited out the
  // held call, which leaves exactly one record.
  EXPECT_FALSE(client.running_);
  EXPECT_EQ(client.Calls().size(), 1u);
  CoreAudioRaiseStateChange(L"second", DEVICE_STATE_ACTIVE);

  // A client still registered sees the second change; the removed one never does.
  RecordingClient witness;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&witness), S_OK);
  CoreAudioRaiseStateChange(L"third", DEVICE_STATE_ACTIVE);
  // Raised changes keep their order, so once the witness has a call, "second" has had its turn and
  // would show in the first client's list.
  ASSERT_FALSE(witness.WaitForCalls(1).empty());
  EXPECT_EQ(client.Calls().size(), 1u);
  enumerator_->UnregisterEndpointNotificationCallback(&witness);
}

// Works without the fixture because the test makes the last release itself, which TearDown would
// otherwise repeat.
TEST(EnumeratorRelease, TheLastReleaseEndsEveryDelivery) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  void* made = nullptr;
  ASSERT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &made), S_OK);
  auto* enumerator = static_cast<IMMDeviceEnumerator*>(made);
  RecordingClient client;
  ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
  client.holdMs_ = 100;
  CoreAudioRaiseStateChange(L"x", DEVICE_STATE_ACTIVE);
  while (!client.running_) std::this_thread::yield();
  // The client is still registered and inside its held call, so this release has to wait for that
  // call before it returns 0.
  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_FALSE(client.running_);
  const size_t seen = client.Calls().size();
  CoreAudioRaiseStateChange(L"y", DEVICE_STATE_ACTIVE);  // no watcher runs: dropped
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.Calls().size(), seen);
}

}  // namespace
