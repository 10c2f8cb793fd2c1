/*
 * Builds the folder paths under the data folder, lists what lies in them, and keeps the tile lists
 * and the current selection in memory. A listing is read into the shared m_entries, then filtered
 * backwards into a new vector, so each listing call replaces the previous entries. Listing does
 * not add to the tile lists; AddVideo and AddPicture do that and refuse duplicates. Deletion works
 * on the path last given to Select, and finds the companion files from that path's base alone.
 */
#include "models/CRecordings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "models/CFindFile.h"
#include "win32/base.h"
#include "win32/files.h"

namespace {

// The sizes must be compared first: std::equal reads as many characters from b as a has, and would
// run past a shorter b.
bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The file's creation time shown in UTC+8; false when the file is not found.
bool CreationTime(const std::wstring& path, std::tm* out) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The two halves form one count of 100-nanosecond ticks since 1601, so dividing by 10000000
  // gives seconds.
  const uint64_t ticks =
      (static_cast<uint64_t>(entry.ftCreationTime.dwHighDateTime) << 32) | entry.ftCreationTime.dwLowDateTime;
  constexpr int64_t kEpochDifference = 11644473600LL;
  // The eight hours are added before gmtime_r, which applies no zone itself, so the fields read as
  // UTC+8 whatever the machine's time zone: 16:30 UTC becomes 00:30 of the next day.
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(ticks / 10000000ULL) - kEpochDifference + 8 * 3600);
  return gmtime_r(&seconds, out) != nullptr;
}

// Unused trailing numbers stay 0; swprintf ignores arguments beyond those its format names, so one
// helper serves two to five fields.
std::wstring Format(const wchar_t* format, int a, int b, int c = 0, int d = 0, int e = 0) {
  wchar_t text[64] = {};
  std::swprintf(text, 64, format, a, b, c, d, e);
  return text;
}

// The error_code overload reports failure without throwing, so a missing companion file does not
// stop the deletions that follow.
void Remove(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(WideToUtf8(path)), ignored);
}

}  // namespace

CRecordings::CRecordings(std::wstring dataFolder) : m_dataFolder(std::move(dataFolder)) {}

std::wstring CRecordings::DataFolder() const {
  return m_dataFolder.empty() ? Utf8ToWide(Win32UserDataDir()) : m_dataFolder;
}

std::wstring CRecordings::VideosFolder() const { return DataFolder() + L"/Records/Videos"; }

std::wstring CRecordings::SnapshotFolder(bool portrait) const {
  return DataFolder() + (portrait ? L"/Records/ImagesV" : L"/Records/ImagesH");
}

void CRecordings::MakeFolders(bool portrait) const {
  const std::wstring data = DataFolder();
  // Parents stand before the folders inside them. Only the given orientation's snapshot folder is
  // made.
  for (const std::wstring& folder : {data, data + L"/Records", SnapshotFolder(portrait), VideosFolder()})
    Win32CreateDirectories(WideToUtf8(folder));
}

// The returned reference is to m_entries, so the next listing on this object overwrites it;
// callers copy what they keep.
const std::vector<std::wstring>& CRecordings::ListEntries(const std::wstring& folder) {
  m_entries.clear();
  CFindFile find;
  // The entry a search opens on is "."; ".." follows and is dropped here.
  bool more = find.FindFirst((folder + L"/*.*").c_str(), 0);
  while (more) {
    more = find.FindNext();
    if (!more) break;
    const std::wstring name = find.GetFilePath();
    if (name == L"." || name == L"..") continue;
    m_entries.push_back(folder + L"/" + name);
  }
  return m_entries;
}

std::vector<std::wstring> CRecordings::ListVideos(const std::wstring& folder) {
  std::vector<std::wstring> videos;
  // Names come oldest first: walking them backwards puts the newest recording on top.
  for (auto it = ListEntries(folder).rbegin(); it != m_entries.rend(); ++it)
    if (ExtOf(*it) == L"flv") videos.push_back(*it);
  return videos;
}

std::vector<std::wstring> CRecordings::ListPictures(const std::wstring& folder) {
  std::vector<std::wstring> pictures;
  // ListEntries refills m_entries before rend() is first read, so both iterators belong to the
  // same listing.
  for (auto it = ListEntries(folder).rbegin(); it != m_entries.rend(); ++it)
    if (it->find(L"-bmp.jpg") == std::wstring::npos) pictures.push_back(*it);
  return pictures;
}

bool CRecordings::IsVideoListed(const std::wstring& path) const {
  return std::any_of(m_videos.begin(), m_videos.end(), [&](const std::wstring& p) { return SameNoCase(p, path); });
}

bool CRecordings::AddVideo(const std::wstring& path) {
  if (IsVideoListed(path)) return false;
  m_videos.push_back(path);
  return true;
}

bool CRecordings::AddPicture(const std::wstring& path) {
  if (std::any_of(m_pictures.begin(), m_pictures.end(), [&](const std::wstring& p) { return SameNoCase(p, path); }))
    return false;
  m_pictures.push_back(path);
  return true;
}

void CRecordings::SetRecordingPath(const std::wstring& videoPath) {
  m_recordingPath = videoPath;
  m_lastVideoPath = videoPath;
}

// An empty selection gives false, since stat fails on an empty path.
bool CRecordings::SelectedExists() const {
  struct stat st {};
  return stat(WideToUtf8(m_selectedPath).c_str(), &st) == 0;
}

CRecordings::DeleteResult CRecordings::DeleteSelected() {
  // Must precede the recording check: with no selection and no recording both paths are empty and
  // would compare equal.
  if (m_selectedPath.empty()) return DeleteResult::kNothingSelected;
  if (m_selectedPath == m_recordingPath) return DeleteResult::kRecording;
  // Only a recording has a separate cover. For a snapshot "1.jpg", CoverOf would name the snapshot
  // itself.
  if (ExtOf(m_selectedPath) == L"flv") Remove(CoverOf(m_selectedPath));
  Remove(m_selectedPath);
  Remove(ThumbnailOf(m_selectedPath));
  return DeleteResult::kDeleted;
}

std::wstring CRecordings::BaseOf(const std::wstring& path) {
  // Only the file name's last dot counts: folders may hold dots (a user named john.doe).
  const size_t slash = path.find_last_of(L"/\\");
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Relies on BaseOf cutting exactly at the dot: "a/1.flv" has base "a/1", and skipping one more
// character leaves "flv". The case is kept, so "FLV" differs from "flv".
std::wstring CRecordings::ExtOf(const std::wstring& path) {
  const std::wstring base = BaseOf(path);
  return base.size() < path.size() ? path.substr(base.size() + 1) : std::wstring();
}

std::wstring CRecordings::NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring CRecordings::VideoDateText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::wstring CRecordings::PictureDateText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::wstring CRecordings::PictureTimeText(const std::wstring& path) {
  std::tm t{};
  if (!CreationTime(path, &t)) return {};
  return Format(L"%02d:%02d", t.tm_hour, t.tm_min);
}

std::wstring CRecordings::LengthText(int64_t microseconds) {
  // Whole seconds, the fraction dropped: 3725900000 microseconds give 3725, shown as "01:02:05".
  const int64_t seconds = (microseconds < 0 ? 0 : microseconds) / 1000000;
  wchar_t text[64] = {};
  std::swprintf(text, 64, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}
