// The store downloader of one store page: a thumbnail thread that fetches every missing thumbnail of
// the page's list once, and a download thread that fetches the packages the page queues, then moves
// the item's cell among the downloaded ones (they stand first, each group in list order) and clears
// its mark. Both fetch from the resource server.
//
// Threads: the constructor, the Stop operations, QueueDownload and the destructor on the page's UI
// thread. The worker threads never touch a control: they hand each cell change to a hidden window of
// the UI thread, which applies it as its messages are dispatched (PlaceItemCell, SetItemBkImage,
// SetItemForeImage and GetDownloadedInsertPos are UI-thread calls). When a Stop operation returns,
// its thread has ended and its transfer is aborted (no partial file is left); cell changes not yet
// applied are dropped with the object.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "models/EffectItem.h"

namespace DuiLib {
class CPaintManagerUI;
class CContainerUI;
class CControlUI;
}  // namespace DuiLib

class CUrlDownloader;

class CEffectTools {
 public:
  // A store transfer gives up after this long (the downloader's default would hold a page for ten
  // minutes); a stop ends it at once anyway.
  static constexpr int kStoreTimeoutSeconds = 120;

  CEffectTools(HWND mainWindow, DuiLib::CPaintManagerUI* paintManager, const wchar_t* listControlName,
               const wchar_t* listName, const wchar_t* remoteList, const wchar_t* localList, EffectCategory category);
  virtual ~CEffectTools();
  CEffectTools(const CEffectTools&) = delete;
  CEffectTools& operator=(const CEffectTools&) = delete;

  void StopWorker();
  void StartThumbnailThread();
  void StopThumbnailThread();
  void StartDownloadThread();
  void StopDownloadThread();
  void QueueDownload(EffectItem item);

  static void PlaceItemCell(DuiLib::CPaintManagerUI* paintManager, const wchar_t* listControlName,
                            const wchar_t* cellName, int index, EffectCategory category);
  void SetItemBkImage(const wchar_t* cellName, const wchar_t* picture);
  // " " shows no mark.
  void SetItemForeImage(const wchar_t* cellName, const wchar_t* picture);
  // Where the cell of a freshly downloaded item goes, its cell taken out: just before the next
  // downloaded item in list order, else just after the downloaded cells before it; -1 without a list.
  int GetDownloadedInsertPos(const EffectItem& item);

  const std::wstring& GetNoDownloadMark() const { return m_noDownloadMark; }
  const std::wstring& GetDownloadErrorMark() const { return m_downloadErrorMark; }
  // The address a package (package = true) or thumbnail of the list is fetched from.
  std::string ResourceAddress(const std::wstring& localPath, bool package) const;

 private:
  struct CellChange {
    enum Kind { kCover, kMark, kDownloaded } kind;
    EffectItem item;
    std::wstring picture;
  };
  struct Worker {
    std::thread thread;
    std::atomic<bool> stop{false};
    CUrlDownloader* downloader = nullptr;  // the running transfer's, under m_downloaderLock
  };

  static LRESULT ChangeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void ThumbnailPass();
  void DownloadLoop();
  // Fetches into path with a downloader the Stop operation can abort; false on failure or stop.
  bool Fetch(Worker& worker, const std::string& url, const std::wstring& path);
  void StopThread(Worker& worker);
  void Post(CellChange change);
  void ApplyChanges();
  void PlaceDownloaded(const EffectItem& item);
  DuiLib::CContainerUI* FindList() const;
  DuiLib::CControlUI* FindCell(const wchar_t* cellName) const;

  HWND m_mainWindow;
  DuiLib::CPaintManagerUI* m_paintManager;
  std::wstring m_listControlName;
  std::wstring m_listName;
  std::wstring m_remoteList;
  std::wstring m_localList;
  EffectCategory m_category;
  std::wstring m_noDownloadMark;
  std::wstring m_downloadErrorMark;

  std::atomic<bool> m_workerStop{false};
  Worker m_thumbnails;
  Worker m_downloads;
  std::mutex m_downloaderLock;

  std::mutex m_queueLock;
  std::condition_variable m_queueChanged;
  std::deque<EffectItem> m_requests;  // under m_queueLock
  std::atomic<bool> m_listGone{false};

  HWND m_changeWindow = nullptr;
  std::mutex m_changeLock;
  std::vector<CellChange> m_changes;  // under m_changeLock
};
