// The desktop session's services (win32/desktop.h): the tray icon as a StatusNotifierItem, device
// arrivals from udev, sleep and wake from logind. Each bus connection is private to its use and has
// one thread that reads it; what arrives is posted to the registered windows.
#include <dbus/dbus.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edition.h"
#include "win32/base.h"
#include "win32/desktop.h"

namespace {

constexpr const char kItemPath[] = "/StatusNotifierItem";
constexpr const char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr const char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr const char kLogindName[] = "org.freedesktop.login1";
// Bounds how long a caller can be blocked waiting for a reply from the watcher or from the bus
// itself.
constexpr int kBusCallTimeoutMs = 2000;
// How often a reading thread looks whether it should end.
constexpr int kReadSliceMs = 50;

// A private bus connection with the thread that reads and dispatches it.
class BusConnection {
 public:
  // Null without that bus. The session bus is only used when the session names it: libdbus would
  // otherwise start a bus of its own.
  static std::unique_ptr<BusConnection> Open(DBusBusType type) {
    // libdbus needs its locking set up before a connection is shared, and here the reading thread
    // and the callers use the same one.
    static std::once_flag threads;
    std::call_once(threads, [] { dbus_threads_init_default(); });
    // The address is read at each open (libdbus would keep the first one it saw for the process).
    const char* address =
        std::getenv(type == DBUS_BUS_SESSION ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS");
    if (!address && type == DBUS_BUS_SYSTEM) address = "unix:path=/run/dbus/system_bus_socket";
    if (!address || !*address) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    // Registering gives the connection its unique name on the bus. When that fails, a private
    // connection has to be closed explicitly before its last reference is dropped.
    if (connection && !dbus_bus_register(connection, &error)) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
      connection = nullptr;
    }
    dbus_error_free(&error);
    if (!connection) return nullptr;
    // Losing the bus then ends the reading loop instead of the whole process.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return std::unique_ptr<BusConnection>(new BusConnection(connection));
  }
  // The thread is joined first, because it uses the connection until it ends.
  ~BusConnection() {
    Stop();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  DBusConnection* get() const { return connection_; }
  void Start() {
    thread_ = std::thread([this] {
      // Each pass waits at most one slice, so a stop is noticed soon after an idle wait of up to
      // 50 ms. The call returns false once the connection is lost, which also ends the thread.
      while (running_.load() && dbus_connection_read_write_dispatch(connection_, kReadSliceMs)) {
      }
    });
  }
  // May be called before Start and more than once: a thread that is not joinable is skipped.
  // running_ is not set back to true, so a stopped connection cannot be started again. It must not
  // be called from the reading thread, which would then join itself.
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  explicit BusConnection(DBusConnection* connection) : connection_(connection) {}
  DBusConnection* connection_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// ---- tray ----------------------------------------------------------------------------------------

struct TrayItem {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  std::mutex lock;
  std::string title;
  std::string service;
  std::unique_ptr<BusConnection> bus;
};

std::mutex g_trayLock;
// Keyed by window and icon id, the pair that callers use to name an icon. Guarded by g_trayLock.
std::map<std::pair<HWND, UINT>, std::shared_ptr<TrayItem>> g_trayItems;
// Counts up for every attempt to add an icon, so an icon that is deleted and added again gets a
// new bus name.
std::atomic<int> g_trayCounter{0};

void AppendVariant(DBusMessageIter* iter, const char* name, int type, const void* value) {
  DBusMessageIter variant;
  // A variant carries the signature of its content; for a basic type that is the single type
  // character and a zero.
  const char signature[2] = {static_cast<char>(type), 0};
  (void)name;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(iter, &variant);
}

// The item's properties as the host reads them; false for a name it does not have.
bool ItemProperty(TrayItem* item, const std::string& name, int* type, std::string* text, dbus_bool_t* flag) {
  if (name == "Category") {
    *text = "ApplicationStatus";
  } else if (name == "Id") {
    *text = EDITION_PROGRAM_NAME;
  } else if (name == "Title") {
    // The title may be replaced by NIM_MODIFY on another thread while the host reads it here.
    std::lock_guard<std::mutex> guard(item->lock);
    *text = item->title;
  } else if (name == "Status") {
    *text = "Active";
  } else if (name == "IconName") {
    *text = "camera-video";
  } else if (name == "ItemIsMenu") {
    *type = DBUS_TYPE_BOOLEAN;
    *flag = FALSE;
    return true;
  } else {
    return false;
  }
  *type = DBUS_TYPE_STRING;
  return true;
}

// Runs on the item's reading thread for each message to its object path. Clicks are posted, not
// sent, so the thread does not wait for the window. The posted message has the form of a tray
// callback: the icon id in wParam and the mouse message in lParam. Method calls that are
// recognised get a reply, so the host is not left waiting for its timeout.
DBusHandlerResult ItemMessage(DBusConnection* connection, DBusMessage* message, void* data) {
  auto* item = static_cast<TrayItem*>(data);
  DBusMessage* reply = nullptr;
  if (dbus_message_is_method_call(message, kItemInterface, "Activate") ||
      dbus_message_is_method_call(message, kItemInterface, "SecondaryActivate")) {
    // Both kinds of activation arrive at the window as a left button press.
    PostMessageW(item->hwnd, item->callback, item->id, WM_LBUTTONDOWN);
    reply = dbus_message_new_method_return(message);
  } else if (dbus_message_is_method_call(message, kItemInterface, "ContextMenu")) {
    PostMessageW(item->hwnd, item->callback, item->id, WM_RBUTTONDOWN);
    reply = dbus_message_new_method_return(message);
  } else if (dbus_message_is_method_call(message, kItemInterface, "Scroll")) {
    // Scrolling is acknowledged but not passed to the window.
    reply = dbus_message_new_method_return(message);
  } else if (dbus_message_is_method_call(message, DBUS_INTERFACE_PROPERTIES, "Get")) {
    const char* iface = nullptr;
    const char* name = nullptr;
    int type = 0;
    std::string text;
    dbus_bool_t flag = FALSE;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
        ItemProperty(item, name, &type, &text, &flag)) {
      reply = dbus_message_new_method_return(message);
      DBusMessageIter iter;
      dbus_message_iter_init_append(reply, &iter);
      const char* value = text.c_str();
      // libdbus takes the address of the value: for a string that is the address of the char
      // pointer, for a boolean the address of the flag. The text is copied into the message, so
      // the local string may go afterwards.
      AppendVariant(&iter, name, type, type == DBUS_TYPE_STRING ? static_cast<const void*>(&value) : &flag);
    } else {
      reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    }
  } else if (dbus_message_is_method_call(message, DBUS_INTERFACE_PROPERTIES, "GetAll")) {
    reply = dbus_message_new_method_return(message);
    DBusMessageIter iter, dict;
    dbus_message_iter_init_append(reply, &iter);
    // The reply is one dictionary from property name to variant, with each entry opened, filled
    // and closed before the next.
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const char* name : {"Category", "Id", "Title", "Status", "IconName", "ItemIsMenu"}) {
      int type = 0;
      std::string text;
      dbus_bool_t flag = FALSE;
      // The result can be ignored because every name in the list is one that ItemProperty knows. A
      // property added there must be added to this list and to the introspection text as well.
      ItemProperty(item, name, &type, &text, &flag);
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
      const char* value = text.c_str();
      AppendVariant(&entry, name, type, type == DBUS_TYPE_STRING ? static_cast<const void*>(&value) : &flag);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&iter, &dict);
  } else if (dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
    // Written by hand, so it has to be kept in step with the methods handled above and the names
    // in ItemProperty.
    static const char kXml[] =
        "<node><interface name=\"org.kde.StatusNotifierItem\">"
        "<method name=\"Activate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
        "<method name=\"SecondaryActivate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" "
        "direction=\"in\"/></method>"
        "<method name=\"ContextMenu\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
        "<method name=\"Scroll\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
        "<property name=\"Category\" type=\"s\" access=\"read\"/><property name=\"Id\" type=\"s\" access=\"read\"/>"
        "<property name=\"Title\" type=\"s\" access=\"read\"/><property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
        "</interface></node>";
    reply = dbus_message_new_method_return(message);
    const char* xml = kXml;
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
  } else {
    // Leaves the message to libdbus, which answers an unknown method call with an error.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  if (reply) {
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

const DBusObjectPathVTable kItemTable = {nullptr, &ItemMessage, nullptr, nullptr, nullptr, nullptr};

// Makes the item reachable and announces it, in that order: own the name, attach the object, start
// reading, then call the watcher. The watcher or a host may query the item as soon as it hears of
// it, even before it replies, so the item must already be able to answer. False when any step
// fails, for example when no watcher is running.
bool RegisterWithWatcher(TrayItem* item) {
  DBusConnection* connection = item->bus->get();
  DBusError error;
  dbus_error_init(&error);
  // Without queueing, the name is either ours at once or the request fails; there is no state of
  // waiting behind another owner.
  const int owned = dbus_bus_request_name(connection, item->service.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  dbus_error_free(&error);
  if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return false;
  if (!dbus_connection_register_object_path(connection, kItemPath, &kItemTable, item)) return false;
  item->bus->Start();
  DBusMessage* call =
      dbus_message_new_method_call(kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem");
  const char* service = item->service.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
  // Null covers an error reply as well as a timeout, so a reply that is present means the watcher
  // accepted the item.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kBusCallTimeoutMs, &error);
  dbus_message_unref(call);
  const bool registered = reply != nullptr;
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&error);
  return registered;
}

// ---- registrations -----------------------------------------------------------------------------

struct Registration {
  HWND hwnd;
};

// Guards both lists below. Do not take g_sourceLock while holding it: a stop holds g_sourceLock
// while it joins a reading thread, and that thread may be waiting for this lock in PostToAll.
std::mutex g_registrationLock;
std::vector<Registration*> g_deviceWindows;
std::vector<Registration*> g_powerWindows;

// The capture-class header every device message carries; it lives as long as the process.
const DEV_BROADCAST_DEVICEINTERFACE_W& CaptureHeader() {
  static const DEV_BROADCAST_DEVICEINTERFACE_W header = [] {
    DEV_BROADCAST_DEVICEINTERFACE_W h{};
    h.dbcc_size = 32;
    h.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(h.dbcc_classguid, KSCATEGORY_CAPTURE_BYTES, sizeof(h.dbcc_classguid));
    return h;
  }();
  return header;
}

// The list is passed by reference and read only under the lock, so a registration cannot be
// deleted during the loop. The caller must not already hold the lock.
void PostToAll(const std::vector<Registration*>& windows, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(g_registrationLock);
  for (const Registration* r : windows) PostMessageW(r->hwnd, msg, wParam, lParam);
}

// ---- udev: video devices coming and going ----------------------------------------------------------

class VideoDeviceMonitor {
 public:
  ~VideoDeviceMonitor() { Stop(); }
  void Start() {
    // A running monitor is left as it is, so a repeated start does no harm.
    if (thread_.joinable()) return;
    if (pipe(wake_) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  // The thread waits in poll without a timeout, so a byte in the pipe is what wakes it. The pipe
  // is closed only after the join, while no one can still be polling it. Start can then make a new
  // pipe and a new thread.
  void Stop() {
    if (!thread_.joinable()) return;
    const char one = 1;
    (void)!write(wake_[1], &one, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }

 private:
  void Run() {
    udev* context = udev_new();
    // The "udev" source delivers events after udevd has processed its rules, rather than straight
    // from the kernel.
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor) {
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
      if (udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        monitor = nullptr;
      }
    }
    // Without a monitor the descriptor is -1 and only the wake pipe is polled: the thread reports
    // no devices but still ends when asked.
    const int fd = monitor ? udev_monitor_get_fd(monitor) : -1;
    for (;;) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
      if (poll(fds, fd >= 0 ? 2 : 1, -1) < 0) continue;
      // The wake pipe is checked before the device, so a stop wins over events that are still
      // waiting.
      if (fds[0].revents) break;
      if (fd >= 0 && (fds[1].revents & POLLIN)) {
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        const char* action = udev_device_get_action(device);
        // Other actions, such as "change", are ignored.
        if (action && std::strcmp(action, "add") == 0) Win32RaiseDeviceChange(true);
        if (action && std::strcmp(action, "remove") == 0) Win32RaiseDeviceChange(false);
        udev_device_unref(device);
      }
    }
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

VideoDeviceMonitor g_videoMonitor;

// ---- logind: sleep and wake --------------------------------------------------------------------

class SleepWatch {
 public:
  // Connects to the system bus and starts watching; true at once if already connected, false
  // without a system bus. The filter and the matches are set before the reading thread starts, so
  // the first signal to be dispatched already finds them.
  bool Start() {
    if (bus_) return true;
    bus_ = BusConnection::Open(DBUS_BUS_SYSTEM);
    if (!bus_) return false;
    DBusConnection* connection = bus_->get();
    // Only the owner of logind's name is believed: a signal sent straight to us by anyone else is
    // dropped.
    owner_ = NameOwner(connection);
    dbus_connection_add_filter(connection, &SleepWatch::Filter, this, nullptr);
    dbus_bus_add_match(connection,
                       "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
                       "member='PrepareForSleep',path='/org/freedesktop/login1'",
                       nullptr);
    dbus_bus_add_match(connection,
                       "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged',arg0='org.freedesktop.login1'",
                       nullptr);
    // Sends the match rules out now, ahead of the second question about the owner. A signal that
    // arrives while that question waits is queued and dispatched once the thread runs, so a later
    // change of owner still reaches Filter.
    dbus_connection_flush(connection);
    // The owner may have come between the question and the match.
    const std::string now = NameOwner(connection);
    {
      std::lock_guard<std::mutex> guard(lock_);
      owner_ = now;
    }
    bus_->Start();
    return true;
  }
  // Destroying the connection joins its thread, so Filter is no longer running when this returns.
  void Stop() { bus_.reset(); }

 private:
  // Gives the unique bus name behind logind's well-known name, or an empty string when nobody owns
  // it or the call fails. Signals carry the unique name as their sender, which is why Filter
  // compares against this one.
  static std::string NameOwner(DBusConnection* connection) {
    DBusMessage* call =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner");
    const char* name = kLogindName;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kBusCallTimeoutMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    std::string owner;
    const char* text = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
      owner = text;
    if (reply) dbus_message_unref(reply);
    return owner;
  }
  // Runs on the reading thread. It follows changes of logind's owner and turns PrepareForSleep
  // into power messages.
  static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* data) {
    auto* self = static_cast<SleepWatch*>(data);
    const char* sender = dbus_message_get_sender(message);
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") && sender &&
        std::strcmp(sender, DBUS_SERVICE_DBUS) == 0) {
      const char *name = nullptr, *before = nullptr, *after = nullptr;
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                &after, DBUS_TYPE_INVALID) &&
          std::strcmp(name, kLogindName) == 0) {
        std::lock_guard<std::mutex> guard(self->lock_);
        // When logind leaves the bus the new owner is empty, and sleep signals are dropped until
        // another owner appears.
        self->owner_ = after ? after : "";
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_signal(message, "org.freedesktop.login1.Manager", "PrepareForSleep")) {
      {
        std::lock_guard<std::mutex> guard(self->lock_);
        // The lock ends with this block, so it is not held while PostToAll takes the registration
        // lock.
        if (!sender || self->owner_.empty() || self->owner_ != sender) return DBUS_HANDLER_RESULT_HANDLED;
      }
      dbus_bool_t sleeping = FALSE;
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID)) {
        // The signal carries true before the system sleeps and false after it has woken.
        PostToAll(g_powerWindows, WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  std::unique_ptr<BusConnection> bus_;
  std::mutex lock_;
  std::string owner_;
};

SleepWatch g_sleepWatch;
std::mutex g_sourceLock;  // starts and stops of the udev and logind readers

// Takes a registration out of its list; the last one out stops the list's source.
BOOL RemoveRegistration(std::vector<Registration*>* list, void* handle, void (*stopSource)()) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(g_registrationLock);
    // The handle is only compared by address until it is found, so an unknown handle gives FALSE
    // without being dereferenced.
    auto it = std::find(list->begin(), list->end(), handle);
    if (it == list->end()) return FALSE;
    list->erase(it);
    last = list->empty();
  }
  delete static_cast<Registration*>(handle);
  // The registration lock has been released by now: stopping joins the reading thread, which may
  // itself be waiting for that lock to post a message.
  if (last) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    stopSource();
  }
  return TRUE;
}

}  // namespace

// Adds, changes or removes a tray icon; any other message gives FALSE. An add succeeds only once
// the watcher has accepted the item, and fails for a window that does not exist or a key already
// in use.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data) return FALSE;
  const auto key = std::make_pair(data->hWnd, data->uID);
  if (message == NIM_ADD) {
    if (!IsWindow(data->hWnd)) return FALSE;
    {
      std::lock_guard<std::mutex> guard(g_trayLock);
      if (g_trayItems.count(key)) return FALSE;
    }
    auto item = std::make_shared<TrayItem>();
    item->hwnd = data->hWnd;
    item->id = data->uID;
    item->callback = (data->uFlags & NIF_MESSAGE) ? data->uCallbackMessage : 0;
    if (data->uFlags & NIF_TIP) item->title = WideToUtf8(data->szTip);
    // The process id and the counter make the name unique on the bus: the first icon of process
    // 1234 becomes org.kde.StatusNotifierItem-1234-1.
    item->service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_trayCounter);
    // Opening and registering wait for the bus, up to two seconds for the watcher alone, so this
    // runs without g_trayLock. On failure the local item goes away and takes its connection and
    // thread with it.
    item->bus = BusConnection::Open(DBUS_BUS_SESSION);
    if (!item->bus || !RegisterWithWatcher(item.get())) return FALSE;
    std::lock_guard<std::mutex> guard(g_trayLock);
    g_trayItems[key] = item;
    return TRUE;
  }
  std::shared_ptr<TrayItem> item;
  {
    std::lock_guard<std::mutex> guard(g_trayLock);
    auto it = g_trayItems.find(key);
    if (it == g_trayItems.end()) return FALSE;
    item = it->second;
    // The local shared pointer keeps the item alive after it leaves the map, so the slow bus work
    // below needs no map lock. A second delete of the same icon finds nothing and gives FALSE.
    if (message == NIM_DELETE) g_trayItems.erase(it);
  }
  if (message == NIM_MODIFY) {
    if (data->uFlags & NIF_TIP) {
      std::lock_guard<std::mutex> guard(item->lock);
      item->title = WideToUtf8(data->szTip);
    }
    return TRUE;
  }
  if (message == NIM_DELETE) {
    // Dropping the name tells the watcher the item is gone.
    item->bus->Stop();
    DBusError error;
    dbus_error_init(&error);
    // Works with the reading thread stopped, because this call waits for its own reply. No click
    // can be posted for the icon any more at this point.
    dbus_bus_release_name(item->bus->get(), item->service.c_str(), &error);
    dbus_error_free(&error);
    item->bus.reset();
    return TRUE;
  }
  return FALSE;
}

