// A desktop session's bus for tests of the main window: a private dbus-daemon of this test process
// (serving as its session and its system bus), a tray watcher that takes the items registered with
// it and clicks them as a panel would, and a logind that announces sleep and wake.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct DBusConnection;

namespace bus_test {

// Starts the private bus once per process and points this process's session and system bus at it.
// False when dbus-daemon could not be started.
bool UsePrivateBus();

// One connection of a test's own to the private bus, read by a thread of its own.
class StubConnection {
 public:
  StubConnection();
  virtual ~StubConnection();
  bool ok() const { return connection_ != nullptr; }
  // Takes a well-known name; false when someone else has it.
  bool Own(const char* name);

 protected:
  DBusConnection* connection_ = nullptr;
  void StartReading();

 private:
  std::atomic<bool> running_{true};
  std::thread reader_;
};

// org.kde.StatusNotifierWatcher: records the items registered and clicks them.
class StubTrayWatcher : public StubConnection {
 public:
  StubTrayWatcher();
  // Waits for the first registration; the item's service name, "" when none came in timeoutMs.
  std::string WaitItem(int timeoutMs = 30000);
  // A string property of the item ("" on failure).
  std::string ItemProperty(const char* name);
  // Calls Activate or ContextMenu on the item at (x, y); false when the call failed.
  bool Click(const char* method, int x, int y);
  // Whether the item's name is still on the bus.
  bool ItemOnBus();
  // The bus's call into the watcher (a DBusHandlerResult).
  static int OnMessageThunk(DBusConnection* connection, void* message, void* self);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::string item_;
};

// org.freedesktop.login1 announcing PrepareForSleep.
class StubLogind : public StubConnection {
 public:
  StubLogind();
  bool PrepareForSleep(bool sleeping);
};

}  // namespace bus_test
