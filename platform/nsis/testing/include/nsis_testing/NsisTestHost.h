// An installer for tests: it loads a plug-in module, keeps the script's stack and variables, calls
// exports as a script line does, runs script functions from a table of the test's own when the
// plug-in asks for them, and plays the installer's window tree (the main window, the inner dialog
// with its progress bar and list view) whose procedures record what reaches them. It also answers
// the folder browser as scripted and records every message box.
//
// Each host loads its own copy of the module, so every host starts from the plug-in's load state;
// the copies are never unloaded (a window the plug-in made may outlive the host). One host at a
// time per process: the plug-in's callbacks find it through a process-wide pointer.
//
// Threads: the thread that made the host is the installer's window thread; every call is made
// there, except what RunSection runs on its second thread. When the destructor returns the host's
// windows are gone and the dialog answerers are reset.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nsis/pluginapi.h"
#include "win32/dialogs.h"
#include "win32/windows.h"

constexpr UINT PBM_SETPOS = 0x0402;
constexpr UINT LVM_SETITEMTEXTW = 0x1074;

class NsisTestHost {
 public:
  // A script's string size: every stack entry and variable holds this many characters.
  static constexpr int kStringSize = 1024;

  explicit NsisTestHost(const std::string& pluginPath);
  ~NsisTestHost();
  NsisTestHost(const NsisTestHost&) = delete;
  NsisTestHost& operator=(const NsisTestHost&) = delete;

  // Empty when the module was loaded; else why not.
  const std::string& LoadError() const { return loadError_; }

  // A script line: pushes args last first (so the export pops them in the order given) and calls
  // the export with the installer window as its window. False when the module has no such export.
  bool Call(const std::string& exportName, const std::vector<std::wstring>& args = {});
  // Runs the export with a null stack pointer and no services, as a broken installer might.
  bool CallWithoutStack(const std::string& exportName);
  void Push(const std::wstring& text);
  // The top entry, removed; nothing when the stack is empty.
  std::optional<std::wstring> Pop();
  // Everything on the stack, top first, removed.
  std::vector<std::wstring> TakeStack();

  // Script functions: what runs when the plug-in executes the function at `address` (the address a
  // script's function-address operation yields). Every run is recorded, defined or not.
  void DefineFunction(int address, std::function<void()> body);
  std::vector<int> FunctionCalls() const;
  void ClearFunctionCalls();
  // Whether the plug-in asked to stay loaded, and what its callback answers to a host message.
  bool PluginKeptLoaded() const { return callback_ != nullptr; }
  uintptr_t TellPlugin(NSPIM message) const;

  HWND InstallerWindow() const { return installer_; }
  HWND Dialog() const { return dialog_; }
  HWND ProgressBar() const { return progress_; }
  HWND ListView() const { return list_; }
  // What the installer's own procedures received, in order, for one window.
  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Received> ReceivedBy(HWND window, UINT message) const;
  // The installer's progress bar moving, and its list getting an item text, as the installer does.
  LRESULT SetProgress(int position);
  LRESULT SetListItemText(int item, const std::wstring& text);

  // Runs body on a second thread, as the installer runs an install section, while this thread
  // dispatches its messages (so what the section sends to the windows runs here); returns when the
  // body has ended.
  void RunSection(const std::function<void()>& body);
  // Dispatches this thread's pending messages.
  static void Pump();

  // The folder browser's next answers, taken in order (cancelled when none is left), and what it
  // was asked.
  void AnswerFolderBrowser(Win32FolderAnswer answer);
  struct FolderRequest {
    HWND owner;
    std::wstring title;
    UINT flags;
    bool hasRoot;
  };
  std::vector<FolderRequest> FolderRequests() const;
  // Every message box shown while the host lives, in order; each is answered OK.
  std::vector<Win32MessageBoxCall> MessageBoxes() const;

 private:
  static int ExecuteCodeSegment(int segment, HWND__* progress);
  static int RegisterPluginCallback(void* module, nsis_plugin_callback callback);
  static LRESULT InstallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static Win32FolderAnswer OnFolder(const BROWSEINFOW& info, void* context);
  static int OnMessageBox(const Win32MessageBoxCall& call, void* context);
  HWND MakeWindow(HWND parent, const wchar_t* className, DWORD style, int x, int y, int w, int h);

  std::string loadError_;
  void* module_ = nullptr;
  nsis_stack_t* stack_ = nullptr;
  wchar_t* variables_ = nullptr;
  extra_parameters extra_{};
  nsis_plugin_callback callback_ = nullptr;
  std::vector<std::pair<int, std::function<void()>>> functions_;
  HWND installer_ = nullptr, dialog_ = nullptr, progress_ = nullptr, list_ = nullptr;

  mutable std::mutex lock_;  // guards what the section thread and dialog calls may touch below
  std::vector<int> calls_;
  std::vector<std::pair<HWND, Received>> received_;
  std::deque<Win32FolderAnswer> folderAnswers_;
  std::vector<FolderRequest> folderRequests_;
  std::vector<Win32MessageBoxCall> boxes_;
};
