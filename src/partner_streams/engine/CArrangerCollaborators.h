// What the engine hands the arranger manager: the GPU library's outline filter and the game
// arrangers. Lives inside the engine object, so it outlives the arranger manager.
// Threads: as IArrangerCollaborators.
#pragma once

#include "IArrangerCollaborators.h"

class CArrangerCollaborators : public IArrangerCollaborators {
 public:
  CArrangerCollaborators() = default;
  ~CArrangerCollaborators() override = default;
  CArrangerCollaborators(const CArrangerCollaborators&) = delete;
  CArrangerCollaborators& operator=(const CArrangerCollaborators&) = delete;

  IArrangerRectFilter* CreateDrawRectFilter() override;
  void DestroyDrawRectangleFilter(IArrangerRectFilter* filter) override;
  // Null until the game arrangers join the engine: the game modes then compose nothing.
  CArranger* CreateGameArranger(bool portrait) override;
};
