// The live assistant's process: one instance per user. It turns termination signals into queue
// messages, writes a crash dump when it crashes, checks once for an update, serves the local REST
// API and runs the core's control loop on the main thread, then tears everything down in order.
// Command-line arguments are ignored.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/CAssistConfig.h"
#include "core/CAssistant.h"
#include "core/CUpdateDlg.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/CRestHttpServer.h"
#include "locks/CMutexLock.h"
#include "log.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "release_version.h"
#include "utils/utils.h"
#include "win32/base.h"
#include "win32/crash.h"
#include "win32/file_version.h"

// The assistant's own file version, which its computer-description routes report.
LC_FILE_VERSION(LC_RELEASE_VERSION_MAJOR, LC_RELEASE_VERSION_MINOR, LC_RELEASE_VERSION_BUILD,
                LC_RELEASE_VERSION_REVISION);

namespace {

constexpr char kModuleName[] = "CastHelper";
constexpr int kHighPriorityNice = -10;

// The signal numbers the control loop is told, as the platform the messages were made for numbers
// them (SIGHUP stands for its console-break signal).
int32_t MessageSignalNumber(int signal) {
  switch (signal) {
    case SIGINT:
      return 2;
    case SIGTERM:
      return 15;
    case SIGHUP:
      return 21;
    case SIGABRT:
      return 22;
    default:
      return signal;
  }
}

// Runs once per signal (the default is restored on entry); only the async-signal-safe send to the
// own queue, which was opened before the handler was installed.
void SignalHandler(int signal) {
  const int savedErrno = errno;
  const int32_t number = MessageSignalNumber(signal);
  QuorelSend(nullptr, MSG_ASSISTANT_SIGNAL, 0, &number, sizeof(number));
  errno = savedErrno;
}

// The dump goes directly into the roaming folder that holds the editions' data folders, named after
// the executable with ".dmp".
void InstallCrashDump() {
  const std::filesystem::path roaming = std::filesystem::path(Win32UserDataDir()).parent_path().parent_path();
  const std::string name = std::filesystem::path(Win32ExecutablePath()).filename().string();
  Win32InstallCrashDump((roaming / (name + ".dmp")).string());
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = &SignalHandler;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGABRT}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main() {
  if (!Win32StartProcess()) return 1;
  // A second instance ends at once, silently. A mutex that cannot be made throws: the process ends.
  CMutexLock instance(L"CastHelper");
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  // Before the signal handlers: SIGABRT then stays a message to the control loop, not a crash.
  InstallCrashDump();

  // The signal handler may only send to an own queue that is open already.
  const bool queueOpen = QuorelOpen(nullptr);
  if (queueOpen) InstallSignalHandlers();
  LogSetTag(kModuleName);
  utils::print_build_info(kModuleName);
  if (!queueOpen) LOGE("cannot open the own queue; termination signals end the process at once");
  // Raising the priority needs a privilege; without it the assistant runs at the normal one.
  setpriority(PRIO_PROCESS, 0, kHighPriorityNice);

  CAssistant* assistant = CAssistant::GetInstance();
  PeriodicUpdateCheck(nullptr);  // one check; a newer version starts the updater, and we run on
  {
    CAssistHttpHandler handler;
    CRestHttpServer server("127.0.0.1", static_cast<uint16_t>(CAssistConfig::GetRestPort()), &handler);
    server.SetAllowedOrigins(CAssistConfig::GetRestAllowedOrigins());
    server.Serv();  // a failure is logged; the assistant runs on without the API

    assistant->Loop();

    // The server stops before the core goes, so no late request finds the core missing.
    server.Stop();
    CAssistant::DestroyInstance();
  }
  LOGI("%s quit", kModuleName);
  return 0;
}
