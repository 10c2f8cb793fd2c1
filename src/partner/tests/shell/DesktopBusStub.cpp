/*
 * Plays desktop services for the code under test, a tray watcher and a logind, on a D-Bus daemon
 * of the test's own. The first stub, or a direct call of UsePrivateBus, starts the daemon and
 * points both bus address variables at it, so this must happen before the code under test
 * connects. A stub opens its own connection, takes its service's name and, if it gets it, starts a
 * thread that dispatches incoming messages. That thread passes the registered tray item's name to
 * the test under lock_ and wakes it through changed_; calls to the item go out on the caller's
 * thread.
 */
#include "DesktopBusStub.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TiedProcess.h"

namespace bus_test {
namespace {

constexpr int kCallTimeoutMs = 10000;

// The daemon lives as long as the test process, however that ends; its end closes every
// connection to it.
struct PrivateBus {
  std::optional<TiedProcess> daemon;
  std::string address;
  PrivateBus() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    daemon.emplace("/usr/bin/dbus-daemon",
                   std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                   std::vector<TiedProcess::Redirect>{{out[1], 1}});
    // With this copy of the write end closed, a daemon that dies early ends the read below at end
    // of file instead of leaving it waiting.
    close(out[1]);
    char c;
    while (daemon->started() && read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
  }
};

}  // namespace

bool UsePrivateBus() {
  // The daemon is started on the first call and kept. A failed start is kept too: address stays
  // empty and later calls also return false.
  static PrivateBus bus;
  if (bus.address.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
  return true;
}

StubConnection::StubConnection() {
  dbus_threads_init_default();
  if (!UsePrivateBus()) return;
  // A private connection is not shared with other libdbus users in this process, and it has to be
  // closed before its last reference is dropped.
  connection_ = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  if (connection_ && !dbus_bus_register(connection_, nullptr)) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }
  if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
}

StubConnection::~StubConnection() {
  // The reader uses connection_, so it is stopped and joined before the close. It waits at most 20
  // ms for traffic at a time and then looks at running_ again.
  running_ = false;
  if (reader_.joinable()) reader_.join();
  if (connection_) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
}

void StubConnection::StartReading() {
  reader_ = std::thread([this] {
    while (running_.load() && dbus_connection_read_write_dispatch(connection_, 20)) {
    }
  });
}

bool StubConnection::Own(const char* name) {
  // DBUS_NAME_FLAG_DO_NOT_QUEUE makes a name that is already taken fail at once, where the bus
  // would otherwise put this connection in line for it.
  return connection_ && dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) ==
                            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

// ---- tray watcher --------------------------------------------------------------------------------

namespace {
DBusHandlerResult WatcherMessage(DBusConnection* connection, DBusMessage* message, void* self) {
  return static_cast<DBusHandlerResult>(StubTrayWatcher::OnMessageThunk(connection, message, self));
}
}  // namespace

StubTrayWatcher::StubTrayWatcher() {
  if (!Own("org.kde.StatusNotifierWatcher")) return;
  static const DBusObjectPathVTable table = {nullptr, &WatcherMessage, nullptr, nullptr, nullptr, nullptr};
  dbus_connection_register_object_path(connection_, "/StatusNotifierWatcher", &table, this);
  StartReading();
}

int StubTrayWatcher::OnMessageThunk(DBusConnection* connection, void* message, void* self) {
  auto* watcher = static_cast<StubTrayWatcher*>(self);
  auto* m = static_cast<DBusMessage*>(message);
  if (!dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* service = nullptr;
  // A call without a string argument leaves service null; the stored name is then empty and
  // WaitItem goes on waiting.
  dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
  {
    std::lock_guard<std::mutex> guard(watcher->lock_);
    watcher->item_ = service ? service : "";
  }
  watcher->changed_.notify_all();
  DBusMessage* reply = dbus_message_new_method_return(m);
  dbus_connection_send(connection, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

std::string StubTrayWatcher::WaitItem(int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !item_.empty(); });
  return item_;
}

std::string StubTrayWatcher::ItemProperty(const char* name) {
  const std::string item = WaitItem(0);
  if (item.empty()) return "";
  DBusMessage* call =
      dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  const char* iface = "org.kde.StatusNotifierItem";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, kCallTimeoutMs, nullptr);
  dbus_message_unref(call);
  std::string value;
  DBusMessageIter iter, variant;
  // Get wraps the property in a variant, so the value is one level down. An error, a timeout or a
  // value that is no string gives an empty result.
  if (reply && dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&variant, &text);
      value = text ? text : "";
    }
  }
  if (reply) dbus_message_unref(reply);
  return value;
}

bool StubTrayWatcher::Click(const char* method, int x, int y) {
  const std::string item = WaitItem(0);
  if (item.empty()) return false;
  DBusMessage* call =
      dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
  dbus_int32_t px = x, py = y;
  dbus_message_append_args(call, DBUS_TYPE_INT32, &px, DBUS_TYPE_INT32, &py, DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, kCallTimeoutMs, nullptr);
  dbus_message_unref(call);
  if (reply) dbus_message_unref(reply);
  return reply != nullptr;
}

bool StubTrayWatcher::ItemOnBus() {
  const std::string item = WaitItem(0);
  return !item.empty() && dbus_bus_name_has_owner(connection_, item.c_str(), nullptr);
}

// ---- logind ------------------------------------------------------------------------------------

StubLogind::StubLogind() {
  if (Own("org.freedesktop.login1")) StartReading();
}

bool StubLogind::PrepareForSleep(bool sleeping) {
  DBusMessage* signal =
      dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
  dbus_bool_t value = sleeping ? TRUE : FALSE;
  dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
  const bool sent = dbus_connection_send(connection_, signal, nullptr);
  // Sending may just queue the signal; the flush writes it out before the method returns.
  dbus_connection_flush(connection_);
  dbus_message_unref(signal);
  return sent;
}

}  // namespace bus_test
