// Internal: the windows layer's X display connection and the X11 side of its windows. Opened once
// (after XInitThreads) on the first window; when no X server can be reached every window stays
// headless and Get() returns null. X errors on this connection are counted, never fatal.
//
// An event thread turns the X server's events into window messages (pointer input, exposure, the
// window manager's close request). It runs while at least one X window of ours exists: it starts
// with the first and is stopped and joined when the last is destroyed (or at process exit).
//
// Threads: any thread. Nothing here calls a window procedure or takes the window tree's lock
// while an X call of its own is in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win32/windows.h"

struct _XDisplay;
union _XEvent;
using XDisplayPtr = _XDisplay*;

class X11Display {
 public:
  static X11Display* Get();

  // A new unmapped window under parentWindow (0: the root), routed to hwnd. 0 on failure.
  unsigned long CreateWindow(HWND hwnd, unsigned long parentWindow, const RECT& rect, const std::wstring& title,
                             const std::wstring& className, bool topLevel);
  // Destroys the window (and, in the server, its X children) and forgets its routing.
  void DestroyWindow(unsigned long window);
  // Forgets the routing of a window the server destroyed with its parent.
  void Forget(unsigned long window);
  void MoveResize(unsigned long window, const RECT& rect);
  void Map(unsigned long window, bool mapped);
  // Stacks the windows in this order, top first; raises the first above every sibling when asked.
  void Restack(const std::vector<unsigned long>& topFirst, bool raiseFirst);
  // Draws width x height pixels (0x00RRGGBB, rowPixels apart) at (x, y) of the window.
  void PutPixels(unsigned long window, const uint32_t* pixels, int rowPixels, int x, int y, int width, int height);

  bool QueryPointer(POINT* screen, unsigned* buttonMask);
  void WarpPointer(int x, int y);
  void GrabPointer(unsigned long window);
  void UngrabPointer();
  // Cuts the window to the union of the rectangles (window pixels); none: the whole window again.
  void Shape(unsigned long window, const std::vector<RECT>& rects, bool whole);

  // Sets the pointer shape shown over the window: an X cursor-font glyph (X11/cursorfont.h), 0 for
  // the parent's.
  void DefineCursor(unsigned long window, unsigned glyph);

  // Stops and joins the event thread (process exit).
  void StopEvents();

 private:
  X11Display() = default;
  bool Open();
  void Route(unsigned long window, HWND hwnd);
  void Unroute(unsigned long window);
  HWND Target(unsigned long window);
  void EventLoop();
  void Wake();
  void Handle(const union _XEvent& event);

  XDisplayPtr display_ = nullptr;
  unsigned long root_ = 0;
  void* gc_ = nullptr;
  bool directPixels_ = false;  // 32-bit pixels 0x00RRGGBB, as this layer keeps them
  unsigned long deleteAtom_ = 0, protocolsAtom_ = 0, netNameAtom_ = 0, utf8Atom_ = 0, pidAtom_ = 0;

  std::mutex cursorLock_;                                // cursors_
  std::unordered_map<unsigned, unsigned long> cursors_;  // glyph -> X cursor

  std::mutex routeLock_;  // routes_
  std::unordered_map<unsigned long, HWND> routes_;

  std::mutex threadLock_;  // starting and stopping the event thread
  std::thread events_;
  std::atomic<bool> stop_{false};
  int wake_[2] = {-1, -1};

  // Double clicks: the last press (event thread only).
  unsigned lastButton_ = 0;
  unsigned long lastTime_ = 0;
  int lastX_ = 0, lastY_ = 0;
  HWND lastWindow_ = nullptr;
};
