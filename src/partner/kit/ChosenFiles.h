// The files an open-file dialog's answer names, for pages that let the user choose several.
//
// Threads: any thread; no state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// answer: the dialog's buffer; nameOffset: where its first name starts (the request's
// nFileOffset). With one name the buffer holds the whole path; with several, the folder, then each
// name, each ended by a NUL. The full paths, in the dialog's order; none for an offset outside the
// buffer.
std::vector<std::wstring> ChosenFiles(const std::vector<wchar_t>& answer, size_t nameOffset);
