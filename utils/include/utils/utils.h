// Stateless helpers shared by the publisher library and the assistant: text conversion between
// UTF-16 (wchar_t), UTF-8 and the ANSI code page (UTF-8 on this build), edition titles, host
// resolution, error texts, BMP dumps and the build line.
//
// Threads: every function may be called from any thread. None keeps state between calls or takes a
// lock; host_to_ip returns a per-thread buffer.
#pragma once

#include <string>

#include "win32/base.h"

namespace utils {

// String forms: the whole converted text replaces `out`. A null or empty source gives an empty text.
// Buffer forms: narrow results are cut to dstSize - 1 bytes at a character boundary and terminated;
// wide results to dstSize - 1 characters and terminated. A null buffer or a size below 1 writes
// nothing. Characters the target cannot hold become the replacement character.
void wide_to_ansi(const wchar_t* src, std::string& out);
void wide_to_ansi(const wchar_t* src, char* dst, int dstSize);
void ansi_to_wide(const char* src, std::wstring& out);
// 0 when the whole text fit, kTruncated when it was cut, kInvalidArgument for a null buffer or a
// size below 1 (nothing written then).
int ansi_to_wide(const char* src, wchar_t* dst, int dstSize);
void utf8_to_ansi(const char* src, std::string& out);
void utf8_to_ansi(const char* src, char* dst, int dstSize);
void ansi_to_utf8(const char* src, std::string& out);
void ansi_to_utf8(const char* src, char* dst, int dstSize);
void utf8_to_wide(const char* src, std::wstring& out);
void utf8_to_wide(const char* src, wchar_t* dst, int dstSize);
void wide_to_utf8(const wchar_t* src, std::string& out);
void wide_to_utf8(const wchar_t* src, char* dst, int dstSize);

constexpr int kTruncated = 80;
constexpr int kInvalidArgument = 22;

// True when `title` contains any product title of the five editions (with or without "HD") or any
// of the five assistant names, as a byte substring. False for a null or empty title.
bool is_edition_title(const char* title);

// First IPv4 address of `host` in dotted form; "" when the host is null, unknown or has no IPv4
// address. The text lives in a per-thread buffer that the next call on the same thread overwrites.
const char* host_to_ip(const char* host);

// FFmpeg's text for an FFmpeg error code, at most 64 characters.
std::string av_error_text(int err);

// The system's text for a Windows error code (the codes of win32/base.h); "" when there is none.
std::string system_error_text(DWORD err);

// Writes an uncompressed BMP file: 54 header bytes, then stride × height pixel bytes copied from
// `bits` (rows bottom first, stride = ((width × bitsPerPixel + 31) / 32) × 4). Writes nothing when
// the file cannot be created or an argument is unusable; a short write is not reported.
void save_bmp(const void* bits, const char* path, int width, int height, int bitsPerPixel);
void save_bmp(const void* bits, int width, int height, int bitsPerPixel, const char* path);

// One INFO line through WriteLog naming the module, the pointer width and the build date and time.
void print_build_info(const char* moduleName);

// A publishing address fit for a log line: scheme, host, port and the application (first segment);
// everything after the first path segment (instance, stream key), a lone segment, any user name or
// password and any query become "***".
std::string mask_url(const char* url);

}  // namespace utils
