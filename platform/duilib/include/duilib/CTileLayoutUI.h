// Children in rows of a fixed column count, each cell the size of its child (or of the item size).
// UI thread only.
#pragma once

#include "duilib/CContainerUI.h"

namespace DuiLib {

class DUILIB_API CTileLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  int GetColumns() const { return m_nColumns; }
  void SetColumns(int nCols);
  SIZE GetItemSize() const { return m_szItem; }
  void SetItemSize(SIZE szItem);
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  void LayoutChildren(RECT rc) override;
  int m_nColumns = 1;
  SIZE m_szItem{0, 0};
};

}  // namespace DuiLib
