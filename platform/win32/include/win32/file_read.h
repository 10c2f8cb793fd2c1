// Reading the files the programs keep (settings, lists, package configurations, pictures,
// archives) whole. Only a regular file (or a link to one) is read: a pipe, a device or a folder at
// the path fails at once, instead of blocking its reader until some writer comes or reading
// without end. Every read names the largest file of its kind (win32/file_limits.h): a larger one is
// refused before any of it is read.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "win32/base.h"

enum class RegularFileRead {
  kOk,
  kAbsent,    // no such file (or a folder on its way is missing)
  kFailed,    // not a regular file, cannot be opened or read
  kTooLarge,  // larger than maxBytes (also one that grew past it while it was read)
};

// Reads the whole file into bytes (left as it was unless kOk), when it holds at most maxBytes.
WIN32_API RegularFileRead ReadRegularFile(const std::string& path, std::string* bytes, uint64_t maxBytes);

// A descriptor open for reading (close-on-exec) when path is a regular file, else -1 with errno
// (ENOENT when absent, EINVAL when it is something else).
WIN32_API int OpenRegularFile(const std::string& path);

// True when path names a regular file now. For the libraries that open a file by its name
// themselves (the zip reader, the PNG and media decoders), asked just before they open it.
WIN32_API bool IsRegularFile(const std::string& path);