// Accepts only a filter for device interfaces of the capture class, since video devices are all
// the monitor reports; others get a null handle.
HDEVNOTIFY RegisterDeviceNotificationW(HWND hwnd, const void* filter, DWORD) {
  const auto* wanted = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  if (!IsWindow(hwnd) || !wanted || wanted->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      std::memcmp(wanted->dbcc_classguid, KSCATEGORY_CAPTURE_BYTES, sizeof(KSCATEGORY_CAPTURE_BYTES)) != 0) {
    return nullptr;
  }
  auto* registration = new Registration{hwnd};
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(g_registrationLock);
    first = g_deviceWindows.empty();
    g_deviceWindows.push_back(registration);
  }
  // Start is called after the registration lock is released, in keeping with the lock order
  // described at g_registrationLock.
  if (first) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_videoMonitor.Start();
  }
  return registration;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  return RemoveRegistration(&g_deviceWindows, handle, [] { g_videoMonitor.Stop(); });
}

void Win32RaiseDeviceChange(bool arrival) {
  // The message is read later from the window's queue, so lParam must point to something that
  // outlives this call; the shared static header does.
  PostToAll(g_deviceWindows, WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
            reinterpret_cast<LPARAM>(&CaptureHeader()));
}

HPOWERNOTIFY RegisterSuspendResumeNotification(HWND hwnd, DWORD) {
  if (!IsWindow(hwnd)) return nullptr;
  {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    // The source is started first: without a system bus the caller gets null and no registration
    // is left behind. With the watch already running this changes nothing.
    if (!g_sleepWatch.Start()) return nullptr;
  }
  auto* registration = new Registration{hwnd};
  std::lock_guard<std::mutex> guard(g_registrationLock);
  g_powerWindows.push_back(registration);
  return registration;
}

BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY handle) {
  return RemoveRegistration(&g_powerWindows, handle, [] { g_sleepWatch.Stop(); });
}
