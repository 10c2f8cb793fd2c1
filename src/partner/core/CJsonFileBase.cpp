/*
 * Carries one JSON file through a read, change and write cycle while a named mutex is held. The
 * constructor takes the mutex, Load fills the tree, GetNode hands out references for changing it,
 * and Save turns a tree into text and replaces the file. A null m_lock means there is no mutex,
 * and Load, Save and RemoveStaleSaves then do nothing to the disk. Load also notes the path of a
 * file it found but could not accept, and Save uses that note to decide whether the old file must
 * be set aside first.
 */
#include "core/CJsonFileBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>

#include "core/SharedSaveCount.h"
#include "core/StyledJsonWriter.h"
#include "locks/CMutexLock.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_replace.h"
#include "win32/json_read.h"

// Names is copied, but it holds plain pointers, so the strings behind them must outlive this
// object.
CJsonFileBase::CJsonFileBase(const Names& names, bool keepUnreadableCopy, uint64_t maxBytes)
    : m_names(names), m_keepUnreadableCopy(keepUnreadableCopy), m_maxBytes(maxBytes) {
  try {
    m_ownedLock = std::make_unique<CMutexLock>(names.mutexName);
  } catch (const std::exception& e) {
    // Without the mutex no access is safe: Load and Save refuse, as for a file that cannot be opened.
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.loadName, "%s: the file will not be touched", e.what());
    // m_lock stays null here, which is what HoldsLock reports and what the other methods test.
    return;
  }
  m_lock = m_ownedLock.get();
  m_lock->Lock();
}

// The caller's lock must outlive this object, because the destructor still unlocks it. m_ownedLock
// stays empty, so the handle is not closed here.
CJsonFileBase::CJsonFileBase(const Names& names, bool keepUnreadableCopy, uint64_t maxBytes, CMutexLock* keptLock)
    : m_names(names), m_keepUnreadableCopy(keepUnreadableCopy), m_maxBytes(maxBytes), m_lock(keptLock) {
  if (m_lock) m_lock->Lock();
}

// Unlocks before the owned lock is destroyed; the other order would call Unlock on a deleted
// object.
CJsonFileBase::~CJsonFileBase() {
  if (m_lock) m_lock->Unlock();
  m_lock = nullptr;
  m_ownedLock.reset();
}

bool CJsonFileBase::Load(const wchar_t* path) {
  // Cleared before any check, so a failed Load never leaves the tree or the note of an earlier
  // file behind.
  m_root = Json::Value();
  m_unreadableFile.clear();
  if (!path || !*path) {
    WriteLog(LOG_FATAL, m_names.sourceFile, __LINE__, m_names.loadName, "invalid json file path");
    return false;
  }
  std::string file = WideToUtf8(path);
  if (!m_lock) return false;
  Json::Value root;
  switch (ReadJsonFile(file, &root, m_maxBytes)) {
    case JsonFileRead::kAbsent:
      // m_unreadableFile stays empty in this case, so a following Save sets nothing aside.
      WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.loadName, "Could not open file '%s'", file.c_str());
      return false;
    case JsonFileRead::kTooLarge:
      // Noted although the content was never parsed: the file exists, and a later Save would
      // otherwise replace it without a copy.
      m_unreadableFile = file;
      WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.loadName,
               "refused json file '%s': larger than the %llu bytes such a file may hold", file.c_str(),
               static_cast<unsigned long long>(m_maxBytes));
      return false;
    case JsonFileRead::kUnreadable:
      m_unreadableFile = file;
      WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.loadName, "failed parse json file '%s'", file.c_str());
      return false;
    case JsonFileRead::kOk:
      break;
  }
  // Every reader expects members at the top level; anything else is as unreadable as bad syntax.
  if (!root.isObject()) {
    m_unreadableFile = file;
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.loadName,
             "failed parse json file '%s': the top level is not an object", file.c_str());
    return false;
  }
  // The parsed tree moves in only after all checks have passed; swapping avoids copying it.
  m_root.swap(root);
  return true;
}

