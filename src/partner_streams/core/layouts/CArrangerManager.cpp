/*
 * Holds the layout state that the rest of the engine asks for and hands the actual arranging to
 * one current arranger. A change of mode, size or shape picks or resizes that arranger, lets it
 * write rectangles into a map keyed by mode, and copies the current mode's entry into the list
 * that the queries and overlays read. The public operations nest, so they count on the lock being
 * re-entrant. After a change, size and orientation are copied into atomics for readers that take
 * no lock. Custom item calls go to the page selected last, whatever the mode is.
 */
#include "core/layouts/CArrangerManager.h"

#include <algorithm>
#include <cstdint>

#include "core/layouts/CCustomArranger.h"
#include "core/layouts/CNormalArranger.h"
#include "core/layouts/IArrangerCollaborators.h"
#include "log.h"
#include "partner_streams/ELayoutMode.h"

namespace {

bool HasArea(const ArrangerSize& size) { return size.width >= 1 && size.height >= 1; }

// Both sides share one word, so a lock-free reader can't pair the width of one size with the
// height of another. The inner casts to uint32_t keep a negative width from spreading its sign
// bits into the height half.
uint64_t PackSize(const ArrangerSize& size) {
  return static_cast<uint32_t>(size.width) | (static_cast<uint64_t>(static_cast<uint32_t>(size.height)) << 32);
}

}  // namespace

CArrangerManager::CArrangerManager(HWND mainWindow, IArrangerCollaborators* collaborators)
    : m_mainWindow(mainWindow), m_collaborators(collaborators) {
  // The mode word starts at 0, so this first selection isn't taken for a repeat and the normal
  // arranger gets made.
  SetLayout(LAYOUT_FULL);
}

CArrangerManager::~CArrangerManager() {
  // These two pointers own nothing; they point into the objects released below.
  m_current = nullptr;
  m_currentCustomPage = nullptr;
  m_portraitGame.reset();
  m_landscapeGame.reset();
  m_normal.reset();
  m_customPages.clear();
}

void CArrangerManager::SetLayout(int mode) {
  CLockGuard guard(&m_lock);
  if (mode == m_layoutMode.load()) return;
  // Stored before any arranging, because ArrangeCurrent and ApplyRects look the mode up from this
  // word.
  m_layoutMode.store(mode);

  if (IsGameLayoutMode(mode)) {
    m_swap.store(false);
    // Game modes start from the requested output size, even if UpdateResolution has set another
    // layout size since. The shape follows from it: 540 x 960 takes the portrait arranger, while a
    // square takes the landscape one.
    m_layoutSize = m_requestedSize;
    m_current = GameArranger(m_layoutSize.width < m_layoutSize.height);
    UpdateResolution(m_layoutSize.width, m_layoutSize.height);
  } else if (mode == LAYOUT_CUSTOM) {
    SelectLayoutPage(static_cast<unsigned>(m_customPageIndex.load()));
  } else {
    // The modes named here start unswapped. Others that reach this branch keep the flag as it was.
    if (mode == LAYOUT_FULL || mode == LAYOUT_HALF || mode == LAYOUT_HALF70 || mode == LAYOUT_HALF80 ||
        mode == LAYOUT_SCREEN_PIP) {
      m_swap.store(false);
    }
    // One normal arranger serves all modes of this branch and is kept when another mode is
    // selected.
    if (!m_normal) m_normal = std::make_unique<CNormalArranger>(m_collaborators);
    m_current = m_normal.get();
    UpdateResolution(m_layoutSize.width, m_layoutSize.height);
  }
  if (m_current) m_current->SetSize(m_layoutSize.width, m_layoutSize.height);
  // The custom branch has not laid anything out yet, so it gets its rectangles from these two
  // steps. After the other branches UpdateResolution has already done so.
  ArrangeCurrent();
  ApplyRects();
  PublishLocked();
}

bool CArrangerManager::SelectLayoutPage(unsigned page) {
  CLockGuard guard(&m_lock);
  // Each page is an allocation; an unbounded number would let one call exhaust memory.
  if (page >= kMaxCustomPages) return false;
  while (m_customPages.size() <= page) m_customPages.push_back(std::make_unique<CCustomArranger>(m_mainWindow));
  // With one page present, asking for page 3 makes pages 1, 2 and 3, so an index always has a page
  // behind it and lower pages start out unconfigured.
  m_customPageIndex.store(static_cast<int32_t>(page));
  m_currentCustomPage = m_customPages[page].get();
  // Orientation and size changes reach only the arranger that is current at the time, so a page
  // coming back must be brought up to date. The rectangles are not laid out again here; SetLayout
  // does that after its call.
  m_currentCustomPage->SetOrientation(m_landscape.load());
  m_currentCustomPage->SetSize(m_layoutSize.width, m_layoutSize.height);
  m_current = m_currentCustomPage;
  PublishLocked();
  return true;
}

