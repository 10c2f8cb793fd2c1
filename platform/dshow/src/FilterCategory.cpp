/*
 * Stores the filter instances of a category as registry records, plus one value that lists their
 * names separated by line breaks. Add and Remove change the record first and the list second,
 * under a lock shared by all processes of the user. List walks the names and reads each record,
 * dropping names whose record is incomplete. The order of writes matters for that: a new instance
 * becomes visible only when its record is whole.
 */
#include "FilterCategory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr HRESULT kNotRegistered = static_cast<HRESULT>(0x80070002u);  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr char kListValue[] = "InstanceList";

// Serialises read-change-write rounds on the instance lists of every process of this user.
class ListLock {
 public:
  ListLock() {
    const std::string registry = Win32RegistryPath();
    const size_t slash = registry.find_last_of('/');
    // The lock may be taken before anything was ever registered, when the folder of the registry
    // file does not exist yet.
    if (slash != std::string::npos) Win32CreateDirectories(registry.substr(0, slash));
    // The lock is a file of its own, so it does not depend on how the registry file is written.
    // Each ListLock opens it anew, and flock belongs to the open file, so threads of one process
    // exclude each other too.
    m_fd = open((registry + ".categories.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
      // A signal can interrupt the wait, and then it is simply retried. Any other error gives up
      // the descriptor, which held() reports as no lock.
      if (errno != EINTR) {
        close(m_fd);
        m_fd = -1;
      }
    }
  }
  ~ListLock() {
    // Closing the descriptor also releases the flock.
    if (m_fd >= 0) close(m_fd);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string Hex(DWORD value) {
  // "0x", eight digits and the terminator take 11 bytes; 255 becomes 0x000000FF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string FilterCategory::ListKey(REFCLSID category) {
  return std::string(kDShowClassesRoot) + "/CLSID/" + GuidToString(category) + "/Instance";
}

std::string FilterCategory::InstanceKey(REFCLSID category, const std::string& instance) {
  return ListKey(category) + "/" + instance;
}

std::vector<std::string> FilterCategory::ReadList(const std::string& listKey) {
  std::vector<std::string> names;
  std::string text;
  if (!Win32RegGetString(listKey, kListValue, &text)) return names;
  size_t start = 0;
  // For "a\nb" start goes 0, 2, 4 and the loop ends past size 3. Empty pieces, as from a trailing
  // line break, are skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string FilterCategory::FilterData(const REGFILTER2& record) {
  std::string text = "version=" + std::to_string(record.dwVersion) + " merit=" + Hex(record.dwMerit) +
                     " pins=" + std::to_string(record.cPins);
  // The counts are written as the caller gave them, but the details only if the array is there:
  // two pins with a null rgPins leave just "pins=2".
  for (ULONG p = 0; p < record.cPins && record.rgPins; ++p) {
    const REGFILTERPINS& pin = record.rgPins[p];
    text += "; pin=" + WideToUtf8(pin.strName ? pin.strName : L"") + " rendered=" + std::to_string(pin.bRendered) +
            " output=" + std::to_string(pin.bOutput) + " zero=" + std::to_string(pin.bZero) +
            " many=" + std::to_string(pin.bMany) +
            " connects=" + GuidToString(pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL) +
            " types=" + std::to_string(pin.nMediaTypes);
    for (UINT t = 0; t < pin.nMediaTypes && pin.lpMediaType; ++t) {
      const REGPINTYPES& type = pin.lpMediaType[t];
      text += " type=" + GuidToString(type.clsMajorType ? *type.clsMajorType : GUID_NULL) + "/" +
              GuidToString(type.clsMinorType ? *type.clsMinorType : GUID_NULL);
    }
  }
  return text;
}

HRESULT FilterCategory::Add(REFCLSID category, const std::wstring& instance, const std::wstring& friendlyName,
                            REFCLSID filter, const REGFILTER2& record) {
  const std::string name = WideToUtf8(instance);
  // The list uses line breaks as separators, so a name that holds one would come back from
  // ReadList as two instances.
  if (name.empty() || name.find_first_of("\r\n") != std::string::npos) return E_INVALIDARG;
  ListLock lock;
  if (!lock.held()) return E_FAIL;
  const std::string key = InstanceKey(category, name);
  if (!Win32RegSetString(key, "FriendlyName", WideToUtf8(friendlyName)) ||
      !Win32RegSetString(key, "CLSID", GuidToString(filter)) ||
      !Win32RegSetString(key, "FilterData", FilterData(record)))
    return E_FAIL;
  std::vector<std::string> names = ReadList(ListKey(category));
  for (const std::string& existing : names) {
    // Registering again has already refreshed the record above; the name must not enter the list
    // twice.
    if (existing == name) return S_OK;
  }
  names.push_back(name);
  return Win32RegSetString(ListKey(category), kListValue, Join(names)) ? S_OK : E_FAIL;
}

HRESULT FilterCategory::Remove(REFCLSID category, const std::wstring& instance) {
  const std::string name = WideToUtf8(instance);
  ListLock lock;
  if (!lock.held()) return E_FAIL;
  const std::string key = InstanceKey(category, name);
  bool found = false;
  for (const char* value : {"FriendlyName", "CLSID", "FilterData"}) {
    // Only values that exist are deleted, so a record left incomplete by an earlier failure can
    // still be removed.
    if (Win32RegGetString(key, value, nullptr)) {
      found = true;
      if (!Win32RegDeleteValue(key, value)) return E_FAIL;
    }
  }
  std::vector<std::string> names = ReadList(ListKey(category));
  std::vector<std::string> kept;
  for (const std::string& existing : names) {
    if (existing != name) kept.push_back(existing);
  }
  if (kept.size() != names.size()) {
    found = true;
    // The last name takes the whole list value with it instead of leaving an empty one behind.
    const bool ok = kept.empty() ? Win32RegDeleteValue(ListKey(category), kListValue)
                                 : Win32RegSetString(ListKey(category), kListValue, Join(kept));
    if (!ok) return E_FAIL;
  }
  // Either a leftover record value or a leftover list entry counts as found. A second Remove finds
  // neither and reports kNotRegistered.
  return found ? S_OK : kNotRegistered;
}

std::vector<DShowCategoryEntry> FilterCategory::List(REFCLSID category) {
  std::vector<DShowCategoryEntry> entries;
  for (const std::string& name : ReadList(ListKey(category))) {
    const std::string key = InstanceKey(category, name);
    std::string friendly, clsidText;
    DShowCategoryEntry entry{};
    // List takes no lock, so a name may be read just before another process removes its record.
    // Such an entry is skipped and the rest are still returned.
    if (!Win32RegGetString(key, "FriendlyName", &friendly) || !Win32RegGetString(key, "CLSID", &clsidText) ||
        !GuidFromString(clsidText, &entry.clsid))
      continue;
    entry.instance = Utf8ToWide(name);
    entry.friendlyName = Utf8ToWide(friendly);
    entries.push_back(std::move(entry));
  }
  return entries;
}