// Renames the old file out of the way, for example "camera.json" to "camera.json.bad". True means
// that the save may go on; false makes it stop with the old file still in place.
bool CJsonFileBase::KeepUnreadableCopy(const std::string& file) {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is judged as a link and refused below. Only
  // ENOENT counts as gone; another error, such as a denied folder, refuses the save.
  if (lstat(file.c_str(), &st) != 0) return errno == ENOENT;  // gone meanwhile: nothing to keep
  if (!S_ISREG(st.st_mode)) {
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName,
             "'%s' is not a regular file; it is left in place", file.c_str());
    return false;
  }
  std::string copy = file + ".bad";
  // rename replaces an existing ".bad" file, so only the latest unreadable file is kept.
  if (rename(file.c_str(), copy.c_str()) != 0) {
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName,
             "could not keep the unreadable file '%s' (error %d); it is left in place", file.c_str(), errno);
    return false;
  }
  WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName,
           "the unreadable file '%s' is kept as '%s' before it is replaced", file.c_str(), copy.c_str());
  return true;
}

bool CJsonFileBase::Save(const wchar_t* path) { return Save(path, m_root); }

bool CJsonFileBase::Save(const wchar_t* path, const Json::Value& root) {
  if (!path || !*path) {
    WriteLog(LOG_FATAL, m_names.sourceFile, __LINE__, m_names.saveName, "invalid json file path");
    return false;
  }
  std::string file = WideToUtf8(path);
  if (!m_lock) return false;
  try {
    // Texts go out as their bytes. Escaped, every byte that is not UTF-8 would become U+FFFD, in
    // every text of the file, also in sections the caller never touched.
    std::string text;
    // When this writer returns false, the library's own writer produces the text with the same tab
    // indentation and unescaped UTF-8.
    if (!AppendStyledJson(root, &text)) {
      std::ostringstream out;
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "\t";
      builder["emitUTF8"] = true;
      std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(root, &out);
      // Assigned, not appended, so nothing the first writer may have left in text reaches the
      // file.
      text = out.str();
    }
    text += '\n';
    // Paths are compared as text, so Save must be given the same spelling as the failed Load for
    // the copy to be kept.
    bool keepCopy = m_keepUnreadableCopy && m_unreadableFile == file;
    int error = 0;
    FileReplaceResult result = ReplaceFileContents(
        file, text, keepCopy ? std::function<bool()>([&] { return KeepUnreadableCopy(file); }) : nullptr, &error);
    switch (result) {
      case FileReplaceResult::kOk:
        // The path now holds a file written here; without this, the next Save would move that good
        // file to ".bad".
        m_unreadableFile.clear();
        // Only a completed replacement is counted, under the mutex name and while the mutex is
        // still held.
        SharedSaveCount::CountSave(m_names.mutexName);
        return true;
      case FileReplaceResult::kCannotCreate:
      case FileReplaceResult::kRenameFailed:
        WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName, "Could not open file '%s' (error %d)",
                 file.c_str(), error);
        return false;
      case FileReplaceResult::kWriteFailed:
        WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName,
                 "could not write file '%s' (error %d); the previous file is unchanged", file.c_str(), error);
        return false;
      case FileReplaceResult::kRefused:
        return false;  // KeepUnreadableCopy logged why
    }
    return false;
  } catch (const std::exception&) {
    // Building the text or the strings can throw. The exception ends here, so callers only have to
    // test the result.
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName, "occured exception when save json file");
    return false;
  }
}

int CJsonFileBase::RemoveStaleSaves(const std::string& folder,
                                    const std::function<bool(const std::string& name)>& ofFile) {
  // Without the mutex another process could be in the middle of a save, and its temporary file
  // would look like a leftover.
  if (!m_lock) return 0;
  const int removed = RemoveStaleReplacements(folder, ofFile);
  if (removed > 0)
    WriteLog(LOG_ERROR, m_names.sourceFile, __LINE__, m_names.saveName,
             "removed %d temporary file(s) of saves cut short in '%s'", removed, folder.c_str());
  return removed;
}

// The reference points into m_root and stays usable only until the next Load, which discards the
// tree.
Json::Value& CJsonFileBase::GetNode(const char* key) {
  if (!key || !*key) return m_root;
  // A root that is not an object is never kept by Load; make one so the member can exist.
  if (!m_root.isObject()) m_root = Json::Value(Json::objectValue);
  // Looking up an absent key inserts it as null, so even a mere lookup can add a member that a
  // later Save writes.
  return m_root[key];
}
