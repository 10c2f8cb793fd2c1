// CProcessorFactory's processor and face-effects adapter pairs (the combiner and rectangle filter
// pairs are in CProcessorFactory.cpp).
#include <new>

#include "shadeworks/CProcessorFactory.h"
#include "src/CNamaColorEffects.h"
#include "src/CShadeworks.h"

IShadeworks* CProcessorFactory::CreateShadeworks(HWND notifyWindow) {
  try {
    return new CShadeworks(notifyWindow);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CProcessorFactory::DestroyShadeworks(IShadeworks* p) { delete p; }

INamaEffects* CProcessorFactory::CreateNamaEffects() { return new (std::nothrow) CNamaColorEffects(nullptr); }

void CProcessorFactory::DestroyNamaEffects(INamaEffects* p) { delete p; }
