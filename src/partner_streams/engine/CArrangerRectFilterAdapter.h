// The GPU library's outline filter behind the arrangers' outline interface.
// Threads: as IArrangerRectFilter (the output thread, with its GL context current).
#pragma once

#include "core/layouts/IArrangerRectFilter.h"

class IGPUDrawRectangleFilter;

class CArrangerRectFilterAdapter : public IArrangerRectFilter {
 public:
  // Takes ownership of filter (destroyed through the GPU library's factory).
  explicit CArrangerRectFilterAdapter(IGPUDrawRectangleFilter* filter) : m_filter(filter) {}
  ~CArrangerRectFilterAdapter() override;
  CArrangerRectFilterAdapter(const CArrangerRectFilterAdapter&) = delete;
  CArrangerRectFilterAdapter& operator=(const CArrangerRectFilterAdapter&) = delete;

  void Init() override;
  void Uninit() override;
  void Draw() override;
  void DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) override;
  void SetRect(const RECT* rect, int width, int height) override;
  void SetColor(int colorref) override;

 private:
  IGPUDrawRectangleFilter* m_filter;
};
