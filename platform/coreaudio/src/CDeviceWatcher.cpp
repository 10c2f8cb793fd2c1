/*
 * Runs one shared background thread that turns SDL's audio device events, and the changes callers
 * raise, into calls on registered clients. Both sources feed one queue, which the thread empties
 * from the front, one event at a time. g_instanceLock covers the shared instance and its user
 * count, lock_ the queue, registrations and stop flag, and delivering_ spans a delivery. Where two
 * of these nest, lock_ is the inner one, and it is not held while a client is called.
 */
#include "CDeviceWatcher.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>

#include "win32/base.h"

namespace {

std::mutex g_instanceLock;
CDeviceWatcher* g_instance = nullptr;
int g_users = 0;

// SDL reports device events by queue; the thread looks this often when nothing else wakes it.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::wstring DeviceId(bool capture, const std::wstring& name) { return (capture ? L"capture/" : L"render/") + name; }

}  // namespace

// The watcher is published only after Start succeeds, so a failed start counts no user and the
// next call tries again.
CDeviceWatcher* CDeviceWatcher::Acquire() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) {
    auto* watcher = new CDeviceWatcher();
    if (!watcher->Start()) {
      delete watcher;
      return nullptr;
    }
    g_instance = watcher;
  }
  ++g_users;
  return g_instance;
}

void CDeviceWatcher::Release() {
  CDeviceWatcher* last = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (g_users == 0) return;
    if (--g_users == 0) {
      last = g_instance;
      g_instance = nullptr;
    }
  }
  // Stopping waits until g_instanceLock is free: Stop joins the thread, and a client called on
  // that thread may itself be waiting for that lock in RaiseStateChange.
  if (last) {
    last->Stop();
    delete last;
  }
}

bool CDeviceWatcher::Start() {
  // The events subsystem carries SDL's device notices; both are counted, so the audio player's
  // own start and quit of the audio subsystem are unaffected.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return false;
  // SDL announces every device present at its start as "added": those are no change.
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  thread_ = std::thread(&CDeviceWatcher::Run, this);
  threadId_ = thread_.get_id();
  return true;
}

void CDeviceWatcher::Stop() {
  {
    // Set under lock_ so the thread cannot miss it between testing its wait condition and going to
    // sleep. Events still queued are dropped.
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

void CDeviceWatcher::Add(const void* owner, IMMNotificationClient* client) {
  std::lock_guard<std::mutex> guard(lock_);
  registrations_.push_back({owner, client});
}

// lock_ is let go before delivering_ is taken: Deliver takes lock_ while holding delivering_, so
// nesting them the other way round here could deadlock.
void CDeviceWatcher::Remove(const void* owner, IMMNotificationClient* client) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(registrations_,
                  [&](const Registration& r) { return r.owner == owner && (!client || r.client == client); });
  }
  // A delivery that began before the removal ends before this returns.
  std::lock_guard<std::recursive_mutex> wait(delivering_);
}

void CDeviceWatcher::RaiseStateChange(const std::wstring& id, DWORD state) {
  // Held until the event is queued, so Release cannot take the instance away and delete it
  // meanwhile.
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (g_instance) g_instance->Queue({Event::kStateChanged, id, state});
}

void CDeviceWatcher::RaiseDefaultChange(EDataFlow flow, ERole role, const std::wstring& id) {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (g_instance) g_instance->Queue({Event::kDefaultChanged, id, 0, flow, role});
}

void CDeviceWatcher::Queue(Event event) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::move(event));
  }
  wake_.notify_all();
}

void CDeviceWatcher::TakeSdlEvents() {
  SDL_Event events[16];
  int count = 0;
  // Takes only audio device events off SDL's queue and leaves the rest for their own reader.
  // Twenty waiting events come as 16, then 4, then 0, which ends the loop, as does a negative
  // error result.
  while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED)) > 0) {
    for (int i = 0; i < count; ++i) {
      const SDL_AudioDeviceEvent& e = events[i].adevice;
      const bool capture = e.iscapture != 0;
      if (events[i].type == SDL_AUDIODEVICEADDED) {
        // `which` is the device's index in SDL's list.
        const char* name = SDL_GetAudioDeviceName(static_cast<int>(e.which), capture ? 1 : 0);
        // A device without a name gets its index instead: index 2 of the inputs becomes
        // "capture/#2", while a lost input with instance id 2 is "capture#2".
        const std::wstring id =
            name ? DeviceId(capture, Utf8ToWide(name)) : DeviceId(capture, L"#" + std::to_wstring(e.which));
        Queue({Event::kAdded, id, DEVICE_STATE_ACTIVE});
      } else {
        // `which` is the instance id of an opened device; its name is no longer listed.
        const std::wstring id = (capture ? L"capture#" : L"render#") + std::to_wstring(e.which);
        Queue({Event::kStateChanged, id, DEVICE_STATE_UNPLUGGED});
      }
    }
  }
}

void FreeSdlThreadStateAtExit() {
  struct Cleanup {
    ~Cleanup() { SDL_TLSCleanup(); }
  };
  // Built on a thread's first call and destroyed when that thread ends, so repeated calls still
  // clean up once.
  thread_local Cleanup cleanup;
  (void)cleanup;
}

void CDeviceWatcher::Run() {
  FreeSdlThreadStateAtExit();
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) {
    guard.unlock();
    TakeSdlEvents();
    guard.lock();
    while (!events_.empty() && !stop_) {
      Event event = std::move(events_.front());
      events_.pop_front();
      // Deliver and Queue lock lock_ themselves, and it is not recursive, so it must be free here.
      guard.unlock();
      Deliver(event);
      guard.lock();
    }
    // A timeout is normal: it sends the loop round to poll SDL again.
    if (!stop_) wake_.wait_for(guard, kPollInterval, [this] { return stop_ || !events_.empty(); });
  }
}

void CDeviceWatcher::Deliver(const Event& event) {
  std::lock_guard<std::recursive_mutex> delivering(delivering_);
  std::vector<IMMNotificationClient*> clients;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Works from a copy, so a client may register or unregister during its call without upsetting
    // the loop. One added meanwhile first hears of the next event.
    for (const Registration& r : registrations_) clients.push_back(r.client);
  }
  for (IMMNotificationClient* client : clients) {
    switch (event.kind) {
      case Event::kAdded:
        client->OnDeviceAdded(event.id.c_str());
        client->OnDeviceStateChanged(event.id.c_str(), event.state);
        break;
      case Event::kStateChanged:
        client->OnDeviceStateChanged(event.id.c_str(), event.state);
        break;
      case Event::kDefaultChanged:
        client->OnDefaultDeviceChanged(event.flow, event.role, event.id.c_str());
        break;
    }
  }
}
