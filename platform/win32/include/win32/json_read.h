// Reading JSON text and files. A parse that fails in any way (bad syntax, nesting deeper than the
// parser allows, anything the parser throws) is reported as unreadable, never as an exception, so
// that each caller applies its own rule for a bad file.
//
// Threads: any thread.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "win32/base.h"

enum class JsonSyntax {
  kLenient,  // comments allowed (and kept with their values), any value at the top level
  kStrict,   // plain JSON only: no comments, one object or array, nothing after it
};

// How deep objects and arrays may nest; deeper text is unreadable.
constexpr unsigned kJsonDepthLimit = 1000;

// True with root filled when text is readable JSON; false with root null otherwise.
WIN32_API bool ParseJsonText(std::string_view text, Json::Value* root, JsonSyntax syntax = JsonSyntax::kLenient);

enum class JsonFileRead {
  kOk,
  kAbsent,      // no such file
  kUnreadable,  // cannot be opened or read, not a regular file, or not readable JSON
  kTooLarge,    // more than maxBytes: refused unread, as unreadable as bad syntax
};

// Reads the whole file at path (UTF-8), when it holds at most maxBytes (its kind's limit,
// win32/file_limits.h), and parses it; root is null unless kOk.
WIN32_API JsonFileRead ReadJsonFile(const std::string& path, Json::Value* root, uint64_t maxBytes,
                                    JsonSyntax syntax = JsonSyntax::kLenient);
