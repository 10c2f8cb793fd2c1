// What the layout engine needs from outside itself: the GPU library's outline filter and the two
// game arrangers. The engine hands one implementation to the arranger manager; it must outlive the
// manager. Each operation may answer null, and every caller then goes on without that object.
#pragma once

class CArranger;
class IArrangerRectFilter;

class IArrangerCollaborators {
 public:
  // Output thread, with its GL context current. A new, not yet initialised outline filter, or null.
  virtual IArrangerRectFilter* CreateDrawRectFilter() = 0;
  // Output thread. Null is ignored. When it returns the filter is gone.
  virtual void DestroyDrawRectangleFilter(IArrangerRectFilter* filter) = 0;
  // Any thread, under the arranger manager's lock. A new game arranger for portrait output (width
  // below height) or for landscape output, or null. The manager owns it and deletes it with delete.
  virtual CArranger* CreateGameArranger(bool portrait) = 0;

 protected:
  virtual ~IArrangerCollaborators() = default;
};
