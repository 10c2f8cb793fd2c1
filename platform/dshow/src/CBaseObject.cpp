#include "dshow/CBaseObject.h"

CBaseObject::CBaseObject(LPCWSTR name) : m_name(name) {}

CBaseObject::~CBaseObject() {
  // Last thing the object does: once the count is zero the module may be unloaded.
  if (m_moduleObjects) m_moduleObjects->fetch_sub(1);
}

void CBaseObject::CountInModule(std::atomic<long>* moduleObjects) {
  if (m_moduleObjects || !moduleObjects) return;
  m_moduleObjects = moduleObjects;
  m_moduleObjects->fetch_add(1);
}