void CArrangerManager::UpdateResolution(int width, int height) {
  WriteLog(LOG_INFO, "arrangermanager", __LINE__, "CArrangerManager::UpdateResolution", "width=%d, height=%d", width,
           height);
  CLockGuard guard(&m_lock);
  m_layoutSize = ArrangerSize{width, height};
  // The size has to reach the arranger before the relayout, since rectangles are computed from the
  // arranger's own size. No range check is made here; SetOutputSize does that for its callers.
  if (m_current) m_current->SetSize(width, height);
  RelayoutLocked();
}

void CArrangerManager::SetOutputSize(int width, int height, int) {
  if (width < 1 || height < 1) return;
  CLockGuard guard(&m_lock);
  // Kept apart from the layout size so that a game mode selected later can start from it.
  m_requestedSize = ArrangerSize{width, height};
  UpdateResolution(width, height);
}

void CArrangerManager::SetLandscape(int flag) {
  CLockGuard guard(&m_lock);
  m_landscape.store(flag);
  // Values other than 0 and 1 are stored and passed on as orientation, but don't switch the game
  // arranger.
  if (IsGameLayoutMode(m_layoutMode.load()) && (flag == 0 || flag == 1)) {
    CArranger* target = GameArranger(flag == 0);
    if (target != m_current) {
      // The arranger of the other shape may never have been sized (a fresh one is 0 x 0) and the
      // rect list belongs to the previous one: give it the layout size and lay it out.
      m_current = target;
      if (m_current) m_current->SetSize(m_layoutSize.width, m_layoutSize.height);
      RelayoutLocked();
    }
  }
  if (m_current) m_current->SetOrientation(flag);
  PublishLocked();
}

void CArrangerManager::SetFpsFromCamera(int cameraFps) { m_fps.store(cameraFps <= 23 ? 15 : 30); }

void CArrangerManager::ToggleSwap() {
  CLockGuard guard(&m_lock);
  // The read and the write are two steps; the lock keeps two toggles from merging into one and
  // keeps the flag steady during a frame.
  m_swap.store(!m_swap.load());
}

void CArrangerManager::SetSubtitleText(const wchar_t* text) {
  CLockGuard guard(&m_lock);
  if (m_current) m_current->SetSubtitleText(text);
}

bool CArrangerManager::IsGameLayout() const { return IsGameLayoutMode(m_layoutMode.load()); }

ArrangerSize CArrangerManager::GetArrangerSize() const {
  const uint64_t packed = m_publishedSize.load();
  return ArrangerSize{static_cast<int32_t>(static_cast<uint32_t>(packed)), static_cast<int32_t>(packed >> 32)};
}

RECT* CArrangerManager::GetLayoutRect(RECT* out) {
  if (!out) return nullptr;
  CLockGuard guard(&m_lock);
  *out = RECT{0, 0, m_layoutSize.width, m_layoutSize.height};
  return out;
}

RECT* CArrangerManager::GetMainRect(RECT* out) {
  if (!out) return nullptr;
  CLockGuard guard(&m_lock);
  *out = m_rectList.empty() ? RECT{0, 0, m_layoutSize.width, m_layoutSize.height} : m_rectList.front();
  return out;
}

int CArrangerManager::GetSourceCount() {
  CLockGuard guard(&m_lock);
  int count = static_cast<int>(m_rectList.size());
  const int mode = m_layoutMode.load();
  // Relies on the half to split modes being consecutive values. Their last two rectangles are not
  // source places.
  if (mode >= LAYOUT_HALF && mode <= LAYOUT_SPLIT) {
    count -= 2;
  } else if (mode == LAYOUT_GAME_PORTRAIT) {
    // CCaddowGameArranger lays out five rectangles here, so two remain: game and camera. Its other
    // game modes end with a single text band, for example four rectangles and three places with a
    // camera.
    count -= 3;
  } else if (IsGameLayoutMode(mode)) {
    count -= 1;
  }
  // A mode laid out with fewer rectangles than its overlay areas has no source place.
  return std::max(count, 0);
}

