// The GPU library's exported factory: static Create and Destroy pairs for the objects it hands out.
// Create returns null only when memory for the object cannot be had and touches no GL, so it may run
// without a current context. Every Destroy accepts null; when it returns the object is gone. Destroy
// an object after its Uninit, or with the GL context it used current.
// Threads: any thread for Create; Destroy on the thread that may release the object's GL objects.
#pragma once

#include "shadeworks/IGPUCombiner.h"
#include "shadeworks/IGPUDrawRectangleFilter.h"
#include "shadeworks/IGPUFillRectangleFilter.h"
#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API CProcessorFactory {
 public:
  CProcessorFactory(const CProcessorFactory&) = default;
  CProcessorFactory& operator=(const CProcessorFactory&) = default;

  static IGPUCombiner* CreateCombiner();
  static void DestroyCombiner(IGPUCombiner* p);
  static IGPUDrawRectangleFilter* CreateDrawRectFilter();
  static void DestroyDrawRectangleFilter(IGPUDrawRectangleFilter* p);
  static IGPUFillRectangleFilter* CreateFillRectFilter();
  static void DestroyFillRectFilter(IGPUFillRectangleFilter* p);

 protected:
  CProcessorFactory() = default;
  virtual ~CProcessorFactory() = default;
};
