/*
 * Plays the user's part against a paint manager's window and records what comes back. Pointer and
 * key actions end in a window message sent directly or in a faked X event that has to return as a
 * posted message. That wait rests on Pump, which counts what it dispatches by type: a count is
 * read before the input and must grow afterwards. Notify copies the sender's state into the
 * records that Sequence and CountOf read. Screenshots use the driver's own X connection, whose
 * errors go into a shared count that callers compare before and after a request.
 */
#include "duilib_testing/CUITestDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "duilib/CComboUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CProgressUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/IListOwnerUI.h"
#include "win32/windows.h"

namespace DuiLib {

namespace {

// X errors on the drivers' own connections (a window unmapped under a screenshot) are counted, not
// fatal; errors on other connections go on to the handler that was there before.
std::mutex g_errorLock;
std::set<Display*> g_driverDisplays;
XErrorHandler g_previous = nullptr;
// Only ever grows: a caller notes the value before its requests, and a different value afterwards
// means that one failed.
std::atomic<int> g_xErrors{0};

int OnXError(Display* display, XErrorEvent* event) {
  {
    // The inner scope ends the lock before the earlier handler is called, so that handler runs
    // without it.
    std::lock_guard<std::mutex> lock(g_errorLock);
    if (g_driverDisplays.count(display)) {
      g_xErrors.fetch_add(1);
      return 0;
    }
  }
  return g_previous ? g_previous(display, event) : 0;
}

constexpr UINT kMouseMove = 0x0200, kLButtonDown = 0x0201, kLButtonUp = 0x0202, kRButtonDown = 0x0204;
constexpr UINT kRButtonUp = 0x0205, kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kWheel = 0x020A;

using Clock = std::chrono::steady_clock;

}  // namespace

CUITestDriver::CUITestDriver(CPaintManagerUI* pManager, Input input) : m_pManager(pManager), m_input(input) {
  // The driver keeps a plain pointer and uses it again in the destructor, so the manager must
  // outlive the driver.
  m_pManager->AddNotifier(this);
  // XOpenDisplay(nullptr) reads $DISPLAY, so a private server has to be started before the driver
  // is made. Without a display kMessages still works, and the screenshot calls return false.
  m_display = getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  int ev = 0, err = 0, major = 0, minor = 0;
  if (m_input == Input::kXTest && (!m_display || !XTestQueryExtension(m_display, &ev, &err, &major, &minor)))
    m_ready = false;
  if (m_display) {
    {
      std::lock_guard<std::mutex> lock(g_errorLock);
      if (g_driverDisplays.empty()) g_previous = XSetErrorHandler(&OnXError);
      g_driverDisplays.insert(m_display);
      // Keys go to the window under the pointer.
      XSetInputFocus(m_display, PointerRoot, RevertToPointerRoot, CurrentTime);
      XSync(m_display, False);
    }
  }
}

CUITestDriver::~CUITestDriver() {
  m_pManager->RemoveNotifier(this);
  if (m_display) {
    // Flushes outstanding requests while the connection is still listed, so that their late errors
    // are counted instead of reaching the earlier handler.
    XSync(m_display, False);
    {
      std::lock_guard<std::mutex> lock(g_errorLock);
      g_driverDisplays.erase(m_display);
    }
    XCloseDisplay(m_display);
  }
}

CControlUI* CUITestDriver::Find(LPCTSTR name) const { return m_pManager->FindControl(name); }

void CUITestDriver::Notify(TNotifyUI& msg) {
  Record r;
  r.type = msg.sType;
  r.wParam = msg.wParam;
  r.lParam = msg.lParam;
  r.ptMouse = msg.ptMouse;
  r.timestamp = msg.dwTimestamp;
  r.hwnd = msg.hWnd;
  // The state is copied now because the control may change or go away before a test reads the
  // record. Without a sender, or without the interface asked for, the defaults stay, such as -1
  // for senderCurSel.
  if (CControlUI* c = msg.pSender) {
    r.sender = c->GetName();
    r.senderClass = c->GetClass();
    r.senderText = c->GetText();
    if (auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option"))) r.senderSelected = o->IsSelected();
    if (auto* p = static_cast<CProgressUI*>(c->GetInterface(L"Progress"))) r.senderValue = p->GetValue();
    if (auto* l = static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner"))) r.senderCurSel = l->GetCurSel();
  }
  m_records.push_back(std::move(r));
}

// The first message of a type adds its entry and later ones raise it; a type not yet met reads as
// 0 in Seen.
void CUITestDriver::Count(UINT uMsg) {
  for (auto& seen : m_seen) {
    if (seen.first == uMsg) {
      ++seen.second;
      return;
    }
  }
  m_seen.emplace_back(uMsg, 1);
}

int CUITestDriver::Seen(UINT uMsg) const {
  for (auto& s : m_seen)
    if (s.first == uMsg) return s.second;
  return 0;
}

void CUITestDriver::Pump() {
  MSG m{};
  // Runs until the queue is empty, so messages that the handlers themselves post are dispatched in
  // the same call.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;  // a test's window asked to end the loop: nothing to end here
    Count(m.message);                    // what the X server's input became, whichever of our windows it went to
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool CUITestDriver::PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    // Tested after pumping and before the deadline, so even a timeout of 0 gives one round of
    // messages and one test.
    if (cond()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The caller must read before ahead of sending its input; a count taken afterwards could already
// include the message and the wait would run out.
bool CUITestDriver::WaitSeen(UINT uMsg, int before, int timeoutMs) {
  return PumpUntil([&] { return Seen(uMsg) > before; }, timeoutMs);
}

POINT CUITestDriver::Centre(CControlUI* c) const {
  const RECT& r = c->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void CUITestDriver::Redirect(HWND* hwnd, POINT* client) const {
  // As the X server does while a window of ours holds the pointer: everything goes to it, in its
  // own coordinates.
  HWND capture = GetCapture();
  // With no capture, or with the capture on the target itself, the point is already in the right
  // coordinates. Otherwise it goes through screen coordinates into those of the capturing window.
  if (!capture || capture == *hwnd) return;
  ClientToScreen(*hwnd, client);
  ScreenToClient(capture, client);
  *hwnd = capture;
}

bool CUITestDriver::PointerTo(HWND hwnd, POINT client) {
  const int before = Seen(kMouseMove);
  if (m_input == Input::kMessages) {
    Redirect(&hwnd, &client);
    // SendMessageW calls the window procedure directly, so Seen does not count this move; Pump
    // then runs whatever the handler posted. There is nothing to wait for in this mode.
    SendMessageW(hwnd, kMouseMove, 0, MakeMouseLParam(client.x, client.y));
    Pump();
    return true;
  }
  if (!m_ready) return false;
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  // The window's own process may not have sent the X server its last move yet (a busy machine): the
  // pointer would land beside the window, and the move it waits for would never come.
  if (const Window w = Win32GetXWindow(hwnd)) {
    // Both positions are worked out anew on each try, since pumping can itself move the window.
    // The pointer is sent only once the X server and the windows layer agree where the client
    // point lies.
    const bool placed = PumpUntil([&] {
      screen = client;
      ClientToScreen(hwnd, &screen);
      int x = 0, y = 0;
      Window under = 0;
      return XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), client.x, client.y, &x, &y, &under) &&
             x == screen.x && y == screen.y;
    });
    if (!placed) return false;
  }
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
  // A move to where the pointer already is makes no event: step aside first, and let the window
  // have that step before the move back, or the wait below would end on the step.
  if (rx == screen.x && ry == screen.y) {
    // Screen number -1 means the screen the pointer is on.
    XTestFakeMotionEvent(m_display, -1, screen.x + 1, screen.y, CurrentTime);
    XSync(m_display, False);
    if (!WaitSeen(kMouseMove, before)) return false;
  }
  // Counted anew, so that the step aside cannot satisfy the wait for the real move.
  const int beforeMove = Seen(kMouseMove);
  XTestFakeMotionEvent(m_display, -1, screen.x, screen.y, CurrentTime);
  XSync(m_display, False);
  return WaitSeen(kMouseMove, beforeMove);
}

bool CUITestDriver::Button(HWND hwnd, POINT client, bool down, bool right) {
  const UINT m = right ? (down ? kRButtonDown : kRButtonUp) : (down ? kLButtonDown : kLButtonUp);
  const int before = Seen(m);
  if (m_input == Input::kMessages) {
    Redirect(&hwnd, &client);
    // A press carries the flag of the button now down, a release carries none, since wParam tells
    // which buttons are held after the event.
    SendMessageW(hwnd, m, down ? (right ? MK_RBUTTON : MK_LBUTTON) : 0, MakeMouseLParam(client.x, client.y));
    Pump();
    return true;
  }
  if (!m_ready) return false;
  // The faked button acts wherever the pointer is and client is not used here, so PointerTo must
  // have succeeded first. X numbers the left button 1 and the right one 3.
  XTestFakeButtonEvent(m_display, right ? 3 : 1, down ? True : False, CurrentTime);
  XSync(m_display, False);
  return WaitSeen(m, before);
}

bool CUITestDriver::Char(HWND hwnd, wchar_t ch) {
  const int before = Seen(kChar);
  if (m_input == Input::kMessages) {
    SendMessageW(hwnd, kChar, static_cast<WPARAM>(ch), 1);
    Pump();
    return true;
  }
  if (!m_ready) return false;
  KeySym sym = ch == L'\b' ? XK_BackSpace : ch == L'\r' || ch == L'\n' ? XK_Return : static_cast<KeySym>(ch);
  // Latin-1 characters have their own code as key symbol; later ones are 0x01000000 plus the code,
  // so the euro sign 0x20AC becomes 0x010020AC.
  if (ch >= 0x100) sym = 0x01000000 | ch;
  KeyCode code = XKeysymToKeycode(m_display, sym);
  if (!code) return false;
  // Shift is needed when the key's plain symbol is not the wanted one: "A" is 0x41 and its key
  // plainly gives 0x61, so shift is held around the press.
  const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
  KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
  XSync(m_display, False);
  // The character message arises only when Pump translates the key press, so waiting for it covers
  // the whole way from key to text.
  return WaitSeen(kChar, before);
}

bool CUITestDriver::ClickAt(POINT client) {
  HWND h = m_pManager->GetPaintWindow();
  // The chain stops at the first step that fails, so no press is sent when the pointer did not
  // arrive.
  return PointerTo(h, client) && Button(h, client, true) && Button(h, client, false);
}

bool CUITestDriver::Click(LPCTSTR name) {
  CControlUI* c = Find(name);
  if (!c || !c->IsVisible()) return false;
  return ClickAt(Centre(c));
}

bool CUITestDriver::RightClick(LPCTSTR name) {
  CControlUI* c = Find(name);
  if (!c || !c->IsVisible()) return false;
  HWND h = m_pManager->GetPaintWindow();
  POINT p = Centre(c);
  return PointerTo(h, p) && Button(h, p, true, true) && Button(h, p, false, true);
}

bool CUITestDriver::MoveTo(POINT client) { return PointerTo(m_pManager->GetPaintWindow(), client); }

bool CUITestDriver::Hover(LPCTSTR name) {
  CControlUI* c = Find(name);
  if (!c || !c->IsVisible()) return false;
  return MoveTo(Centre(c));
}

bool CUITestDriver::DragSlider(LPCTSTR name, int value) {
  auto* s = FindAs<CSliderUI>(name, L"Slider");
  if (!s || !s->IsVisible()) return false;
  const RECT r = s->GetPos();
  const bool hor = s->IsHorizontal();
  // The pixel on the axis whose value is closest to the wanted one, and the one showing the
  // current value (where the thumb is).
  auto pointFor = [&](int v) {
    // The centre supplies the coordinate across the track, and is the whole answer when the
    // rectangle has no pixels along the axis.
    POINT best{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    int bestDiff = -1;
    const int from = hor ? r.left : r.top, to = hor ? r.right : r.bottom;
    for (int a = from; a < to; ++a) {
      POINT p = hor ? POINT{a, best.y} : POINT{best.x, a};
      int d = std::abs(s->ValueAtPoint(p) - v);
      // Only a strictly smaller difference replaces the best, so among pixels showing the same
      // value the leftmost or topmost is taken.
      if (bestDiff < 0 || d < bestDiff) {
        bestDiff = d;
        best = p;
      }
    }
    return best;
  };
  return Drag(pointFor(s->GetValue()), pointFor(value));
}

bool CUITestDriver::Drag(POINT from, POINT to) {
  HWND h = m_pManager->GetPaintWindow();
  if (!PointerTo(h, from) || !Button(h, from, true)) return false;
  constexpr int kSteps = 5;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing keeps the steps even and makes the last one land exactly on the
    // target: from 10 to 33 the stops are 14, 19, 23, 28 and 33. The release therefore happens
    // where the pointer already is.
    POINT p{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps};
    if (!PointerTo(h, p)) return false;
  }
  return Button(h, to, false);
}

bool CUITestDriver::Type(LPCTSTR name, const std::wstring& text) {
  CControlUI* c = Find(name);
  if (!c || !Click(name)) return false;
  // Characters go to the window, not to a control, so without this test they could end up in
  // whichever control holds the focus.
  if (m_pManager->GetFocus() != c) return false;
  HWND h = m_pManager->GetPaintWindow();
  for (wchar_t ch : text) {
    // Stops at the first character that fails; those before it stay typed.
    if (!Char(h, ch)) return false;
  }
  return true;
}

bool CUITestDriver::PressKey(UINT vk) {
  HWND h = m_pManager->GetPaintWindow();
  const int before = Seen(kKeyDown);
  if (m_input == Input::kMessages) {
    SendMessageW(h, kKeyDown, vk, 1);
    // A key release has repeat count 1 and the top two bits set: the key was down before, and is
    // now going up.
    SendMessageW(h, kKeyUp, vk, static_cast<LPARAM>(0xC0000001u));
    Pump();
    return true;
  }
  if (!m_ready) return false;
  // Letters as their lower-case symbols, digits as themselves, the keypad's digits as its symbols
  // (they type digits only with NumLock on).
  KeySym sym = vk == 0x0D                   ? XK_Return
               : vk == 0x1B                 ? XK_Escape
               : vk == 0x08                 ? XK_BackSpace
               : vk == 0x26                 ? XK_Up
               : vk == 0x28                 ? XK_Down
               : vk == 0x25                 ? XK_Left
               : vk == 0x27                 ? XK_Right
               : vk == 0x20                 ? XK_space
               : (vk >= 0x30 && vk <= 0x39) ? static_cast<KeySym>(vk)
               : (vk >= 0x60 && vk <= 0x69) ? static_cast<KeySym>(XK_KP_0 + (vk - 0x60))
                                            : static_cast<KeySym>(vk + 0x20);
  // The letter key 0x41 has become 0x61, the symbol for lower-case a, and keypad key 0x65 has
  // become XK_KP_5. A symbol without a key on the map gives code 0, and nothing is pressed.
  KeyCode code = XKeysymToKeycode(m_display, sym);
  if (!code) return false;
  XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  XSync(m_display, False);
  return WaitSeen(kKeyDown, before);
}

bool CUITestDriver::PickComboItem(LPCTSTR name, int index) {
  auto* combo = FindAs<CComboUI>(name, L"Combo");
  if (!combo || !combo->IsVisible() || !combo->IsEnabled()) return false;
  // A drop-down that is already open is used as it is, without another click on the combo.
  if (!combo->GetDropWindow() && !Click(name)) return false;
  HWND drop = nullptr;
  if (!PumpUntil([&] { return (drop = combo->GetDropWindow()) != nullptr; })) return false;
  // Real pointer events reach only a window that is on the screen, so the X mode waits for the
  // mapping; sent messages need no mapped window.
  if (m_input == Input::kXTest && !WaitMapped(drop)) return false;
  RECT row;
  // The rectangle is in the drop-down's own client pixels, which is why the pointer calls below
  // take drop and not the paint window.
  if (!combo->GetDropItemRect(index, &row)) return false;
  POINT p{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  if (!PointerTo(drop, p) || !Button(drop, p, true) || !Button(drop, p, false)) return false;
  // Success means that the list has closed again, not merely that the click was delivered.
  return PumpUntil([&] { return combo->GetDropWindow() == nullptr; });
}

bool CUITestDriver::Wheel(LPCTSTR name, int notches) {
  if (!Hover(name)) return false;
  HWND h = m_pManager->GetPaintWindow();
  const int before = Seen(kWheel);
  const int count = std::abs(notches);
  if (m_input == Input::kMessages) {
    for (int i = 0; i < count; ++i) {
      const int16_t delta = notches > 0 ? 120 : -120;
      // The delta sits in the high word. The cast to 16 unsigned bits keeps the sign from
      // spreading: -120 is 0xFF88 and gives 0xFF880000.
      SendMessageW(h, kWheel, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0);
    }
    Pump();
    return true;
  }
  if (!m_ready) return false;
  for (int i = 0; i < count; ++i) {
    // X has no wheel event: one notch up is a press and release of button 4, one notch down of
    // button 5.
    XTestFakeButtonEvent(m_display, notches > 0 ? 4 : 5, True, CurrentTime);
    XTestFakeButtonEvent(m_display, notches > 0 ? 4 : 5, False, CurrentTime);
  }
  XSync(m_display, False);
  // Each notch must arrive as its own message, so three notches wait for three; zero notches
  // succeed at once.
  return PumpUntil([&] { return Seen(kWheel) >= before + count; });
}

bool CUITestDriver::Inject(LPCTSTR name, LPCTSTR type, WPARAM wParam, LPARAM lParam) {
  CControlUI* c = Find(name);
  if (!c) return false;
  m_pManager->SendNotify(c, type, wParam, lParam);
  return true;
}

std::vector<std::wstring> CUITestDriver::Sequence(const std::vector<std::wstring>& types) const {
  std::vector<std::wstring> out;
  for (const Record& r : m_records) {
    // An empty filter keeps every record. Types are matched here with exact case, unlike in
    // CountOf.
    if (!types.empty() && std::find(types.begin(), types.end(), r.type) == types.end()) continue;
    out.push_back(r.type + L":" + r.sender);
  }
  return out;
}

int CUITestDriver::CountOf(LPCTSTR type, LPCTSTR sender) const {
  int n = 0;
  for (const Record& r : m_records) {
    // The type is compared without regard to case, the sender's name exactly; a null sender counts
    // all senders.
    if (EqualsNoCase(r.type.c_str(), type) && (!sender || r.sender == sender)) ++n;
  }
  return n;
}

bool CUITestDriver::IsVisible(LPCTSTR name) const {
  CControlUI* c = Find(name);
  return c && c->IsVisible();
}

bool CUITestDriver::IsEnabled(LPCTSTR name) const {
  CControlUI* c = Find(name);
  return c && c->IsEnabled();
}

bool CUITestDriver::IsSelected(LPCTSTR name) const {
  auto* o = FindAs<COptionUI>(name, L"Option");
  return o && o->IsSelected();
}

int CUITestDriver::GetValue(LPCTSTR name) const {
  // Sliders are asked through the Progress interface too. A missing control reads as 0, just like
  // a real value of 0.
  auto* p = FindAs<CProgressUI>(name, L"Progress");
  return p ? p->GetValue() : 0;
}

int CUITestDriver::GetCurSel(LPCTSTR name) const {
  CControlUI* c = Find(name);
  if (!c) return -1;
  // List owners such as combos are asked first, then tab layouts; -1 also stands for a missing
  // control or one with neither interface.
  if (auto* l = static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner"))) return l->GetCurSel();
  if (auto* t = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout"))) return t->GetCurSel();
  return -1;
}

std::wstring CUITestDriver::GetText(LPCTSTR name) const {
  CControlUI* c = Find(name);
  return c ? std::wstring(c->GetText()) : std::wstring();
}

RECT CUITestDriver::GetScreenRect(LPCTSTR name) const {
  CControlUI* c = Find(name);
  if (!c) return RECT{0, 0, 0, 0};
  RECT r = c->GetPos();
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(m_pManager->GetPaintWindow(), &a);
  ClientToScreen(m_pManager->GetPaintWindow(), &b);
  return RECT{a.x, a.y, b.x, b.y};
}

bool CUITestDriver::WaitMapped(HWND hwnd, bool mapped, int timeoutMs) {
  Display* d = m_display ? m_display : nullptr;
  if (!d) return false;
  return PumpUntil(
      [&] {
        const Window w = Win32GetXWindow(hwnd);
        // No X window, or one that vanished during the query, counts as unmapped: waiting for
        // unmapped then succeeds, and waiting for mapped goes on.
        if (!w) return !mapped;
        XWindowAttributes a{};
        const int errors = g_xErrors.load();
        if (!XGetWindowAttributes(d, w, &a) || g_xErrors.load() != errors) return !mapped;
        // IsViewable requires the ancestors to be mapped as well, so a mapped window inside an
        // unmapped one does not pass.
        return (a.map_state == IsViewable) == mapped;
      },
      timeoutMs);
}

bool CUITestDriver::Screenshot(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
  if (!m_display || !pixels) return false;
  const Window w = Win32GetXWindow(hwnd);
  if (!w) return false;
  XWindowAttributes a{};
  const int errors = g_xErrors.load();
  if (!XGetWindowAttributes(m_display, w, &a) || a.map_state != IsViewable) return false;
  if (!Capture(w, 0, 0, a.width, a.height, pixels) || g_xErrors.load() != errors) return false;
  if (width) *width = a.width;
  if (height) *height = a.height;
  return true;
}

bool CUITestDriver::ScreenshotScreen(const RECT& rect, std::vector<uint32_t>* pixels) {
  if (!m_display || !pixels) return false;
  // The root window's picture includes the windows shown on it. A rectangle reaching past the
  // screen is an X error and gives false.
  return Capture(DefaultRootWindow(m_display), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 pixels);
}

bool CUITestDriver::Capture(unsigned long window, int x0, int y0, int width, int height,
                            std::vector<uint32_t>* pixels) {
  if (width <= 0 || height <= 0) return false;
  const int errors = g_xErrors.load();
  XImage* image = XGetImage(m_display, window, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  // Makes sure any error of the request has been counted before the comparison.
  XSync(m_display, False);
  if (!image || g_xErrors.load() != errors) {
    if (image) XDestroyImage(image);
    return false;
  }
  // Reached only with a complete image, so a failed capture leaves the caller's pixels untouched.
  pixels->resize(static_cast<size_t>(width) * height);
  auto channel = [](unsigned long p, unsigned long mask) -> uint32_t {
    if (!mask) return 0;
    const int shift = __builtin_ctzl(mask);
    // Moves the channel down to bit 0 and scales it to 0..255, whatever its width: with the 5-bit
    // mask 0xF800 a value of 31 becomes 255 and 16 becomes 131, while 8-bit channels stay as they
    // are.
    return static_cast<uint32_t>(((p & mask) >> shift) * 255 / (mask >> shift));
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      (*pixels)[static_cast<size_t>(y) * width + x] =
          (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) | channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

bool CUITestDriver::SettledScreenshot(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height,
                                      int timeoutMs) {
  // This wait and the one below each get the full timeout, so the call can take up to twice
  // timeoutMs.
  if (!WaitMapped(hwnd, true, timeoutMs)) return false;
  std::vector<uint32_t> last;
  bool have = false;
  return PumpUntil(
      [&] {
        // Lets a pending paint happen now, so that the picture taken next can include it.
        UpdateWindow(hwnd);
        std::vector<uint32_t> now;
        int w = 0, h = 0;
        if (!Screenshot(hwnd, &now, &w, &h)) return false;
        // A picture of nothing but zeros counts as not yet painted, so the wait goes on.
        const bool drawn = std::any_of(now.begin(), now.end(), [](uint32_t p) { return p != 0; });
        const bool same = have && now == last;
        // From here last holds the newest picture, both for the next comparison and for the
        // result; the first round has nothing to compare with and cannot succeed.
        last.swap(now);
        have = true;
        if (!(drawn && same)) return false;
        *pixels = last;
        if (width) *width = w;
        if (height) *height = h;
        return true;
      },
      timeoutMs);
}

}  // namespace DuiLib
