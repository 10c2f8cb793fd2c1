// Laying out and painting a window of 200 controls, and a synthetic click's way to its
// notification, beside painting one plain rectangle of the window's size (the floor any paint
// pays).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "duilib/CDialogBuilder.h"
#include "duilib/WindowImplBase.h"

using namespace DuiLib;

namespace {

constexpr int kW = 800, kH = 600;

// 20 rows of 10 controls: buttons, options, labels with text, sliders, edits.
std::string Skin200() {
  std::string xml =
      "<Window size=\"800,600\"><Font id=\"0\" name=\"WenQuanYi Zen Hei\" size=\"12\" />"
      "<VerticalLayout name=\"root\" bkcolor=\"#FFF0F0F0\">";
  const char* kinds[] = {"Button", "Option", "Label", "Slider", "Edit"};
  for (int row = 0; row < 20; ++row) {
    xml += "<HorizontalLayout height=\"30\" childpadding=\"2\">";
    for (int col = 0; col < 10; ++col) {
      const int i = row * 10 + col;
      xml += std::string("<") + kinds[i % 5] + " name=\"c" + std::to_string(i) + "\" text=\"控件 " + std::to_string(i) +
             "\" bkcolor=\"#FF" + (i % 2 ? "C0D0E0" : "E0D0C0") + "\" font=\"0\" />";
    }
    xml += "</HorizontalLayout>";
  }
  return xml + "</VerticalLayout></Window>";
}

void BM_LayoutAndPaint200Controls(benchmark::State& state) {
  CPaintManagerUI pm;
  CDialogBuilder b;
  CControlUI* root = b.CreateFromText(Skin200().c_str(), nullptr, &pm);
  pm.AttachDialog(root);
  pm.SetInitSize(kW, kH);
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    pm.NeedUpdate();  // the whole tree is laid out again, as after a resize
    pm.Render(px.data(), kW, kH);
    benchmark::DoNotOptimize(px.data());
  }
}
BENCHMARK(BM_LayoutAndPaint200Controls)->Unit(benchmark::kMicrosecond);

void BM_PaintPlainRectangle(benchmark::State& state) {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                             CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_rectangle(cr, 0, 0, kW, kH);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    benchmark::DoNotOptimize(px.data());
  }
}
BENCHMARK(BM_PaintPlainRectangle)->Unit(benchmark::kMicrosecond);

class BenchWnd : public WindowImplBase {
 public:
  int clicks = 0;
  void OnClick(TNotifyUI&) override { ++clicks; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"BenchWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return L"Bench200.xml"; }
};

// Press and release posted to the window's queue, as the windows layer posts the X server's
// events; the time runs until the button's "click" has reached the window.
void BM_SyntheticClickToNotification(benchmark::State& state) {
  char tmpl[] = "/tmp/duilib_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = tmpl;
  std::ofstream(dir + "/Bench200.xml") << Skin200();
  CPaintManagerUI::SetResourcePath(Utf8ToWide(dir).c_str());
  BenchWnd wnd;
  if (!wnd.Create(nullptr, L"bench", WS_POPUP, 0, 0, 0, kW, kH)) {
    state.SkipWithError("window not created");
    return;
  }
  CPaintManagerUI& pm = wnd.GetPaintManager();
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  pm.Render(px.data(), kW, kH);  // laid out
  const RECT r = pm.FindControl(L"c100")->GetPos();
  const LPARAM at = MakeMouseLParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  for (auto _ : state) {
    const int before = wnd.clicks;
    PostMessageW(wnd.GetHWND(), msg::kLButtonDown, MK_LBUTTON, at);
    PostMessageW(wnd.GetHWND(), msg::kLButtonUp, 0, at);
    MSG m{};
    while (wnd.clicks == before && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  if (wnd.clicks != static_cast<int>(state.iterations())) state.SkipWithError("a click went missing");
  DestroyWindow(wnd.GetHWND());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SyntheticClickToNotification)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
