// What loading the library sets up for the whole process: FFmpeg's network and device layers and
// the codec-open lock. The shared library runs these on load and unload; tests that link the
// library's code statically call them themselves.
#pragma once

namespace pushcast {

// Idempotent.
void LibraryInit();
void LibraryUninit();

}  // namespace pushcast
