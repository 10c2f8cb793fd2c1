// Text conversions between the ANSI code page (UTF-8 in this build), UTF-8 and the wide texts of the
// user interface. Into fixed buffers: at most size - 1 units, always terminated, never cut inside a
// character. A null text converts as an empty one.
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

// Wide to UTF-8 (the overloads of the Windows layer take and give whole strings).
void WideToUtf8(const wchar_t* text, std::string& out);
// The UTF-8 text whole when it is shorter than size, else its longest prefix of at most size - 1
// bytes that ends on a character boundary; terminated.
void WideToUtf8Buffer(const wchar_t* text, char* buffer, int size);
void Utf8ToWide(const char* text, std::wstring& out);
// The wide text cut to size - 1 characters, terminated.
void Utf8ToWideBuffer(const char* text, wchar_t* buffer, int size);
// ANSI to UTF-16 to UTF-8.
std::string AnsiToUtf8(const char* text);
// UTF-8 to UTF-16 to ANSI into out; 0, or -1 (out empty) for a null text.
int Utf8ToAnsi(std::string& out, const char* text);

// The text of a fixed wide buffer of `capacity` characters (up to its terminator, and never past the
// buffer: an unterminated buffer gives its first capacity - 1 characters) converted to the code page.
std::string WideBufferToCodePage(const wchar_t* buffer, size_t capacity, UINT codePage);
// Bytes of the code page converted into a fixed wide buffer of `capacity` characters, cut to
// capacity - 1 characters and terminated.
void CodePageToWideBuffer(const std::string& text, UINT codePage, wchar_t* buffer, size_t capacity);
