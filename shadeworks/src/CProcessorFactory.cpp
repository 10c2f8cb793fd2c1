/*
 * Makes and frees the GPU combiner and the two rectangle filters, handing them out as interfaces
 * so callers need no concrete type. Allocation uses the non-throwing new, so running out of memory
 * gives null, which the Destroy calls accept.
 */
#include "shadeworks/CProcessorFactory.h"

#include <new>

#include "src/CGPUCombiner.h"
#include "src/CGPUDrawRectangleFilter.h"
#include "src/CGPUFillRectangleFilter.h"

IGPUCombiner* CProcessorFactory::CreateCombiner() { return new (std::nothrow) CGPUCombiner(); }

void CProcessorFactory::DestroyCombiner(IGPUCombiner* p) { delete p; }

IGPUDrawRectangleFilter* CProcessorFactory::CreateDrawRectFilter() {
  return new (std::nothrow) CGPUDrawRectangleFilter();
}

void CProcessorFactory::DestroyDrawRectangleFilter(IGPUDrawRectangleFilter* p) { delete p; }

IGPUFillRectangleFilter* CProcessorFactory::CreateFillRectFilter() {
  return new (std::nothrow) CGPUFillRectangleFilter();
}

void CProcessorFactory::DestroyFillRectFilter(IGPUFillRectangleFilter* p) { delete p; }
