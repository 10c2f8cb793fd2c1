// Internal: the Xlib side of win32/display_loss.h, kept apart from the layer's Win32 types (Xlib's
// internal header has a BOOL of its own).
#pragma once

namespace display_loss {

// Makes calls on the connection fail and return once its server is gone (Display*).
void KeepConnection(void* display);
// Told on the thread that found a server gone, every time one is found (display_loss.cpp).
void Lost();

}  // namespace display_loss
