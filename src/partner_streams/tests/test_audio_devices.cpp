// Audio-device notifications as the engine wires them: the client registered with the endpoint
// enumerator posts the application's message to a real window, whose thread handles it later.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/CMMNotificationClient.h"
#include "coreaudio/mmdevice.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

// One message as the window procedure saw it, with the thread that handled it.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::thread::id thread;
};
// The window procedure is a plain function and reaches the running test's list through this
// pointer. It is null outside a test, and then nothing is recorded.
std::vector<Received>* g_received = nullptr;

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The list needs no lock: the procedure runs on the window's thread, which is also the one that
  // reads the list.
  if (message == UWM_AUDIO_DEVICE_CHANGED && g_received)
    g_received->push_back({message, wParam, lParam, std::this_thread::get_id()});
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A main window of the test thread, the enumerator and the client, registered as the engine does.
class AudioDeviceNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    // The other tests of this program choose their own driver: put back what was set.
    if (const char* before = getenv("SDL_AUDIODRIVER")) driverBefore_ = before;
    // SDL's dummy driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Static, because a window class name can be registered only once per process while SetUp runs
    // for every test.
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &MainWindowProc;
      wc.lpszClassName = L"AudioDeviceTestMainWnd";
      return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    window_ =
        CreateWindowExW(0, L"AudioDeviceTestMainWnd", L"main", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_received = &received_;
    void* made = nullptr;
    ASSERT_EQ(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &made), S_OK);
    enumerator_ = static_cast<IMMDeviceEnumerator*>(made);
    // The enumerator is given the address of a fixture member, so TearDown must unregister it
    // before the fixture is destroyed.
    ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&client_), S_OK);
  }
  void TearDown() override {
    // SetUp may have stopped at a failed assertion, so the enumerator and the window are each
    // checked before use.
    if (enumerator_) {
      enumerator_->UnregisterEndpointNotificationCallback(&client_);
      enumerator_->Release();
    }
    // Cleared before the window is destroyed, so that no later message is recorded in a list about
    // to disappear.
    g_received = nullptr;
    if (window_) DestroyWindow(window_);
    // Empty means that SetUp found no value, so the variable is removed again.
    if (driverBefore_.empty()) {
      unsetenv("SDL_AUDIODRIVER");
    } else {
      setenv("SDL_AUDIODRIVER", driverBefore_.c_str(), 1);
    }
  }

  // Runs the window's message loop until `count` messages arrived (or `waitMs` passed), then a
  // little longer to catch any extra one.
  void Pump(size_t count, int waitMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The maximum means that the count has not been reached yet. It is replaced once, by a moment
    // 100 ms ahead, and further messages do not extend it. Pump(5) with all five in after 20 ms
    // ends at about 120 ms; with only four it runs the full 5000 ms and the caller's size check
    // fails.
    auto settle = std::chrono::steady_clock::time_point::max();
    while (std::chrono::steady_clock::now() < std::min(deadline, settle)) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) > 0) DispatchMessageW(&msg);
      if (received_.size() >= count && settle == std::chrono::steady_clock::time_point::max())
        settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string driverBefore_;
  HWND window_ = nullptr;
  IMMDeviceEnumerator* enumerator_ = nullptr;
  CMMNotificationClient client_;
  std::vector<Received> received_;
};

TEST_F(AudioDeviceNotifications, EveryStateChangePostsTheMessageWithWParamTwo) {
  client_.SetTarget(window_, UWM_AUDIO_DEVICE_CHANGED);
  // The last value equals none of the four named states: the message is posted whatever the new
  // state is.
  const DWORD states[] = {DEVICE_STATE_UNPLUGGED, DEVICE_STATE_ACTIVE, DEVICE_STATE_DISABLED, DEVICE_STATE_NOTPRESENT,
                          0x99};
  for (DWORD state : states) CoreAudioRaiseStateChange(L"capture/USB Microphone", state);
  Pump(5);
  ASSERT_EQ(received_.size(), 5u);
  for (const Received& r : received_) {
    EXPECT_EQ(r.wParam, 2u);
    EXPECT_EQ(r.lParam, 0);
    EXPECT_EQ(r.thread, std::this_thread::get_id());  // handled on the window's own thread
  }
}

