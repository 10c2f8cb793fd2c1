// The few adb commands the phone-camera and partner game windows need: list the attached devices
// (and read the phone's product name), forward the server port to the phone, stop the adb server
// and end a running adb of ours. adb is the program "adb" beside the executable.
//
// Threads: used by its owner's USB worker thread and, after that thread has stopped, by the
// owner's destructor; never by two threads at once (no lock of its own). Each command starts adb
// and waits for it, up to the runner's time-out.
#pragma once

#include <string>

#include "core/CConsoleRunner.h"

class CADBServicer {
 public:
  // adb beside the running executable.
  CADBServicer();
  // adb in `adbFolder` (tests place a stand-in there).
  explicit CADBServicer(const std::wstring& adbFolder);
  // Releases the members; stops nothing by itself (owners call KillServer and KillAdbProcess).
  virtual ~CADBServicer();

  // How long one adb command may run before it is ended (30 s unless set); its owner sets it
  // before the worker starts. Tests set it short, so that a hanging adb ends quickly.
  void SetTimeout(DWORD timeoutMs) { m_runner.SetTimeout(timeoutMs); }
  DWORD GetTimeout() const { return m_runner.GetTimeout(); }

  // "adb devices -l" read as a device listing (see RunCommand).
  bool ListDevices();
  // "adb reverse tcp:<port> tcp:<port>"; true when adb ran and ended with exit code 0.
  bool ReversePort(int port);
  // Runs the command; true when it ran and its output holds "device product:" and "model", and
  // then the product name is the text between them.
  bool RunCommand(const wchar_t* commandLine);
  // "adb devices -l"; true when it ran and its output holds "device product:".
  bool HasDevice();
  // The product name of the last listing that found a device.
  std::string GetProductName() const;
  // "adb kill-server"; true when it ran.
  bool KillServer();
  // Ends the first running adb process that is ours: same executable file as our adb path and the
  // same user. Other adb processes on the machine are left alone. Always true.
  bool KillAdbProcess();

 private:
  // False, with the debug text, when the adb path names no existing file.
  bool AdbExists() const;

  CConsoleRunner m_runner;
  std::string m_productName;
  std::wstring m_adbPath;
};
