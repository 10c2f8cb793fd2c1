// Text conversions between the ANSI code page (UTF-8 in this build), UTF-8 and the wide texts of the
// user interface, into fixed buffers: at most size - 1 units, always terminated.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <string>

#include "win32/base.h"

// ANSI (CP_ACP) to wide, cut to the buffer.
void AnsiToWide(const char* text, wchar_t* buffer, int size);
// Clears the buffer, then wide to ANSI (CP_ACP), cut to the buffer at a character boundary.
void WideToAnsi(const wchar_t* text, char* buffer, int size);

// The text of a fixed wide buffer of `capacity` characters (up to its terminator, and never past the
// buffer: an unterminated buffer gives its first capacity - 1 characters) converted to the code page.
std::string WideBufferToCodePage(const wchar_t* buffer, size_t capacity, UINT codePage);
// Bytes of the code page converted into a fixed wide buffer of `capacity` characters, cut to
// capacity - 1 characters and terminated.
void CodePageToWideBuffer(const std::string& text, UINT codePage, wchar_t* buffer, size_t capacity);
