// Waits until the GL commands issued so far on this thread's context are done, so that another
// context sharing their textures never sees a half-drawn picture. With ARB_sync a fence is waited
// on until it is signalled (bounded; glFinish when the wait runs out or fails); without it glFlush,
// a 2 ms pause and glFinish.
// Threads: the thread whose GL context is current.
#pragma once

namespace Utils {

void WaitForGPU();

}  // namespace Utils
