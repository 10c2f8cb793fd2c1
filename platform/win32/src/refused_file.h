// Internal: the note this layer leaves for a file of its own readers (the INI reader, the registry
// file) refused as larger than its kind allows. The layer has no log of its own (the logging library
// is built on it, and reads "log.ini" through it), so the note is one line on the standard error
// stream, once per path in a process.
#pragma once

#include <cstdint>
#include <string>

void NoteRefusedFile(const std::string& path, uint64_t maxBytes);
