// Replacing a file's whole contents so that readers, and a crash at any moment, see the old file or
// the new one, never a mix: the text goes to a temporary file in the same folder, is flushed to
// disk, and is renamed over the target.
//
// Threads: any thread. Two writers of one file must be serialised by the caller (the rename makes
// the last one win).
#pragma once

#include <functional>
#include <string>

#include "win32/base.h"

enum class FileReplaceResult {
  kOk,
  kCannotCreate,  // no temporary file could be made beside the target (folder missing or read-only)
  kWriteFailed,   // the temporary file could not be written whole (disk full, size limit)
  kRefused,       // beforeRename said no
  kRenameFailed,  // the temporary file could not take the target's place
};

// On every result but kOk the target is as it was and the temporary file is gone. beforeRename,
// when given, runs after the new text is safely on disk and before it takes the target's place.
// errorNumber (optional) receives the errno of the failing step.
WIN32_API FileReplaceResult ReplaceFileContents(const std::string& file, const std::string& text,
                                                const std::function<bool()>& beforeRename = nullptr,
                                                int* errorNumber = nullptr);

// Removes what replacements that never finished (the process ended between making the temporary
// file and the rename) left in folder: every regular file "<name>.XXXXXX" for which ofFile(name)
// is true. The caller holds the lock every writer of those files takes, so that no temporary file
// of a replacement in progress is taken. Returns how many were removed.
WIN32_API int RemoveStaleReplacements(const std::string& folder,
                                      const std::function<bool(const std::string& name)>& ofFile);