RECT* CArrangerManager::GetContentRect(RECT* out, int) {
  if (!out) return nullptr;
  CLockGuard guard(&m_lock);
  const ArrangerSize size = EffectiveSizeLocked();
  *out = RECT{0, 0, size.width, size.height};
  // Widened to 64 bits so that 3 * h and 21 * h can't overflow. For a height of 960 the bands are
  // 240 to 720, 240 to 912 and 240 to 1008; the last ends below the layout, hence the clamp for
  // huge heights.
  const int64_t h = m_layoutSize.height;
  switch (m_layoutMode.load()) {
    case LAYOUT_HALF:
      out->top = static_cast<LONG>(h / 4);
      out->bottom = static_cast<LONG>(3 * h / 4);
      break;
    case LAYOUT_HALF70:
      out->top = static_cast<LONG>(h / 4);
      out->bottom = static_cast<LONG>(19 * h / 20);
      break;
    case LAYOUT_HALF80:
      out->top = static_cast<LONG>(h / 4);
      out->bottom = static_cast<LONG>(std::min<int64_t>(21 * h / 20, INT32_MAX));
      break;
    case LAYOUT_GAME_PORTRAIT:
    case LAYOUT_GAME:
    case LAYOUT_GAME_CAMERA:
    case LAYOUT_GAME_CAMERA2:
      if (m_current) m_current->GetContentRect(out, m_layoutMode.load());
      break;
    default:
      break;
  }
  return out;
}

int CArrangerManager::GetPageCount() {
  CLockGuard guard(&m_lock);
  return static_cast<int>(m_customPages.size());
}

void CArrangerManager::GetRectsInOrder(std::vector<RECT>* out, int count) {
  if (!out) return;
  out->clear();
  CLockGuard guard(&m_lock);
  if (count < 1 || static_cast<size_t>(count) > m_rectList.size()) return;
  out->resize(static_cast<size_t>(count));
  const bool swap = m_swap.load();
  // Only the first count entries trade places: with a count of 3 and the swap flag set, rectangle
  // 0 goes to slot 2 and rectangle 1 stays.
  for (int i = 0; i < count; ++i) (*out)[swap ? count - 1 - i : i] = m_rectList[static_cast<size_t>(i)];
}

void CArrangerManager::DrawOverlay(CFrameBuffer* frame, int count) {
  CLockGuard guard(&m_lock);
  if (m_current) m_current->DrawOverlay(frame, &m_rectList, count, m_layoutMode.load());
}

void CArrangerManager::DrawOverlayTexture(int width, int height, IPBO* uploadPbo) {
  CLockGuard guard(&m_lock);
  if (m_current) m_current->DrawOverlayTexture(&m_rectList, width, height, m_layoutMode.load(), uploadPbo);
}

void CArrangerManager::ReleaseResources() {
  CLockGuard guard(&m_lock);
  if (m_normal) m_normal->ReleaseResources();
  if (m_portraitGame) m_portraitGame->ReleaseResources();
  if (m_landscapeGame) m_landscapeGame->ReleaseResources();
  for (const auto& page : m_customPages) page->ReleaseResources();
}

void CArrangerManager::ArrangeCurrent() {
  CLockGuard guard(&m_lock);
  if (m_current) m_current->AddRect(&m_rectMap, m_layoutMode.load());
  // Arranging can change the size: CCaddowGameArranger falls back to 540 x 960 for a width it has
  // no row for. The published copy has to follow.
  PublishLocked();
}

void CArrangerManager::ApplyRects() {
  CLockGuard guard(&m_lock);
  m_rectList.clear();
  auto it = m_rectMap.find(m_layoutMode.load());
  // Without an entry the list stays empty, and GetMainRect then answers with the layout rectangle.
  if (it != m_rectMap.end()) m_rectList = it->second;
}

CArranger* CArrangerManager::GameArranger(bool portrait) {
  std::unique_ptr<CArranger>& slot = portrait ? m_portraitGame : m_landscapeGame;
  // Without collaborators, or when creation yields null, the result is null and callers go on with
  // no current arranger. An empty slot is tried again at the next request.
  if (!slot && m_collaborators) {
    slot.reset(m_collaborators->CreateGameArranger(portrait));
    if (slot) slot->SetOrientation(m_landscape.load());
  }
  return slot.get();
}

void CArrangerManager::RelayoutLocked() {
  // Entries of all modes were computed for the old size. An arranger may skip a mode that already
  // has an entry, so without this clearing old rectangles would survive.
  m_rectMap.clear();
  m_rectList.clear();
  ArrangeCurrent();
  ApplyRects();
  PublishLocked();
}

ArrangerSize CArrangerManager::EffectiveSizeLocked() const {
  const ArrangerSize* own = m_current ? m_current->GetSize() : nullptr;
  const ArrangerSize size = own ? *own : m_layoutSize;
  if (HasArea(size)) return size;
  if (HasArea(m_layoutSize)) return m_layoutSize;
  // Always has area: it starts at 540 x 960 and SetOutputSize refuses anything smaller than 1 x 1.
  return m_requestedSize;
}

