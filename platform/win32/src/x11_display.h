// Internal: the windows layer's X display connection and the X11 side of its windows. Opened once
// (after XInitThreads) on the first window; when no X server can be reached every window stays
// headless and Get() returns null. X errors on this connection are counted, never fatal; a lost
// server is not fatal either (win32/display_loss.h): calls then fail and the event thread only waits
// to be stopped.
//
// An event thread turns the X server's events into window messages (pointer input, exposure, the
// window manager's close request). It runs while at least one X window of ours exists: it starts
// with the first and is stopped and joined when the last is destroyed (or at process exit). It also
// tells the layered windows (layered.cpp) when a compositing manager comes or goes and when one of
// our top-level windows was drawn on, whoever drew (GDI, GL, the server's own exposure), on that
// thread.
//
// Threads: any thread. Nothing here calls a window procedure or takes the window tree's lock
// while an X call of its own is in progress.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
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

  // A new unmapped window under parentWindow (0: the root), routed to hwnd, known to the server when
  // this returns. argb: with the 32-bit
  // visual that carries an alpha channel, when the server has one (children of such a window have it
  // too). 0 on failure.
  unsigned long CreateWindow(HWND hwnd, unsigned long parentWindow, const RECT& rect, const std::wstring& title,
                             const std::wstring& className, bool topLevel, bool argb = false);
  // Returns once the server has handled every request made so far.
  void Sync();
  // Whether the window has the alpha visual.
  bool IsArgb(unsigned long window);
  // Moves a window (with what it holds) under another parent, at (x, y) of it.
  void Reparent(unsigned long window, unsigned long parent, int x, int y);
  // Destroys the window (and, in the server, its X children) and forgets its routing.
  void DestroyWindow(unsigned long window);
  // Forgets the routing of a window the server destroyed with its parent.
  void Forget(unsigned long window);
  void MoveResize(unsigned long window, const RECT& rect);
  void Map(unsigned long window, bool mapped);
  // Stacks the windows in this order, top first; raises the first above every sibling when asked.
  void Restack(const std::vector<unsigned long>& topFirst, bool raiseFirst);
  // Draws width x height pixels (0x00RRGGBB, rowPixels apart) at (x, y) of the window, opaque. With
  // premultiplied, the pixels are 0xAARRGGBB with their colours premultiplied by alpha, and an alpha
  // window keeps the alpha (any other window shows the colours).
  void PutPixels(unsigned long window, const uint32_t* pixels, int rowPixels, int x, int y, int width, int height,
                 bool premultiplied = false);
  // The picture the server holds for (x, y, width, height) of the window (0: the root, which is what
  // the screen shows), 0x00RRGGBB, top row first. The area is cut to the screen first; *area gets
  // what was read (screen pixels for the root, the window's own otherwise). False when nothing
  // could be read.
  bool ReadPixels(unsigned long window, RECT* area, std::vector<uint32_t>* pixels);
  // The window's screen position, as the server has it (a window it just moved included).
  bool ScreenOrigin(unsigned long window, POINT* origin);

  // Whether a compositing manager runs on the screen (it owns _NET_WM_CM_S<screen>): it then draws
  // windows with an alpha visual by their alpha and others by their opacity property. Asks the
  // server, so the answer holds for what follows.
  bool Composited();
  // _NET_WM_WINDOW_OPACITY of a top-level window: what a compositing manager draws it at (255
  // removes the property: opaque).
  void SetOpacity(unsigned long window, uint8_t alpha);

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
  // The watch connection's events: the compositing selection's owner, drawings on our windows.
  void HandleWatched(const union _XEvent& event);
  // Asks to hear of the drawings on the top-level windows made since (event thread).
  void WatchNewWindows();
  // Draws again each top-level window mapped under a compositing manager once the manager has taken
  // it in (event thread).
  void ServeManagerArrivals();
  void* ArgbGc();

  XDisplayPtr display_ = nullptr;
  unsigned long root_ = 0;
  void* gc_ = nullptr;
  bool directPixels_ = false;  // 32-bit pixels 0x00RRGGBB, as this layer keeps them
  unsigned long deleteAtom_ = 0, protocolsAtom_ = 0, netNameAtom_ = 0, utf8Atom_ = 0, pidAtom_ = 0;
  unsigned long opacityAtom_ = 0, compositorAtom_ = 0, wakeAtom_ = 0;

  // The 32-bit visual with alpha and its colormap (null when the server has none).
  void* argbVisual_ = nullptr;
  unsigned long argbColormap_ = 0;
  std::mutex argbLock_;  // argbWindows_
  std::unordered_map<unsigned long, bool> argbWindows_;
  void* argbGc_ = nullptr;  // made on first use, under argbLock_

  // The event thread's own connection, for its extension events: XFixes tells a change of the
  // compositing selection's owner, Damage a drawing on one of our top-level windows.
  XDisplayPtr watch_ = nullptr;
  int fixesEvent_ = -1, damageEvent_ = -1;
  std::mutex watchLock_;                 // toWatch_, destroyed_
  std::set<unsigned long> destroyed_;    // watched windows destroyed since; their drawings are not subtracted
  std::vector<unsigned long> toWatch_;   // top-level windows made, not yet watched
  std::atomic<bool> composited_{false};  // what the event thread last told the layered windows
  // Top-level windows mapped under a compositing manager, with when each was mapped. A manager
  // paints a window only after a drawing it was told of, and it asks to be told only once it has
  // seen the window made, which under load can come after the window was mapped and drawn: such a
  // window would stay unseen until it next draws. The manager asks to hear of the window's property
  // changes when it takes a mapped window in; then the window is drawn again.
  std::set<unsigned long> topLevels_;                                                             // under watchLock_
  std::vector<std::pair<unsigned long, std::chrono::steady_clock::time_point>> awaitingManager_;  // under watchLock_
  std::chrono::steady_clock::time_point lastWake_{};                                              // event thread only
  std::mutex cursorLock_;                                                                         // cursors_
  std::unordered_map<unsigned, unsigned long> cursors_;                                           // glyph -> X cursor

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
