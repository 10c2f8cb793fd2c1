// For every layout mode, the source types the mode may show, in order of preference. The engine
// fills the places of the current layout from the running sources with these lists.
#pragma once

// No state: any thread, no lock.
class CStreamsPriorityManager {
 public:
  CStreamsPriorityManager();
  virtual ~CStreamsPriorityManager();

  // Length of the mode's list.
  int GetCount(int mode) const;
  // The type at 0-based index of the mode's list; 0 (no type) outside the list.
  int GetType(int mode, int index) const;
  // Whether the mode's list holds the type.
  bool Contains(int mode, int type) const;
};
