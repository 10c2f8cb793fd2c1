/*
 * Starts, limits, moves and stops the page's overlays through the stream engine and stores their
 * names and places. The engine is asked what is playing whenever that matters; no member holds a
 * copy, and its answer drives the cells, the stored record and the moves. Settings are changed by
 * reading the whole record, setting its widget fields and writing the whole record back. Stored
 * positions are in landscape units, so the canvas size has to be known before stored widgets
 * start: it selects the factors.
 */
#include "effects/CCamWidgetTab.h"

#include <algorithm>
#include <cwchar>

#include "core/CSettings.h"
#include "effects/EffectPageTools.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "partner_streams/ISorvelStreams.h"

using namespace DuiLib;

namespace {

constexpr CCamStoreTab::Look kWidgetLook{
    L"CamWidget.xml", L"titleLayoutWidget", L"Widgets", kCategoryWidgets, 80, 105, 60, L"optWidget", false, false};
// Landscape to portrait factors: an element of 540 by 960 becomes 455 by 1920, fractions cut off.
constexpr double kPortraitX = 0.84375, kPortraitY = 2.0;
// The reciprocals of the pair above, for multiplying back to landscape units.
constexpr double kSavePortraitX = 1.1851852, kSavePortraitY = 0.5;

}  // namespace

CCamWidgetTab::CCamWidgetTab(CPaintManagerUI* manager) : CCamStoreTab(manager, kWidgetLook) {}

// count goes in as the capacity of items and comes back as the number filled in, so items needs
// room for kItemBuffer entries. A nonzero result from the engine is treated as nothing playing.
unsigned CCamWidgetTab::PlayingWidgets(SubtitleItem* items) const {
  if (!m_streams) return 0;
  unsigned count = kItemBuffer;
  if (!m_streams->GetFlairtextItems(GetFlashElementName(kCategoryWidgets), items, &count)) return 0;
  return count;
}

// Uses m_streams without a test, so callers check it first. x and y must already be scaled for the
// canvas; only the element's size is scaled here.
void CCamWidgetTab::StartWidget(const EffectItem& item, int x, int y) {
  const double sx = Portrait() ? kPortraitX : 1.0, sy = Portrait() ? kPortraitY : 1.0;
  FlashPackageConfig config = MakeElement(item, RECT{0, 0, static_cast<LONG>(540 * sx), static_cast<LONG>(960 * sy)});
  m_streams->StartFlairtext(item.name, GetFlashElementName(kCategoryWidgets), &config, 1, x, y, true, 0);
  FreeFlashPackageConfig(&config);
}

// Both ways of scaling lead to the same stored value: in portrait a y of 600 becomes 300, divided
// by 2.0 or multiplied by 0.5. widgetCount takes count as given while at most kMaxPlaying entries
// are written, so a reader has to cap it.
void CCamWidgetTab::StorePlaying(BeautificationSettings& record, const SubtitleItem* items, unsigned count, double fx,
                                 double fy, bool divide) {
  record.widgetCount = static_cast<int32_t>(count);
  for (unsigned i = 0; i < std::min<unsigned>(count, kMaxPlaying); ++i) {
    std::wcsncpy(record.widgetInfo[i].widgetName, items[i].key, kSettingsTextChars - 1);
    POINT base{};
    if (m_streams) m_streams->GetFlairtextBasePt(items[i].key, &base);
    record.widgetInfo[i].x = static_cast<int32_t>(divide ? base.x / fx : base.x * fx);
    record.widgetInfo[i].y = static_cast<int32_t>(divide ? base.y / fy : base.y * fy);
  }
}

void CCamWidgetTab::OnSelChanged(TNotifyUI& msg) {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  COptionLayoutUI* cell = ClickedCell(msg);
  if (!cell || !m_loader) return;
  const bool wasSelected = cell->IsSelected();
  EffectItem item{};
  m_loader->GetItemByName(cell->GetName(), item);
  // Without its file the widget cannot start: the download is queued, the cell is unselected
  // again, and neither the handler nor the stored record hears of the click.
  if (!EffectFileExists(item.effectPath)) {
    QueueDownload(item);
    cell->Selected(false, true);
    return;
  }
  const MyEffectEntry entry = EntryOf(item);
  SubtitleItem items[kItemBuffer] = {};
  unsigned count = PlayingWidgets(items);
  // A click on a cell that was already selected brings no fourth widget, so nothing has to give
  // way then.
  if (count == kMaxPlaying && !wasSelected && items[0].key[0] != 0 && m_streams) {
    // The oldest widget makes room.
    if (COptionLayoutUI* oldest = FindCell(items[0].key)) oldest->Selected(false, false);
    const MyEffectEntry oldestEntry{kCategoryWidgets, -1, L"", items[0].key};
    if (m_handler) m_handler->OnRemoveMyEffect(&oldestEntry);
  }
  if (m_handler) {
    const int result = wasSelected ? m_handler->OnRemoveMyEffect(&entry) : m_handler->OnAddMyEffect(&entry);
    if (wasSelected && result == 0) return;
    if (result == 1) return;
    if (result == 2) cell->Selected(false, true);
  }
  const double sx = Portrait() ? kPortraitX : 1.0, sy = Portrait() ? kPortraitY : 1.0;
  if (m_streams) {
    if (!EffectFileExists(item.effectPath)) {
      OutputDebugStringA(
          "CCamWidgetTab::OnSelChanged(TNotifyUI& msg) StartFlairtext flash \xE4\xB8\x8D\xE5\xAD\x98\xE5\x9C\xA8\n");
    }
    // The start place is (0, 300) in landscape units, thus (0, 600) in portrait; StorePlaying gets
    // the same factors below and turns 600 back into 300.
    StartWidget(item, static_cast<int>(0 * sx), static_cast<int>(300 * sy));
    m_streams->LimitFlairtexts(GetFlashElementName(kCategoryWidgets), kMaxPlaying);
    // The second query alone says what plays now: the first one's buffer may still name the widget
    // that just made room, which must not come back at the next start.
    std::fill(std::begin(items), std::end(items), SubtitleItem{});
    count = PlayingWidgets(items);
    // The engine lists a widget once its first frame is drawn; the one just started is stored
    // with the others all the same (it is the newest).
    const bool listed =
        std::any_of(items, items + count, [&](const SubtitleItem& i) { return std::wcscmp(i.key, item.name) == 0; });
    // The limit keeps the added name within the entries StorePlaying writes.
    if (!listed && count < kMaxPlaying) {
      std::wcsncpy(items[count].key, item.name, 259);
      ++count;
    }
  }
  StorePlaying(record, items, count, sx, sy, true);
  CSettings::GetInstance()->SetBeautification(&record);
}

