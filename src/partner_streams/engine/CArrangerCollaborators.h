// What the engine hands the arranger manager: the GPU library's outline filter and the game
// arrangers. Lives inside the engine object, so it outlives the arranger manager.
// Threads: as IArrangerCollaborators.
#pragma once

#include "core/layouts/IArrangerCollaborators.h"

class CArrangerCollaborators : public IArrangerCollaborators {
 public:
  CArrangerCollaborators() = default;
  ~CArrangerCollaborators() override = default;
  CArrangerCollaborators(const CArrangerCollaborators&) = delete;
  CArrangerCollaborators& operator=(const CArrangerCollaborators&) = delete;

  IArrangerRectFilter* CreateDrawRectFilter() override;
  void DestroyDrawRectangleFilter(IArrangerRectFilter* filter) override;
  // The portrait or the landscape game arranger over the skin beside the executable.
  CArranger* CreateGameArranger(bool portrait) override;
};
