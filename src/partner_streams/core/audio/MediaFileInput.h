// Opening a media file for reading with FFmpeg's format reader, restricted to local files: a path
// such as "http:…" or "concat:…" names a file of that name, never another protocol.
//
// Threads: any thread.
#pragma once

#include <string>

struct AVFormatContext;

// Opens utf8Path into *context (which must be null); returns avformat_open_input's result (0 on
// success; on failure *context stays null).
int OpenLocalMediaFile(AVFormatContext** context, const std::string& utf8Path);