TEST_F(AudioDeviceNotifications, ADeviceSdlAddsPostsOnceAndADefaultChangeNothing) {
  client_.SetTarget(window_, UWM_AUDIO_DEVICE_CHANGED);
  // Raised before the added device, so that a message posted for it would make two in the list
  // instead of one.
  CoreAudioRaiseDefaultDeviceChange(eCapture, eConsole, L"capture/USB Microphone");
  SDL_Event added{};
  added.type = SDL_AUDIODEVICEADDED;
  added.adevice.which = 0;
  added.adevice.iscapture = 1;
  ASSERT_EQ(SDL_PushEvent(&added), 1);
  // The extra 100 ms after the first message is what would reveal a second one.
  Pump(1);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].wParam, 2u);
}

// Counts state changes, to know when one was delivered.
class Witness final : public IMMNotificationClient {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The witness lives on the test's stack, so its reference counts mean nothing and never delete
  // it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT OnDeviceStateChanged(const wchar_t*, DWORD) override {
    ++changes;
    return S_OK;
  }
  HRESULT OnDeviceAdded(const wchar_t*) override { return S_OK; }
  HRESULT OnDeviceRemoved(const wchar_t*) override { return S_OK; }
  HRESULT OnDefaultDeviceChanged(EDataFlow, ERole, const wchar_t*) override { return S_OK; }
  HRESULT OnPropertyValueChanged(const wchar_t*, const PROPERTYKEY) override { return S_OK; }
  // Atomic, because the test polls it while the callback may run on another thread.
  std::atomic<int> changes{0};
};

TEST_F(AudioDeviceNotifications, BeforeSetTargetNothingIsPosted) {
  Witness witness;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&witness), S_OK);
  CoreAudioRaiseStateChange(L"capture/USB Microphone", DEVICE_STATE_UNPLUGGED);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for proof that the change was delivered. Without it, an empty list could merely mean
  // that the test looked too early.
  while (witness.changes == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(witness.changes, 1);
  // Must come before the witness goes out of scope, since the enumerator holds its address.
  enumerator_->UnregisterEndpointNotificationCallback(&witness);
  // A count of 0 is met on the first pass, but the 50 ms deadline comes before the 100 ms settling
  // time, so this pumps for 50 ms.
  Pump(0, 50);
  EXPECT_TRUE(received_.empty());
  // The same change after SetTarget arrives.
  client_.SetTarget(window_, UWM_AUDIO_DEVICE_CHANGED);
  CoreAudioRaiseStateChange(L"capture/USB Microphone", DEVICE_STATE_ACTIVE);
  Pump(1);
  EXPECT_EQ(received_.size(), 1u);
}

TEST(AudioNotificationClient, ComIdentityCountsNothing) {
  CMMNotificationClient client;
  void* out = nullptr;
  EXPECT_EQ(client.QueryInterface(IID_IMMNotificationClient, &out), S_OK);
  // The pointer is compared as the interface type, since that is the address a caller will use.
  // Asking for IUnknown must give the same one.
  EXPECT_EQ(out, static_cast<IMMNotificationClient*>(&client));
  EXPECT_EQ(client.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMMNotificationClient*>(&client));
  EXPECT_EQ(client.QueryInterface(IID_IMMDeviceEnumerator, &out), E_NOINTERFACE);
  // The variable still held the client's address from the call before, so null shows that a
  // refused query clears it.
  EXPECT_EQ(out, nullptr);
  // The audio service may release as often as it likes: the client lives on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client.Release(), 0u);
  EXPECT_EQ(client.AddRef(), 0u);
  // No target was ever set on this client, and the callbacks still report success.
  EXPECT_EQ(client.OnDeviceStateChanged(L"x", DEVICE_STATE_ACTIVE), S_OK);
  EXPECT_EQ(client.OnDeviceAdded(L"x"), S_OK);
  EXPECT_EQ(client.OnDeviceRemoved(L"x"), S_OK);
  EXPECT_EQ(client.OnPropertyValueChanged(L"x", PROPERTYKEY{}), S_OK);
}

}  // namespace
