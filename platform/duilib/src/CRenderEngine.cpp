#include "duilib/CRenderEngine.h"

#include "Render.h"

namespace DuiLib {

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml) {
  return render::MeasureText(pManager, pstrText ? pstrText : L"", iFont, bHtml);
}

int CRenderEngine::GetMissingGlyphCount(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml) {
  return render::CountMissingGlyphs(pManager, pstrText ? pstrText : L"", iFont, bHtml);
}

}  // namespace DuiLib
