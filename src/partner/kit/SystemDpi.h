// The system DPI, for windows that turn window rectangles into screen pixels.
// Threads: any.
#pragma once

// The cached system DPI (96 until a monitor reports another).
int GetSystemDpi();
