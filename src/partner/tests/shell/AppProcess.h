// The desktop application as a test starts it: a copy of the program (hard links of the executable,
// its libraries, the face kits and the skins) in a folder of the test's own, with its own data and
// settings folders, started without the right to raise its priority, and watched from outside
// through the X server, /proc and its frame channel.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"

struct XWindowState {
  bool found = false;
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0;
  unsigned long window = 0;
};

// A rectangle's picture as the screen shows it, 0x00RRGGBB, top row first.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class AppInstall {
 public:
  AppInstall();
  ~AppInstall();
  AppInstall(const AppInstall&) = delete;
  AppInstall& operator=(const AppInstall&) = delete;

  const std::string& Folder() const { return folder_.path(); }
  // The per-user data folder the program uses.
  std::string DataDir() const;
  // Writes a file under the install folder (the update record, stand-in programs) or the data folder.
  void WriteInstallFile(const std::string& name, const std::string& bytes, bool executable = false) const;
  void WriteDataFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadDataFile(const std::string& relative) const;
  // Hard-links a program of the build beside the executable under another name.
  void LinkProgram(const std::string& buildName, const std::string& installName) const;

  // Starts the program; false when it could not be started. Several may run at once.
  bool Start(DWORD* pid = nullptr);
  // The exit code of the last started process once it ended within timeoutMs (false otherwise).
  bool WaitExit(DWORD timeoutMs, DWORD* code);
  // Every running process of this install's program (this run's namespace only).
  std::vector<DWORD> RunningPids() const;
  // Ends every process of the program still running (quit message first, then a kill) and waits.
  void StopAll();

 private:
  TempFolder folder_;
  std::vector<HANDLE> children_;
};

// The top-level window of class "CMasterWnd" owned by pid on the test's X server.
XWindowState FindMainWindow(DWORD pid);
// The top-level window of a window class owned by pid.
XWindowState FindTopWindow(DWORD pid, const char* windowClass);
// The same on another X server (":N"), over a connection closed before this returns, so that the
// server may go away afterwards without this process noticing.
XWindowState FindTopWindowOn(const std::string& display, DWORD pid, const char* windowClass);
// A child X window's place in its parent: the preview of the main window.
XWindowState FindChildWindow(unsigned long parent);
bool GrabScreen(int x, int y, int width, int height, ScreenPicture* out);
// The sum of the per-channel differences of two colours.
int ColourDistance(uint32_t a, uint32_t b);
// Polls (every 10 ms) until cond holds or timeoutMs passes.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 60000);
