// The widget page of the special-effects window: small animated overlays (element group "Widget"),
// up to three at a time, each at its own base point; a fourth takes the oldest off. The playing
// widgets and their positions (unscaled landscape values) are stored and restored at the next start.
//
// Threads: the UI thread.
#pragma once

#include "core/SettingsRecords.h"
#include "effects/CCamStoreTab.h"
#include "flairtext/IFlairtextManager.h"

class CCamWidgetTab : public CCamStoreTab {
 public:
  static constexpr int kMaxPlaying = 3;
  // The engine's answer buffer; with at most three playing it is never full.
  static constexpr unsigned kItemBuffer = 13;

  explicit CCamWidgetTab(DuiLib::CPaintManagerUI* manager);

  // Plays the stored widgets again at their stored places.
  void ReadWidgetSeting();
  // Stores the playing widgets and their base points.
  void SaveWidgetPositions();
  void RemoveWidget(const std::wstring& name, EffectCategory category, bool keepSelected);
  void RemoveAllWidgets();
  // Moves the widget at position index of the engine's playing widgets to point (output pixels).
  void MoveWidget(int index, const POINT* point);
  void SetCanvasSize(int width, int height);
  void SetCanvasSizeOnly(int width, int height);

 protected:
  void OnSelChanged(DuiLib::TNotifyUI& msg) override;

 private:
  bool Portrait() const { return m_canvasWidth < m_canvasHeight; }
  // The playing widgets, oldest first; 0 without engine.
  unsigned PlayingWidgets(SubtitleItem* items) const;
  void StartWidget(const EffectItem& item, int x, int y);
  // Base points times the factors, or divided by them.
  void StorePlaying(BeautificationSettings& record, const SubtitleItem* items, unsigned count, double fx, double fy,
                    bool divide);
};
