// How many saves every process has made under one named mutex, kept in a small shared object
// "<mutex>.saves" (eight bytes). A reader that caches a file holds the object while it caches; a
// reader that holds the mutex and sees the count it saw before knows no writer of ours replaced
// the file since. Writers count through the object only while some reader holds it, so the
// object lives exactly as long as a reader: the last holder's close removes it, as for every
// named object.
//
// Threads: any thread; Read and CountSave are atomic on the shared count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SharedSaveCount {
 public:
  // Opens the count of mutexName, creating it when no process holds it, and keeps it open while
  // the result (or another hold of this process on the same name) lives. Null when it cannot be
  // had: then nothing may be taken as unchanged.
  static std::shared_ptr<SharedSaveCount> Hold(const wchar_t* mutexName);
  // Counts one save under mutexName up, with the mutex held: through this process's hold, else
  // through the object a reader of another process holds; nothing when no reader holds it.
  static void CountSave(const wchar_t* mutexName);

  // When it returns this process no longer holds the object (unless another hold of it lives);
  // the last holder of all removed it.
  ~SharedSaveCount();
  SharedSaveCount(const SharedSaveCount&) = delete;
  SharedSaveCount& operator=(const SharedSaveCount&) = delete;

  uint64_t Read() const;

 private:
  SharedSaveCount(void* mapping, uint64_t* count) : m_mapping(mapping), m_count(count) {}
  static std::string ObjectName(const wchar_t* mutexName);

  void* m_mapping;
  uint64_t* m_count;
};
