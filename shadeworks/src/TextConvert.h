// Text between the ANSI code page (UTF-8 on this build) and UTF-16 wide text, into fixed fields.
// A text that does not fit its field whole, terminator included, is refused: the field keeps what
// it held and an ERROR line is logged. A cut text could name another file, so nothing is ever cut.
// Threads: any thread.
#pragma once

namespace Utils {

// Into out of outChars wide characters. False for a null argument, a size below 1 or a text that
// does not fit.
bool AnsiToUnicode(const char* text, wchar_t* out, int outChars);
// Into out of outBytes bytes. False for a null argument, a size below 1 or a text that does not fit.
bool UnicodeToAnsi(const wchar_t* text, char* out, int outBytes);

}  // namespace Utils
