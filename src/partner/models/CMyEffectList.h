// The ordered list behind a strip of applied effects: at most one entry of every category except
// widgets, which keep up to three. It only holds entries; its owner turns the effects on and off
// and rebuilds its strip after each change.
//
// Threads: the owner's thread (the UI thread); no locking.
#pragma once

#include <vector>

#include "models/MyEffectEntry.h"

class CMyEffectList {
 public:
  static constexpr int kMaxWidgets = 3;

  CMyEffectList() = default;
  virtual ~CMyEffectList() = default;

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // False, out unchanged, when index lies outside the list.
  bool GetAt(int index, MyEffectEntry& out) const;
  int CountCategory(EffectCategory category) const;
  // Same category and same name (case-sensitive); index and text are not compared.
  bool Contains(const MyEffectEntry& entry) const;
  // False when an equal entry is present or a fourth widget is offered. Any other category replaces
  // its previous entry, and the new one goes last.
  bool Add(const MyEffectEntry& entry);
  // An index outside the list changes nothing.
  void RemoveAt(int index);
  void RemoveAll() { m_entries.clear(); }

 private:
  std::vector<MyEffectEntry> m_entries;
};
