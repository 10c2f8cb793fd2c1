// The GPU library's exported factory: static Create and Destroy pairs for the objects it hands out.
// Create returns null only when memory for the object cannot be had and touches no GL, so it may run
// without a current context. Every Destroy accepts null; when it returns the object is gone. Destroy
// an object after its Uninit, or with the GL context it used current.
// Threads: any thread for Create; Destroy on the thread that may release the object's GL objects.
#pragma once

#include "shadeworks/IGPUCombiner.h"
#include "shadeworks/IGPUDrawRectangleFilter.h"
#include "shadeworks/IGPUFillRectangleFilter.h"
#include "shadeworks/INamaEffects.h"
#include "shadeworks/IShadeworks.h"
#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API CProcessorFactory {
 public:
  CProcessorFactory(const CProcessorFactory&) = default;
  CProcessorFactory& operator=(const CProcessorFactory&) = default;

  // The processor; notifyWindow receives its messages (null: the posting thread's queue).
  static IShadeworks* CreateShadeworks(HWND notifyWindow);
  static void DestroyShadeworks(IShadeworks* p);
  static IGPUCombiner* CreateCombiner();
  static void DestroyCombiner(IGPUCombiner* p);
  static IGPUDrawRectangleFilter* CreateDrawRectFilter();
  static void DestroyDrawRectangleFilter(IGPUDrawRectangleFilter* p);
  static IGPUFillRectangleFilter* CreateFillRectFilter();
  static void DestroyFillRectFilter(IGPUFillRectangleFilter* p);
  // A face-effects adapter used on its own (no window: its messages go to the posting thread).
  // Destroying it does not tear the kit down: call INamaEffects::Uninit first.
  static INamaEffects* CreateNamaEffects();
  static void DestroyNamaEffects(INamaEffects* p);

 protected:
  CProcessorFactory() = default;
  virtual ~CProcessorFactory() = default;
};
