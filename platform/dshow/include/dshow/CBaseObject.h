// Root of every object of the base classes: a debug name and the count that lets a module tell
// whether it may be unloaded.
#pragma once

#include <atomic>

#include "dshow/com.h"

class DSHOW_API CBaseObject {
 public:
  explicit CBaseObject(LPCWSTR name);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  // Counts this object among the live objects of the module that made it, until it is destroyed.
  // Called once, by the class factory, right after creation.
  void CountInModule(std::atomic<long>* moduleObjects);
  LPCWSTR Name() const { return m_name; }

 private:
  LPCWSTR m_name;
  std::atomic<long>* m_moduleObjects = nullptr;
};
