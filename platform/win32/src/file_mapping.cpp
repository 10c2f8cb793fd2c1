// Memory-backed file mappings: named ones are per-user shared-memory objects that live while any
// process holds a handle or a view; views are MAP_SHARED mappings of them.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "named_shm.h"
#include "object.h"

namespace {

// The kernel object behind a mapping handle. It holds only a share of the memory object; views are
// recorded apart in ViewTable.
class FileMapping : public Win32Object {
 public:
  explicit FileMapping(std::shared_ptr<Win32NamedShm> shm) : shm_(std::move(shm)) {}
  const std::shared_ptr<Win32NamedShm>& shm() const { return shm_; }

 private:
  std::shared_ptr<Win32NamedShm> shm_;  // views share it, so the mapping outlives its last handle
};

// What UnmapViewOfFile needs for one view: the length for munmap, and a share that keeps the
// memory object alive after the handles are closed.
struct View {
  size_t length;
  std::shared_ptr<Win32NamedShm> shm;
};

// Keyed by the exact address mmap returned. The lock guards the map, not the memory of the views.
struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> views;
};

// Never destroyed: views may be unmapped by exit-time code of any module.
ViewTable& Views() {
  static ViewTable* table = new ViewTable;
  return *table;
}

HANDLE Register(std::shared_ptr<Win32NamedShm> shm) {
  auto* mapping = new FileMapping(std::move(shm));
  Win32RegisterObject(mapping);
  return mapping;
}

HANDLE CreateMapping(HANDLE file, DWORD sizeHigh, DWORD sizeLow, const std::string& name) {
  // Only mappings backed by memory exist here.
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The two halves form one 64-bit size: sizeHigh 1 with sizeLow 0 asks for 4 GiB. Zero is
  // refused, as there is no file whose size could stand in.
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name.empty()) {
    auto shm = Win32NamedShm::Anonymous(size);
    if (!shm) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    HANDLE h = Register(std::move(shm));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  auto opened = Win32NamedShm::Open(name, true, size, nullptr);
  if (!opened.shm) {
    SetLastError(opened.error);
    return nullptr;
  }
  // The last error is set after registering because it alone tells the caller whether the mapping
  // is new or was there before; the handle is valid in both cases.
  HANDLE h = Register(std::move(opened.shm));
  // As on Windows, an existing mapping keeps its own size.
  SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Unlike CreateMapping, an empty name is an error here: an anonymous mapping has no name to be
// found by.
HANDLE OpenMapping(const std::string& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto opened = Win32NamedShm::Open(name, false, 0, nullptr);
  if (!opened.shm) {
    SetLastError(opened.error);
    return nullptr;
  }
  HANDLE h = Register(std::move(opened.shm));
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const wchar_t* name) {
  return CreateMapping(file, sizeHigh, sizeLow, Win32WideNameToUtf8(name));
}

// A null name becomes an empty one, which CreateMapping takes as a request for an anonymous
// mapping.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const char* name) {
  return CreateMapping(file, sizeHigh, sizeLow, name ? std::string(name) : std::string());
}

HANDLE OpenFileMappingW(DWORD access, BOOL inherit, const wchar_t* name) {
  return OpenMapping(Win32WideNameToUtf8(name));
}

HANDLE OpenFileMappingA(DWORD access, BOOL inherit, const char* name) {
  return OpenMapping(name ? std::string(name) : std::string());
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offHigh, DWORD offLow, size_t bytes) {
  Win32ObjectRef ref(mapping);
  FileMapping* fm = ref.As<FileMapping>();
  if (!fm) return nullptr;
  int prot;
  // Write access also grants reading and is tested first, so it decides when both bits are set.
  if (access & FILE_MAP_WRITE) {
    prot = PROT_READ | PROT_WRITE;
  } else if (access & FILE_MAP_READ) {
    prot = PROT_READ;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offHigh) << 32) | offLow;
  const size_t size = fm->shm()->size();
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes only page-aligned offsets. The offset must also lie inside the mapping, which keeps
  // size - offset above zero in the steps below.
  if (offset % page != 0 || offset >= size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zero bytes means the rest of the mapping: offset 4096 in a mapping of 10000 bytes gives a view
  // of 5904.
  const size_t length = bytes ? bytes : static_cast<size_t>(size - offset);
  // Compared by subtraction, since offset + length could overflow for a huge request.
  if (length > size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* view = mmap(nullptr, length, prot, MAP_SHARED, fm->shm()->fd(), static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views[view] = View{length, fm->shm()};
  return view;
}

BOOL UnmapViewOfFile(const void* view) {
  std::shared_ptr<Win32NamedShm> last;  // released outside the table lock: may remove the object
  {
    ViewTable& table = Views();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.views.find(view);
    // Only the start address that MapViewOfFile returned is found; a pointer into the middle of a
    // view is refused.
    if (it == table.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Unmapping and erasing happen under one hold of the lock. Otherwise another thread could be
    // given the same address by mmap and record its view before the erase, which would then remove
    // the new entry.
    munmap(const_cast<void*>(view), it->second.length);
    last = std::move(it->second.shm);
    table.views.erase(it);
  }
  return TRUE;
}

// The length recorded at mapping time, not rounded up to whole pages; 0 for an address that starts
// no view.
size_t Win32ViewSize(const void* view) {
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.views.find(view);
  return it == table.views.end() ? 0 : it->second.length;
}
