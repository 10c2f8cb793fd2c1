/*
 * Runs the program for the shell tests from an install folder filled with links to the build's
 * files, and looks at it from outside through the process table and the X server. Start points the
 * program's data and configuration at that folder and keeps a handle for each process it spawns.
 * WaitExit follows the latest handle, while RunningPids matches processes by executable path and
 * so also finds instances that Start did not spawn. The window searches match a process id and a
 * window class among the root's direct children. WaitFor polls conditions built from these, and
 * the destructor stops whatever still runs.
 */
#include "AppProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "edition.h"

namespace fs = std::filesystem;

namespace {

// The pieces of build/bin the program needs: module paths come from /proc/self/exe, which resolves
// symbolic links, so they are hard links (or copies across file systems).
bool IsNeeded(const fs::path& p) {
  const std::string name = p.filename().string();
  // "libx.so" passes, but "libx.so.1" does not, because its extension is ".1".
  return name == EDITION_PROGRAM_NAME || (name.rfind("lib", 0) == 0 && p.extension() == ".so") || name == "nama.so" ||
         name == "nama-6-0.so";
}

// The link fails across file systems or when the target exists; the copy then replaces the target,
// and throws if it fails too. A linked file shares its contents with the build's, so writing to it
// in place changes both.
void LinkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

Display* TestDisplay() {
  // Opened on the first call and kept for the whole test process, even when the result is null; a
  // later change of DISPLAY has no effect here.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// Gives -1 when the property is absent or is not a single 32-bit cardinal.
long CardinalProperty(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

XWindowState StateOf(Display* d, Window w) {
  XWindowState s;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return s;
  s.found = true;
  s.window = w;
  // IsViewable also requires every ancestor to be mapped.
  s.mapped = a.map_state == IsViewable;
  s.x = a.x;
  s.y = a.y;
  s.width = a.width;
  s.height = a.height;
  return s;
}

// Xlib's default handler ends the process on an error, and a window may vanish between being
// listed and being queried.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

AppInstall::AppInstall() {
  const fs::path bin = Win32ExecutableDir();
  for (const auto& entry : fs::directory_iterator(bin))
    if (entry.is_regular_file() && IsNeeded(entry.path()))
      LinkOrCopy(entry.path(), fs::path(folder_.path()) / entry.path().filename());
  const fs::path skin = bin / "Skin";
  for (const auto& entry : fs::recursive_directory_iterator(skin)) {
    const fs::path target = fs::path(folder_.path()) / "Skin" / fs::relative(entry.path(), skin);
    if (entry.is_directory())
      fs::create_directories(target);
    else {
      fs::create_directories(target.parent_path());
      LinkOrCopy(entry.path(), target);
    }
  }
  fs::create_directories(fs::path(folder_.path()) / "xdg-data");
  fs::create_directories(fs::path(folder_.path()) / "xdg-config");
  fs::create_directories(DataDir());
}

AppInstall::~AppInstall() {
  // The processes end before their handles are closed and before the members, the folder among
  // them, are destroyed.
  StopAll();
  for (HANDLE h : children_) CloseHandle(h);
}

// Must agree with the XDG_DATA_HOME that Start sets, or the tests read and write files the program
// does not use.
std::string AppInstall::DataDir() const { return folder_.path() + "/xdg-data/" EDITION_WORD "/" EDITION_PROGRAM_NAME; }

void AppInstall::WriteInstallFile(const std::string& name, const std::string& bytes, bool executable) const {
  const std::string path = folder_ / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (executable) chmod(path.c_str(), 0700);
}

void AppInstall::WriteDataFile(const std::string& relative, const std::string& bytes) const {
  const fs::path path = fs::path(DataDir()) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string AppInstall::ReadDataFile(const std::string& relative) const {
  // A missing file reads as an empty string.
  std::ifstream in(fs::path(DataDir()) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppInstall::LinkProgram(const std::string& buildName, const std::string& installName) const {
  LinkOrCopy(fs::path(Win32ExecutableDir()) / buildName, fs::path(folder_.path()) / installName);
}

bool AppInstall::Start(DWORD* pid) {
  // These stay set in the test process, so each start sets them again for its own install.
  setenv("XDG_DATA_HOME", (folder_ / "xdg-data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder_ / "xdg-config").c_str(), 1);
  const std::string program = folder_.path() + "/" EDITION_PROGRAM_NAME;
  HANDLE child = nullptr;
  // Without the right to raise its priority, as a user's program runs: a raised priority then
  // starves nothing on a busy machine, and a refusal is what the program meets.
  if (geteuid() == 0) {
    // setpriv replaces itself with the program by exec, so the pid and the handle stay those of
    // the program.
    child = Win32SpawnProcess("/usr/bin/setpriv",
                              {"setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", program}, -1, 2, pid);
  } else {
    child = Win32SpawnProcess(program, {EDITION_PROGRAM_NAME}, -1, 2, pid);
  }
  if (!child) return false;
  children_.push_back(child);
  return true;
}

// Asks only about the latest start. A timeout of 0 polls, and the handle is kept, so the call can
// be repeated.
bool AppInstall::WaitExit(DWORD timeoutMs, DWORD* code) {
  if (children_.empty()) return false;
  HANDLE last = children_.back();
  if (WaitForSingleObject(last, timeoutMs) != WAIT_OBJECT_0) return false;
  return Win32ChildExitCode(last, code);
}

std::vector<DWORD> AppInstall::RunningPids() const {
  std::vector<DWORD> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return pids;
  // Links in the folder's path are resolved first, since the image paths compared with it are
  // resolved ones.
  const std::string program = fs::weakly_canonical(folder_.path() + "/" EDITION_PROGRAM_NAME).string();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  if (Process32FirstW(snapshot, &entry)) {
    while (Process32NextW(snapshot, &entry)) {
      if (Win32ProcessImagePath(entry.th32ProcessID) == program) pids.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return pids;
}

void AppInstall::StopAll() {
  const std::string program = folder_.path() + "/" EDITION_PROGRAM_NAME;
  for (DWORD pid : RunningPids()) kill(static_cast<pid_t>(pid), SIGTERM);
  // An orderly end joins the engine's threads; a slow machine may take a while.
  WaitFor([&] { return RunningPids().empty(); }, 60000);
  // Whatever outlasted the orderly request is ended by force.
  for (DWORD pid : RunningPids()) Win32TerminateProcessOfImage(pid, program, 10000);
  for (HANDLE h : children_) WaitForSingleObject(h, 10000);
}

XWindowState FindMainWindow(DWORD pid) { return FindTopWindow(pid, "CMasterWnd"); }

namespace {

XWindowState FindTopWindowWith(Display* d, DWORD pid, const char* windowClass) {
  if (!d) return {};
  XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
  XWindowState found;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    // XQueryTree lists only direct children, so a window that a window manager has put inside a
    // frame is not found.
    for (unsigned i = 0; i < count && !found.found; ++i) {
      if (CardinalProperty(d, children[i], "_NET_WM_PID") != static_cast<long>(pid)) continue;
      XClassHint hint{};
      if (!XGetClassHint(d, children[i], &hint)) continue;
      const bool main = hint.res_class && std::strcmp(hint.res_class, windowClass) == 0;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      if (main) found = StateOf(d, children[i]);
    }
    if (children) XFree(children);
  }
  // Errors arrive asynchronously; the sync brings in those still pending while the ignoring
  // handler is in place.
  XSync(d, False);
  XSetErrorHandler(previous);
  return found;
}

}  // namespace

XWindowState FindTopWindow(DWORD pid, const char* windowClass) {
  return FindTopWindowWith(TestDisplay(), pid, windowClass);
}

XWindowState FindTopWindowOn(const std::string& display, DWORD pid, const char* windowClass) {
  // A connection of its own for each call, since the server named here may be stopped between
  // calls; if none opens, the result is "not found".
  Display* d = XOpenDisplay(display.c_str());
  const XWindowState found = FindTopWindowWith(d, pid, windowClass);
  if (d) XCloseDisplay(d);
  return found;
}

XWindowState FindChildWindow(unsigned long parentWindow) {
  Display* d = TestDisplay();
  XWindowState found;
  if (!d) return found;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, parentWindow, &root, &parent, &children, &count)) {
    // Children come in stacking order, so this is the bottommost one.
    if (count > 0) found = StateOf(d, children[0]);
    if (children) XFree(children);
  }
  return found;
}

// The rectangle must lie within the screen, or the X server answers with an error. On false, the
// picture is left as it was.
bool GrabScreen(int x, int y, int width, int height, ScreenPicture* out) {
  Display* d = TestDisplay();
  if (!d || width <= 0 || height <= 0) return false;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      out->pixels[static_cast<size_t>(row) * width + col] =
          static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

// Sums the differences of the three low bytes, from 0 to 765: 0x102030 against 0x112233 gives 1 +
// 2 + 3 = 6.
int ColourDistance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {0, 8, 16})
    sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, for a condition met during the final sleep; with a timeout of 0 it is the only
  // one.
  return cond();
}