void CCamWidgetTab::ReadWidgetSeting() {
  if (!m_loader) return;
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (record.widgetCount <= 0) return;
  const double sx = Portrait() ? kPortraitX : 1.0, sy = Portrait() ? kPortraitY : 1.0;
  for (int i = 0; i < std::min(record.widgetCount, static_cast<int32_t>(kMaxPlaying)); ++i) {
    const WidgetInfo& stored = record.widgetInfo[i];
    int x = stored.x, y = stored.y;
    // Keeps a widget from starting too low on a landscape canvas: at height 1080 the limit is 1080
    // * 380 / 960 = 427, so a stored y of 500 starts at 427. The record keeps its 500.
    if (m_canvasWidth > m_canvasHeight && y > m_canvasHeight * 380 / 960) y = m_canvasHeight * 380 / 960;
    if (stored.widgetName[0] == 0) continue;
    EffectItem item{};
    m_loader->GetItemByName(stored.widgetName, item);
    const MyEffectEntry entry = EntryOf(item);
    if (COptionLayoutUI* cell = FindCell(item.name)) {
      cell->Selected(true, true);
      cell->SetEnabled(true);
    }
    if (m_handler) m_handler->OnAddMyEffect(&entry);
    if (m_streams) {
      if (!EffectFileExists(item.effectPath))
        OutputDebugStringA("ReadWidgetSeting StartFlairtext flash \xE4\xB8\x8D\xE5\xAD\x98\xE5\x9C\xA8\n");
      // This method runs again at each SetCanvasSize, when the widget may still be playing; it is
      // stopped so that it starts afresh with the new scaling.
      m_streams->StopFlairtext(item.name);
      StartWidget(item, static_cast<int>(x * sx), static_cast<int>(y * sy));
    }
  }
}

void CCamWidgetTab::SaveWidgetPositions() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  SubtitleItem items[kItemBuffer] = {};
  const unsigned count = PlayingWidgets(items);
  StorePlaying(record, items, count, Portrait() ? kSavePortraitX : 1.0, Portrait() ? kSavePortraitY : 1.0, false);
  CSettings::GetInstance()->SetBeautification(&record);
}

// Leaves the stored record alone; the next SaveWidgetPositions or completed selection writes what
// still plays.
void CCamWidgetTab::RemoveWidget(const std::wstring& name, EffectCategory category, bool keepSelected) {
  if (category != kCategoryWidgets) return;
  if (m_streams) m_streams->StopFlairtext(name.c_str());
  COptionLayoutUI* cell = FindCell(name);
  if (cell && !keepSelected) cell->Selected(false, false);
}

void CCamWidgetTab::RemoveAllWidgets() {
  SubtitleItem items[kItemBuffer] = {};
  // The names are fetched before the limit of 0 takes the widgets off, because they are needed to
  // find the cells to unselect.
  const unsigned count = PlayingWidgets(items);
  if (m_streams) m_streams->LimitFlairtexts(GetFlashElementName(kCategoryWidgets), 0);
  for (unsigned i = 0; i < count; ++i) {
    if (COptionLayoutUI* cell = FindCell(items[i].key)) cell->Selected(false, false);
  }
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  record.widgetCount = 0;
  CSettings::GetInstance()->SetBeautification(&record);
}

void CCamWidgetTab::MoveWidget(int index, const POINT* point) {
  if (!m_streams || !point || index < 0) return;
  SubtitleItem items[kItemBuffer] = {};
  const unsigned count = PlayingWidgets(items);
  // The index is tested against a fresh query, so one that no longer matches a playing widget is
  // ignored.
  if (static_cast<unsigned>(index) >= count) return;
  m_streams->SetFlairtextBasePt(items[index].key, point->x, point->y);
}

// The size is set first because ReadWidgetSeting takes the scaling and the limit for y from it.
void CCamWidgetTab::SetCanvasSize(int width, int height) {
  SetCanvasSizeOnly(width, height);
  ReadWidgetSeting();
}

void CCamWidgetTab::SetCanvasSizeOnly(int width, int height) {
  m_canvasWidth = width;
  m_canvasHeight = height;
}
