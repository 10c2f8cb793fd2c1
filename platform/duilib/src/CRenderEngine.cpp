/*
 * Public entry points that forward to the render functions, which do the work. A null string is
 * replaced by an empty one on the way, so callers may pass null text or image names.
 */
#include "duilib/CRenderEngine.h"

#include <utility>

#include "Render.h"

namespace DuiLib {

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml) {
  return render::MeasureText(pManager, pstrText ? pstrText : L"", iFont, bHtml);
}

int CRenderEngine::GetMissingGlyphCount(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml) {
  return render::CountMissingGlyphs(pManager, pstrText ? pstrText : L"", iFont, bHtml);
}

CRenderEngine::PictureFailureHandler CRenderEngine::SetPictureFailureHandler(PictureFailureHandler handler) {
  return render::SetPictureFailureHandler(std::move(handler));
}

bool CRenderEngine::CanReadImage(LPCTSTR pstrImage) { return render::CanReadImage(pstrImage ? pstrImage : L""); }

}  // namespace DuiLib
