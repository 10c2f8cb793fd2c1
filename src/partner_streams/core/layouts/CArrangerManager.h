// The engine's layout state: the current layout mode and the arranger that lays it out, the
// mode's rectangles, the output size and frame rate, the orientation, the swap flag that exchanges
// the places of the sources, and the pages of the custom layout.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/layouts/CArranger.h"
#include "partner_streams/LayoutItem.h"
#include "utils/CCriticalSectionLock.h"

class CCustomArranger;
class CFrameBuffer;
class CNormalArranger;
class IArrangerCollaborators;
class IPBO;

// Threads: the UI thread (engine operations), the queue-receive thread (camera configuration),
// the output thread and the beauty thread. Operations that change or read the layout take the
// manager's lock (re-entrant); the output thread holds it through Lock/Unlock for a whole frame,
// so a layout never changes in the middle of one. The mode, swap flag, frame rate, orientation,
// page index and output size are also kept as single atomic words that any thread reads without
// the lock. Lock order in the engine: its output lock, then this lock, then its frame lock.
class CArrangerManager {
 public:
  // Custom pages are made on demand up to this count; higher page numbers are refused.
  static constexpr unsigned kMaxCustomPages = 256;

  // mainWindow receives the custom pages' messages. collaborators (may be null) supplies the
  // outline filter and the game arrangers and must outlive the manager. Selects mode 1.
  explicit CArrangerManager(HWND mainWindow, IArrangerCollaborators* collaborators = nullptr);
  // No other thread may call in any more. When it returns, every arranger and page it made is
  // deleted (the normal arranger's outline filter released through the collaborators).
  virtual ~CArrangerManager();

  CArrangerManager(const CArrangerManager&) = delete;
  CArrangerManager& operator=(const CArrangerManager&) = delete;

  // ---- layout selection (any thread) ----
  // Selects the mode and lays it out; selecting the current mode does nothing.
  void SetLayout(int mode);
  // Makes custom page `page` current, creating the pages up to it. False for page numbers of
  // kMaxCustomPages and above (nothing changes).
  bool SelectLayoutPage(unsigned page);
  // The layout size; lays the current mode out afresh.
  void UpdateResolution(int width, int height);
  // Stores the requested output size (the game modes' layout size) and applies it. A size below
  // 1 x 1 is ignored. The flag has no effect.
  void SetOutputSize(int width, int height, int flag);
  // 1 landscape, 0 portrait. In the game modes it also picks the game arranger of that shape.
  void SetLandscape(int flag);
  // 15 fps for camera rates up to 23, else 30.
  void SetFpsFromCamera(int cameraFps);
  void ToggleSwap();
  void SetSubtitleText(const wchar_t* text);

  // ---- lock-free reads (any thread) ----
  int GetLayoutMode() const { return m_layoutMode.load(); }
  bool IsSwapped() const { return m_swap.load(); }
  int GetFps() const { return m_fps.load(); }
  int GetPageIndex() const { return m_customPageIndex.load(); }
  bool IsGameLayout() const;
  // The current arranger's orientation, 1 without arranger.
  int GetOrientation() const { return m_publishedOrientation.load(); }
  // The output picture's size: the current arranger's, or the layout size without one. Never
  // below 1 x 1: a size without area falls back to the layout size, then the requested size.
  ArrangerSize GetArrangerSize() const;

  // ---- locked queries (any thread) ----
  // {0, 0, layout width, layout height}.
  RECT* GetLayoutRect(RECT* out);
  // The first rectangle of the mode, or the layout rectangle when it has none.
  RECT* GetMainRect(RECT* out);
  // Rectangles of the mode that are source places (overlay areas excluded); never negative.
  int GetSourceCount();
  // The main camera's target rectangle in the current mode. The flag has no effect.
  RECT* GetContentRect(RECT* out, int flag);
  int GetPageCount();