// Must run after each change to the current arranger, its size or its orientation. The two stores
// are separate, so a lock-free reader can briefly see the new size with the old orientation.
void CArrangerManager::PublishLocked() {
  m_publishedSize.store(PackSize(EffectiveSizeLocked()));
  m_publishedOrientation.store(m_current ? m_current->GetOrientation() : 1);
}

// The lock is held while op runs, so the page can't be switched or changed midway. The type of
// none fixes the result type, which is why some callers cast.
template <typename Result, typename Op>
Result CArrangerManager::WithPage(Result none, Op op) {
  CLockGuard guard(&m_lock);
  return m_currentCustomPage ? op(*m_currentCustomPage) : none;
}

bool CArrangerManager::SetCustomItem(unsigned itemId, unsigned streamId, const RECT* rect, int type) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SetItem(itemId, streamId, rect, type); });
}

bool CArrangerManager::RemoveCustomItem(unsigned itemId) {
  return WithPage(false, [&](CCustomArranger& p) { return p.RemoveItem(itemId); });
}

bool CArrangerManager::ClearCustomPage() {
  return WithPage(false, [&](CCustomArranger& p) { return p.Clear(); });
}

bool CArrangerManager::SetCustomItemFlag(unsigned itemId, uint8_t flag) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SetItemFlag(itemId, flag); });
}

bool CArrangerManager::SetCustomItemRect(unsigned itemId, const RECT* rect) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SetItemRect(itemId, rect); });
}

bool CArrangerManager::SwapCustomItems(unsigned itemIdA, unsigned itemIdB) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SwapItems(itemIdA, itemIdB); });
}

void CArrangerManager::GetCustomItems(std::vector<LayoutItem>* out) {
  if (!out) return;
  // Without a page the caller gets an empty list rather than what the vector held before.
  out->clear();
  // WithPage has to return something, so a dummy 0 is passed through and dropped.
  WithPage(0, [&](CCustomArranger& p) {
    p.GetItems(out);
    return 0;
  });
}

int CArrangerManager::GetCustomItemType(unsigned itemId) {
  return WithPage(0, [&](CCustomArranger& p) { return static_cast<int>(p.GetItemType(itemId)); });
}

RECT* CArrangerManager::GetCustomItemRect(RECT* out, unsigned itemId) {
  if (!out) return nullptr;
  *out = RECT{0, 0, 0, 0};
  // The rectangle is zeroed beforehand because without a page out itself is returned untouched by
  // any page.
  return WithPage(out, [&](CCustomArranger& p) { return p.GetItemRect(out, itemId); });
}

bool CArrangerManager::GetCustomStreamRect(unsigned streamId, RECT* out) {
  return WithPage(false, [&](CCustomArranger& p) { return p.GetStreamRect(streamId, out); });
}

bool CArrangerManager::GetCustomItemFlag(unsigned itemId) {
  return WithPage(false, [&](CCustomArranger& p) { return p.GetItemFlag(itemId); });
}

unsigned CArrangerManager::GetCustomItemStreamId(unsigned itemId) {
  return WithPage(0u, [&](CCustomArranger& p) { return static_cast<unsigned>(p.GetItemStreamId(itemId)); });
}

bool CArrangerManager::SelectCustomItem(unsigned itemId) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SelectItem(itemId); });
}

unsigned CArrangerManager::GetSelectedStream() {
  return WithPage(0u, [&](CCustomArranger& p) { return static_cast<unsigned>(p.GetSelectedStream()); });
}

bool CArrangerManager::GetSelectedItems(std::vector<LayoutItem>* out) {
  if (out) out->clear();
  return WithPage(false, [&](CCustomArranger& p) { return p.GetSelectedItems(out); });
}

unsigned CArrangerManager::GenItemID() {
  return WithPage(0u, [&](CCustomArranger& p) { return static_cast<unsigned>(p.GenItemID()); });
}

bool CArrangerManager::GetItemsOfStream(unsigned streamId, std::vector<LayoutItem>* out) {
  if (out) out->clear();
  return WithPage(false, [&](CCustomArranger& p) { return p.GetItemsOfStream(streamId, out); });
}

bool CArrangerManager::SetLayoutName(const wchar_t* name) {
  return WithPage(false, [&](CCustomArranger& p) { return p.SetName(name); });
}

bool CArrangerManager::GetLayoutName(wchar_t* out) {
  return WithPage(false, [&](CCustomArranger& p) { return p.GetName(out); });
}
