/*
 * Fetches the missing thumbnails and the requested packages of an effect page and shows the
 * outcome in the page's cells. One thread makes a single pass over the thumbnails, another works
 * through a request queue. Neither touches a control: they store a change and post a message to a
 * window of this object, whose procedure then sets the picture or moves the cell. The queue, the
 * change list and the running downloaders have a lock each. To stop a thread, its flag is set, its
 * transfer or wait is broken off, and only then is it joined.
 */
#include "models/CEffectTools.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>

#include "core/ShellUtilities.h"
#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "kit/CButtonLayoutUI.h"
#include "kit/COptionLayoutUI.h"
#include "log.h"
#include "models/CEffectsDepository.h"
#include "protocol/WindowMessages.h"
#include "utils/CUrlDownloader.h"
#include "win32/base.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

// Folders and other things that are not regular files give false. The size is not looked at, so an
// empty file counts as present.
bool IsFile(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The cells of these categories are buttons; all others are options.
bool HasButtonCells(EffectCategory category) {
  // Relies on the order of the enum: a category placed between kCategoryMc and kCategoryCommon
  // gets button cells too.
  return (category >= kCategoryMc && category <= kCategoryCommon) || category == kCategoryAiranimation;
}

// The file name part of an address, so a name with blanks, '#' or '?' still names that file.
std::string EscapeLastPart(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0, so the whole text is the file name. "fx/a b#1.zip"
  // becomes "fx/a%20b%231.zip"; the folders before the last slash stay as they are.
  const size_t slash = path.rfind('/');
  std::string out = path.substr(0, slash + 1);
  static const char kHex[] = "0123456789ABCDEF";
  // Unsigned, because std::isalnum must not get a negative value and the shift has to give an
  // index from 0 to 15 for UTF-8 bytes above 127.
  for (unsigned char c : path.substr(slash + 1)) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

CEffectTools::CEffectTools(HWND mainWindow, DuiLib::CPaintManagerUI* paintManager, const wchar_t* listControlName,
                           const wchar_t* listName, const wchar_t* remoteList, const wchar_t* localList,
                           EffectCategory category)
    : m_mainWindow(mainWindow),
      m_paintManager(paintManager),
      m_listControlName(listControlName ? listControlName : L""),
      m_listName(listName ? listName : L""),
      m_remoteList(remoteList ? remoteList : L""),
      m_localList(localList ? localList : L""),
      m_category(category) {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_noDownloadMark = folder + L"Skin/img/store_no_download.png";
  m_downloadErrorMark = folder + L"Skin/img/store_download_error.png";
  // The object itself travels as the window's user data, which is where ChangeProc finds it again.
  m_changeWindow = Win32CreateMessageTarget(&CEffectTools::ChangeProc, this);
}

CEffectTools::~CEffectTools() {
  // Both threads must have ended before the window goes, as they post to it while they run.
  StopWorker();
  StopThumbnailThread();
  StopDownloadThread();
  if (m_changeWindow) DestroyWindow(m_changeWindow);
}

void CEffectTools::StopWorker() { m_workerStop = true; }

void CEffectTools::StartThumbnailThread() {
  // A thread that has finished its pass stays joinable, so another pass needs StopThumbnailThread
  // first.
  if (m_thumbnails.thread.joinable()) return;
  m_thumbnails.stop = false;
  m_thumbnails.thread = std::thread([this] { ThumbnailPass(); });
}

void CEffectTools::StopThumbnailThread() { StopThread(m_thumbnails); }

void CEffectTools::StartDownloadThread() {
  if (m_downloads.thread.joinable()) return;
  // Only the stop flag is reset. After the list has been lost, m_listGone still ends a newly
  // started thread at once.
  m_downloads.stop = false;
  m_downloads.thread = std::thread([this] { DownloadLoop(); });
}

void CEffectTools::StopDownloadThread() {
  {
    // Setting the flag under the queue lock keeps it from falling between the waiting thread's
    // test and its sleep; the notify would then be missed and the join would hang.
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_downloads.stop = true;
  }
  m_queueChanged.notify_all();
  StopThread(m_downloads);
}

void CEffectTools::StopThread(Worker& worker) {
  worker.stop = true;
  {
    // The flag is set first: a transfer about to start sees it, one running is woken now.
    std::lock_guard<std::mutex> guard(m_downloaderLock);
    if (worker.downloader) worker.downloader->Stop();
  }
  // Joined outside the lock, because Fetch needs m_downloaderLock to clear its pointer before the
  // thread can end.
  if (worker.thread.joinable()) worker.thread.join();
}

void CEffectTools::QueueDownload(EffectItem item) {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_requests.push_back(item);
  }
  m_queueChanged.notify_all();
}

std::string CEffectTools::ResourceAddress(const std::wstring& localPath, bool package) const {
  const std::string path = EffectFileServerPath(m_category, localPath, package);
  // An empty address stands for no server path; Fetch turns it into a failure.
  return path.empty() ? std::string() : ResourceUrl(EscapeLastPart(path));
}

// Blocks the calling worker until the transfer ends. False covers an empty address, a failure and
// a stop, so the caller must look at the stop flag to tell them apart.
bool CEffectTools::Fetch(Worker& worker, const std::string& url, const std::wstring& path) {
  if (url.empty()) return false;
  const std::string local = WideToUtf8(path);
  const size_t slash = local.rfind('/');
  if (slash != std::string::npos) Win32CreateDirectories(local.substr(0, slash));
  CUrlDownloader downloader;
  downloader.SetTimeout(kStoreTimeoutSeconds);
  downloader.SetCancelFlag(&worker.stop);
  {
    std::lock_guard<std::mutex> guard(m_downloaderLock);
    // From here until it is cleared, StopThread can reach the running transfer.
    worker.downloader = &downloader;
  }
  const bool ok = downloader.Start(Utf8ToWide(url).c_str(), path.c_str(), L"test");
  {
    std::lock_guard<std::mutex> guard(m_downloaderLock);
    // Cleared under the lock before the local downloader is destroyed, so StopThread cannot call
    // Stop on an object that is gone.
    worker.downloader = nullptr;
  }
  return ok;
}

void CEffectTools::ThumbnailPass() {
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(m_category);
  if (!list) return;
  // The count is read anew in each round, as the list may change during the pass. A thumbnail that
  // fails is not tried again in this pass.
  for (int i = 0; i < list->GetCount() && !m_thumbnails.stop; ++i) {
    EffectItem item{};
    if (!list->GetItemByIndex(i, item) || item.thumbnailPath[0] == L'\0' || IsFile(item.thumbnailPath)) continue;
    if (Fetch(m_thumbnails, ResourceAddress(item.thumbnailPath, false), item.thumbnailPath)) {
      Post({CellChange::kCover, item, item.thumbnailPath});
    } else {
      OutputDebugStringA("下载缩略图失败\n");
    }
  }
}

void CEffectTools::DownloadLoop() {
  while (!m_downloads.stop && !m_listGone) {
    EffectItem request{};
    {
      std::unique_lock<std::mutex> lock(m_queueLock);
      // Woken by a request, by the stop and by the loss of the list: nothing else needs the thread.
      m_queueChanged.wait(lock, [this] { return m_downloads.stop || m_listGone || !m_requests.empty(); });
      if (m_downloads.stop || m_listGone || m_requests.empty()) continue;
      // Copied, not taken out: the request stays in front during the transfer, so a stop in the
      // middle leaves it queued for the next start.
      request = m_requests.front();
    }
    auto drop = [this] {
      std::lock_guard<std::mutex> guard(m_queueLock);
      // New requests go to the back, so the front is still the one just handled.
      if (!m_requests.empty()) m_requests.pop_front();
    };
    // A package requested twice is caught here the second time and dropped without a change for
    // its cell.
    if (IsFile(request.effectPath)) {
      drop();
      continue;
    }
    if (!Fetch(m_downloads, ResourceAddress(request.effectPath, true), request.effectPath)) {
      if (m_downloads.stop) break;  // stopped, not failed: the request stays
      Post({CellChange::kMark, request, m_downloadErrorMark});
      OutputDebugStringA("下载文件失败\n");
      drop();
      continue;
    }
    // The picture goes unused for this kind; PlaceDownloaded sets the blank one itself.
    Post({CellChange::kDownloaded, request, L" "});
    drop();
  }
}

void CEffectTools::Post(CellChange change) {
  {
    std::lock_guard<std::mutex> guard(m_changeLock);
    m_changes.push_back(std::move(change));
  }
  // Posted after the change is stored, so the handler finds it. The message carries no data: one
  // call may take several changes, and later messages then find an empty list.
  PostMessageW(m_changeWindow, UWM_EFFECT_TOOLS_APPLY, 0, 0);
}

LRESULT CEffectTools::ChangeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CEffectTools*>(Win32GetWindowUserData(hwnd));
  if (msg == UWM_EFFECT_TOOLS_APPLY && self) {
    self->ApplyChanges();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CEffectTools::ApplyChanges() {
  std::vector<CellChange> changes;
  {
    std::lock_guard<std::mutex> guard(m_changeLock);
    // Swapping the list out keeps the lock short, so the workers can go on posting while the
    // controls are changed.
    changes.swap(m_changes);
  }
  for (const CellChange& change : changes) {
    switch (change.kind) {
      case CellChange::kCover:
        SetItemBkImage(change.item.name, change.picture.c_str());
        break;
      case CellChange::kMark:
        SetItemForeImage(change.item.name, change.picture.c_str());
        break;
      case CellChange::kDownloaded:
        PlaceDownloaded(change.item);
        break;
    }
  }
}

// Looked up by name on each call and not kept, so a list that has gone from the page shows up as
// null.
DuiLib::CContainerUI* CEffectTools::FindList() const {
  if (!m_paintManager) return nullptr;
  return dynamic_cast<DuiLib::CContainerUI*>(m_paintManager->FindControl(m_listControlName.c_str()));
}

DuiLib::CControlUI* CEffectTools::FindCell(const wchar_t* cellName) const {
  DuiLib::CContainerUI* list = FindList();
  if (!list || !cellName || !cellName[0]) return nullptr;
  // Inside the page's own list: another list may hold a cell of the same name.
  for (int i = 0; i < list->GetCount(); ++i) {
    DuiLib::CControlUI* cell = list->GetItemAt(i);
    if (cell && cell->GetName() == cellName) return cell;
  }
  return nullptr;
}

void CEffectTools::PlaceDownloaded(const EffectItem& item) {
  DuiLib::CContainerUI* list = FindList();
  if (!list) {
    // The page lost its list: later requests wait for a new downloader.
    {
      std::lock_guard<std::mutex> guard(m_queueLock);
      m_listGone = true;
    }
    m_queueChanged.notify_all();
    return;
  }
  DuiLib::CControlUI* cell = FindCell(item.name);
  if (!cell) return;
  // With auto destroy on, Remove would delete the cell that is put back below.
  list->SetAutoDestroy(false);
  list->Remove(cell);
  list->SetAutoDestroy(true);
  // Worked out after the removal, so the index fits the list that AddAt sees. A negative result
  // puts the cell in front.
  int position = GetDownloadedInsertPos(item);
  if (position < 0) position = 0;
  list->AddAt(cell, position);
  SetItemForeImage(item.name, L" ");
  if (!HasButtonCells(m_category)) {
    if (auto* option = dynamic_cast<COptionLayoutUI*>(cell)) option->Selected(false, false);
  }
}

// Downloaded cells stand first, in list order. With A, B, C, D listed and A and C on disk, B goes
// to the index of C, while D has nothing after it and gets 2, the number of downloaded cells
// before it.
int CEffectTools::GetDownloadedInsertPos(const EffectItem& item) {
  CEffectLoaderXML* loader = CEffectsDepository::GetInstance()->GetLoader(m_category);
  DuiLib::CContainerUI* list = FindList();
  if (!loader || loader->GetCount() == 0 || !list) return -1;
  // An unlisted item gives -1, so the first downloaded cell counts as following it and the item
  // goes in front of that one.
  const int own = loader->FindIndex(item.name);
  int downloadedBefore = 0;
  for (int i = 0; i < loader->GetCount(); ++i) {
    EffectItem other{};
    if (i == own || !loader->GetItemByIndex(i, other) || !IsFile(other.effectPath)) continue;
    DuiLib::CControlUI* cell = FindCell(other.name);
    if (!cell) continue;
    if (i > own) return list->GetItemIndex(cell);  // the next downloaded item in list order
    ++downloadedBefore;
  }
  // None follows: just after the downloaded cells, which stand first.
  return downloadedBefore;
}

void CEffectTools::PlaceItemCell(DuiLib::CPaintManagerUI* paintManager, const wchar_t* listControlName,
                                 const wchar_t* cellName, int index, EffectCategory) {
  if (!paintManager || !listControlName || !cellName) return;
  auto* list = dynamic_cast<DuiLib::CContainerUI*>(paintManager->FindControl(listControlName));
  if (!list) return;
  DuiLib::CControlUI* cell = paintManager->FindSubControlByName(list, cellName);
  // The search may find a control nested deeper; only a direct child of the list can be moved.
  if (!cell || list->GetItemIndex(cell) < 0) return;
  list->SetAutoDestroy(false);
  list->Remove(cell);
  list->SetAutoDestroy(true);
  // The index counts without the removed cell: moving A to 1 in A, B, C gives B, A, C. A negative
  // one appends.
  if (index < 0)
    list->Add(cell);
  else
    list->AddAt(cell, index);
}

void CEffectTools::SetItemBkImage(const wchar_t* cellName, const wchar_t* picture) {
  // A missing cell or one of another class gives null and is passed over.
  auto* cell = dynamic_cast<CElementLayoutUI*>(FindCell(cellName));
  if (cell && picture) cell->SetElementBkImage(picture);
}

void CEffectTools::SetItemForeImage(const wchar_t* cellName, const wchar_t* picture) {
  DuiLib::CControlUI* cell = FindCell(cellName);
  if (!cell || !picture) return;
  // The class of the cell decides, not the category; a cell that is neither option nor button
  // stays as it is.
  if (auto* option = dynamic_cast<COptionLayoutUI*>(cell))
    option->SetForeImage(picture);
  else if (auto* button = dynamic_cast<CButtonLayoutUI*>(cell))
    button->SetForeImage(picture);
}