  // ---- per frame, output thread, between Lock and Unlock ----
  void Lock() { m_lock.Lock(); }
  void Unlock() { m_lock.Unlock(); }
  // The first count rectangles of the mode, reversed when the swap flag is set; empty unless
  // 1 <= count <= the number of rectangles.
  void GetRectsInOrder(std::vector<RECT>* out, int count);
  // The current arranger's overlays (CPU and GPU path).
  void DrawOverlay(CFrameBuffer* frame, int count);
  void DrawOverlayTexture(int width, int height, IPBO* uploadPbo);
  // Output thread, its GL context current, before the context goes: every arranger made so far
  // releases its GL objects (a later overlay makes them again).
  void ReleaseResources();
  // Steps of the selection operations, under the lock: the current arranger adds the mode's
  // rectangles; the mode's rectangles become the rect list.
  void ArrangeCurrent();
  void ApplyRects();

  // ---- the current custom page (any thread, under the lock). Without a page: false, 0, a zero
  // rectangle or an empty list, and nothing changes. ----
  bool SetCustomItem(unsigned itemId, unsigned streamId, const RECT* rect, int type);
  bool RemoveCustomItem(unsigned itemId);
  bool ClearCustomPage();
  bool SetCustomItemFlag(unsigned itemId, uint8_t flag);
  bool SetCustomItemRect(unsigned itemId, const RECT* rect);
  bool SwapCustomItems(unsigned itemIdA, unsigned itemIdB);
  void GetCustomItems(std::vector<LayoutItem>* out);
  int GetCustomItemType(unsigned itemId);
  RECT* GetCustomItemRect(RECT* out, unsigned itemId);
  bool GetCustomStreamRect(unsigned streamId, RECT* out);
  bool GetCustomItemFlag(unsigned itemId);
  unsigned GetCustomItemStreamId(unsigned itemId);
  bool SelectCustomItem(unsigned itemId);
  unsigned GetSelectedStream();
  bool GetSelectedItems(std::vector<LayoutItem>* out);
  unsigned GenItemID();
  bool GetItemsOfStream(unsigned streamId, std::vector<LayoutItem>* out);
  bool SetLayoutName(const wchar_t* name);
  // out: 256 wide characters.
  bool GetLayoutName(wchar_t* out);

 private:
  // Under the lock: the game arranger of that shape, made on first use (with the landscape flag).
  CArranger* GameArranger(bool portrait);
  // Under the lock: lays the current mode out afresh at the layout size.
  void RelayoutLocked();
  // Under the lock: refreshes the lock-free copies of the output size and orientation.
  void PublishLocked();
  ArrangerSize EffectiveSizeLocked() const;
  // Takes the lock and runs op on the current custom page, or answers none without one.
  template <typename Result, typename Op>
  Result WithPage(Result none, Op op);

  const HWND m_mainWindow;
  IArrangerCollaborators* const m_collaborators;

  std::atomic<bool> m_swap{false};
  std::atomic<int32_t> m_layoutMode{0};
  ArrangerSize m_layoutSize;               // under the lock
  ArrangerSize m_requestedSize{540, 960};  // under the lock
  std::atomic<int32_t> m_fps{15};
  std::atomic<int32_t> m_landscape{1};

  CCriticalSectionLock m_lock;
  RectMap m_rectMap;
  std::vector<RECT> m_rectList;
  CArranger* m_current = nullptr;
  std::unique_ptr<CNormalArranger> m_normal;
  std::unique_ptr<CArranger> m_portraitGame;
  std::unique_ptr<CArranger> m_landscapeGame;
  std::atomic<int32_t> m_customPageIndex{0};
  std::vector<std::unique_ptr<CCustomArranger>> m_customPages;
  CCustomArranger* m_currentCustomPage = nullptr;

  std::atomic<uint64_t> m_publishedSize{0};  // width in the low word, height in the high word
  std::atomic<int32_t> m_publishedOrientation{1};
};
