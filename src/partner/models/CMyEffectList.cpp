/*
 * Keeps the one-entry-per-category rule by checking it in Add, the one method here that inserts.
 */
#include "models/CMyEffectList.h"

#include <algorithm>

bool CMyEffectList::GetAt(int index, MyEffectEntry& out) const {
  if (index < 0 || index >= GetCount()) return false;
  out = m_entries[static_cast<size_t>(index)];
  return true;
}

int CMyEffectList::CountCategory(EffectCategory category) const {
  return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                        [&](const MyEffectEntry& e) { return e.category == category; }));
}

bool CMyEffectList::Contains(const MyEffectEntry& entry) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const MyEffectEntry& e) { return e.category == entry.category && e.name == entry.name; });
}

bool CMyEffectList::Add(const MyEffectEntry& entry) {
  // Tested before the erase below; otherwise offering an entry already present would remove it and
  // append it again at the end.
  if (Contains(entry)) return false;
  if (entry.category == kCategoryWidgets) {
    if (CountCategory(kCategoryWidgets) >= kMaxWidgets) return false;
  } else {
    // With scene A and widget W in the list, adding scene B leaves W, B.
    std::erase_if(m_entries, [&](const MyEffectEntry& e) { return e.category == entry.category; });
  }
  m_entries.push_back(entry);
  return true;
}

void CMyEffectList::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Later entries move down by one, so remove several from the highest index down.
  m_entries.erase(m_entries.begin() + index);
}
