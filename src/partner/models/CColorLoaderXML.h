// A colour-filter or colour-style list: the effect list's tables plus one colour record per
// position, in file order.
//
// Threads: as CEffectLoaderXML.
#pragma once

#include <vector>

#include "models/CEffectLoaderXML.h"

class CColorLoaderXML : public CEffectLoaderXML {
 public:
  // Reads "EffectList/<file>"; the key is the file name without ".json". The colour records are
  // emptied first, the item and order tables are not.
  virtual void LoadColorList(const wchar_t* file);
  // The colour record at the lowest position holding the name; the empty record (kind 0, empty
  // texts) when the name is not listed or that position has no colour record.
  ColorItem GetColorItem(const wchar_t* name) const;

 private:
  std::vector<ColorItem> m_colors;
};
