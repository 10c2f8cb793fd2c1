/*
 * Counts a shared source's openers; ReleaseUse turns false at zero.
 */
#include "core/sources/CStreamBase.h"

void CStreamBase::AddUse() { ++m_useCount; }

bool CStreamBase::ReleaseUse() {
  --m_useCount;
  return m_useCount > 0;
}

void CStreamBase::ResetUseCount() { m_useCount = 0; }
