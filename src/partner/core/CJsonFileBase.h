// One JSON file in memory, held under a named mutex from construction to destruction, so that a
// whole read-change-write of the file is atomic against every other holder of that mutex in any
// process. The settings store's JsonParser and the panels' CJsonManager are this on two mutexes.
//
// Saving writes a temporary file beside the target and renames it over the target, so a write that
// fails part-way leaves the previous file as it was.
//
// Threads: one object belongs to the thread that made it (the mutex is that thread's).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMutexLock;

class CJsonFileBase {
 public:
  struct Names {
    const wchar_t* mutexName;
    const char* sourceFile;  // for the log lines
    const char* loadName;    // function name of Load's log lines
    const char* saveName;    // function name of Save's log lines
  };

  CJsonFileBase(const CJsonFileBase&) = delete;
  CJsonFileBase& operator=(const CJsonFileBase&) = delete;

  // Reads and parses the whole file into the root. False, with the root null, when the path is
  // empty, the mutex could not be made, the file cannot be opened or read, is larger than this
  // object's kind of file may be (refused unread, and logged), is not valid JSON, or its top level
  // is not an object.
  bool Load(const wchar_t* path);
  // Writes the whole root (tab-indented, members sorted, every text as its bytes) to a temporary
  // file and renames it over path; creates no folders. False when nothing was replaced.
  bool Save(const wchar_t* path);
  // The same for root in place of this object's own (a caller that keeps the tree saves it
  // without a copy).
  bool Save(const wchar_t* path, const Json::Value& root);
  // The root for a null or empty key, else the root's member of that name, made null when absent.
  Json::Value& GetNode(const char* key);

  // False when the named mutex could not be made: Load and Save then refuse to touch the file.
  bool HoldsLock() const { return m_lock != nullptr; }
  // Removes the temporary files that saves cut short by the end of their process left in folder,
  // of the files whose names ofFile accepts: only saves under this object's mutex may be cut short
  // there, and while it is held none is running. Nothing without the mutex; returns how many went.
  int RemoveStaleSaves(const std::string& folder, const std::function<bool(const std::string& name)>& ofFile);

 protected:
  // Creates or opens the mutex and takes it, waiting without time-out. keepUnreadableCopy: before a
  // save replaces a file that exists but could not be read, the old file is kept beside it with the
  // suffix ".bad". maxBytes: the largest file Load reads (its kind's, win32/file_limits.h).
  CJsonFileBase(const Names& names, bool keepUnreadableCopy, uint64_t maxBytes);
  // The same over a handle of that mutex the caller keeps open (not owned; null: no mutex), which
  // spares a long-lived holder opening the mutex for every access.
  CJsonFileBase(const Names& names, bool keepUnreadableCopy, uint64_t maxBytes, CMutexLock* keptLock);
  // When it returns the mutex is released by this object and its handle is closed.
  ~CJsonFileBase();

 private:
  bool KeepUnreadableCopy(const std::string& file);

  Names m_names;
  bool m_keepUnreadableCopy;
  uint64_t m_maxBytes;
  Json::Value m_root;
  std::unique_ptr<CMutexLock> m_ownedLock;
  CMutexLock* m_lock = nullptr;  // the owned or the kept one
  // The file of the last Load when it existed but could not be read.
  std::string m_unreadableFile;
};
