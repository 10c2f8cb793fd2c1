#include "core/SharedSaveCount.h"

#include <map>
#include <mutex>

#include "win32/base.h"

namespace {

// This process's holds by mutex name. Never destroyed: a hold may be released by exit-time code.
struct Holds {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<SharedSaveCount>> byName;  // by user tag and object name
};

Holds& ProcessHolds() {
  static Holds* holds = new Holds;
  return *holds;
}

void CountUp(uint64_t* count) { __atomic_add_fetch(count, 1, __ATOMIC_ACQ_REL); }

// The run's namespace is part of the key: a test may change it while the program runs.
std::string HoldKey(const std::string& objectName) {
  std::string tag;
  return Win32UserTag(&tag) ? tag + "." + objectName : std::string();
}

}  // namespace

std::string SharedSaveCount::ObjectName(const wchar_t* mutexName) {
  return WideToUtf8(std::wstring(mutexName ? mutexName : L"") + L".saves");
}

std::shared_ptr<SharedSaveCount> SharedSaveCount::Hold(const wchar_t* mutexName) {
  const std::string name = ObjectName(mutexName);
  const std::string key = HoldKey(name);
  if (key.empty()) return nullptr;
  Holds& holds = ProcessHolds();
  std::lock_guard<std::mutex> guard(holds.lock);
  if (std::shared_ptr<SharedSaveCount> held = holds.byName[key].lock()) return held;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(uint64_t), name.c_str());
  if (!mapping) return nullptr;
  auto* count = static_cast<uint64_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!count) {
    CloseHandle(mapping);
    return nullptr;
  }
  std::shared_ptr<SharedSaveCount> held(new SharedSaveCount(mapping, count));
  holds.byName[key] = held;
  return held;
}

void SharedSaveCount::CountSave(const wchar_t* mutexName) {
  const std::string name = ObjectName(mutexName);
  Holds& holds = ProcessHolds();
  std::lock_guard<std::mutex> guard(holds.lock);
  auto found = holds.byName.find(HoldKey(name));
  if (found != holds.byName.end()) {
    if (std::shared_ptr<SharedSaveCount> held = found->second.lock()) {
      CountUp(held->m_count);
      return;
    }
  }
  // Only a live holder keeps the object: when none is left there is no cache to tell.
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  if (!mapping) return;
  if (auto* count = static_cast<uint64_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))) {
    CountUp(count);
    UnmapViewOfFile(count);
  }
  CloseHandle(mapping);
}

SharedSaveCount::~SharedSaveCount() {
  UnmapViewOfFile(m_count);
  CloseHandle(static_cast<HANDLE>(m_mapping));
}

uint64_t SharedSaveCount::Read() const { return __atomic_load_n(m_count, __ATOMIC_ACQUIRE); }
