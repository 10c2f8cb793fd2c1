/*
 * Forwards each outline call unchanged to the GPU library's filter and destroys that filter
 * through its factory together with the adapter.
 */
#include "engine/CArrangerRectFilterAdapter.h"

#include "shadeworks/CProcessorFactory.h"

CArrangerRectFilterAdapter::~CArrangerRectFilterAdapter() { CProcessorFactory::DestroyDrawRectangleFilter(m_filter); }

// m_filter is not tested here or below, so build the adapter only over a non-null filter.
void CArrangerRectFilterAdapter::Init() { m_filter->Init(); }
void CArrangerRectFilterAdapter::Uninit() { m_filter->Uninit(); }
void CArrangerRectFilterAdapter::Draw() { m_filter->Draw(); }
void CArrangerRectFilterAdapter::DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) {
  m_filter->DrawToBuffer(pixels, rect, width, height);
}
void CArrangerRectFilterAdapter::SetRect(const RECT* rect, int width, int height) {
  m_filter->SetRect(rect, width, height);
}
void CArrangerRectFilterAdapter::SetColor(int colorref) { m_filter->SetColor(colorref); }
