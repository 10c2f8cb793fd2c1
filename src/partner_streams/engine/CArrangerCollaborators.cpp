/*
 * Makes and frees the GPU outline filter, wrapped in an adapter, and creates the game arrangers.
 */
#include "engine/CArrangerCollaborators.h"

#include <new>

#include "core/layouts/CCaddowGameArranger.h"
#include "core/layouts/CHorizontalGameArranger.h"
#include "engine/CArrangerRectFilterAdapter.h"
#include "shadeworks/CProcessorFactory.h"

IArrangerRectFilter* CArrangerCollaborators::CreateDrawRectFilter() {
  IGPUDrawRectangleFilter* filter = CProcessorFactory::CreateDrawRectFilter();
  if (!filter) return nullptr;
  auto* adapter = new (std::nothrow) CArrangerRectFilterAdapter(filter);
  // The adapter would have owned the filter; without one it must go back to the factory here.
  if (!adapter) CProcessorFactory::DestroyDrawRectangleFilter(filter);
  return adapter;
}

void CArrangerCollaborators::DestroyDrawRectangleFilter(IArrangerRectFilter* filter) {
  // The cast is unchecked, so pass only filters from CreateDrawRectFilter.
  delete static_cast<CArrangerRectFilterAdapter*>(filter);
}

CArranger* CArrangerCollaborators::CreateGameArranger(bool portrait) {
  if (portrait) return new (std::nothrow) CCaddowGameArranger();
  return new (std::nothrow) CHorizontalGameArranger();
}
