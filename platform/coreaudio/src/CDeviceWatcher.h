// One per process while any enumerator lives: holds the registered clients and a thread that
// takes SDL's audio device events (and the changes tests raise) and delivers them to the clients.
//
// Threads: Acquire and Release on the user-interface thread; Add, Remove and Raise* from any.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coreaudio/mmdevice.h"

// SDL keeps a block of its own per thread that calls it (its error text) and frees it only on the
// threads it started itself: a thread of ours that calls SDL frees it as it ends.
void FreeSdlThreadStateAtExit();

class CDeviceWatcher {
 public:
  // Counts one more user, starting SDL's audio and the thread for the first; null when SDL's
  // audio cannot start.
  static CDeviceWatcher* Acquire();
  // Counts one user less; the last stops and joins the thread and quits SDL's audio.
  static void Release();

  void Add(const void* owner, IMMNotificationClient* client);
  // Removes the registrations of `owner` (all of them for a null client). When it returns, no
  // delivery to a removed client runs (unless the caller is that delivery) and none will follow.
  void Remove(const void* owner, IMMNotificationClient* client);

  // Queued for the thread; dropped when no watcher runs.
  static void RaiseStateChange(const std::wstring& id, DWORD state);
  static void RaiseDefaultChange(EDataFlow flow, ERole role, const std::wstring& id);

 private:
  struct Event {
    enum Kind { kAdded, kStateChanged, kDefaultChanged } kind;
    std::wstring id;
    DWORD state = 0;
    EDataFlow flow = eRender;
    ERole role = eConsole;
  };
  struct Registration {
    const void* owner;
    IMMNotificationClient* client;
  };

  CDeviceWatcher() = default;
  bool Start();
  void Stop();
  void Run();
  void Queue(Event event);
  void TakeSdlEvents();
  void Deliver(const Event& event);

  std::mutex lock_;  // registrations_, events_, stop_
  std::condition_variable wake_;
  std::deque<Event> events_;
  std::vector<Registration> registrations_;
  bool stop_ = false;
  std::thread thread_;
  std::thread::id threadId_;
  // Held while a delivery runs, so Remove can wait one out.
  std::recursive_mutex delivering_;
};
