// File names made from names that come from users or devices (beauty preset names, camera display
// names), so that the file always lies directly in its folder.
//
// Threads: any thread.
#pragma once

#include <string>

// `name` turned into one file-name component ending in `extension` (for example L".json"): path
// separators, the characters Windows reserves in names and control characters become '_', a name
// that would be empty, "." or ".." gets a '_' in front, and the name is cut (at a character
// boundary) so that the whole component fits the file system's 255-byte limit.
std::wstring MakeSafeFileName(const std::wstring& name, const std::wstring& extension);

// folder + '/' + MakeSafeFileName(name, extension).
std::wstring MakeFilePathInFolder(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);

// True when `path`, taken lexically (no links followed), names an entry directly inside `folder`:
// its parent is `folder` and its last component is a real name (not empty, "." or "..").
bool IsFileDirectlyInFolder(const std::wstring& path, const std::wstring& folder);
