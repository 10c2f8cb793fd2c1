// A second process for the settings tests: waits until the start file exists, then `count` times
// reads one section of the settings file (in the data folder its environment names) and writes it
// back one higher. A change of this section that another process's write wiped out would show as a
// final value below the count.
// With a file-size limit (bytes), the writes run under that limit: the exit code is then 5 when
// every setter reported that its write failed, 6 when one did not.
//   partner_settings_worker <rotate|qrcode|guides> <count> <start file> [file-size limit]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CSettings.h"
#include "log.h"
#include "win32/base.h"

namespace {

class WorkerSettings : public CSettings {};

int g_failedWrites = 0;

void CountFailedWrites(const char* line, void*) {
  if (std::strstr(line, "could not write file")) ++g_failedWrites;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Win32StartProcess() || (argc != 4 && argc != 5)) return 2;
  std::string section = argv[1];
  int count = std::atoi(argv[2]);
  const char* startFile = argv[3];
  for (int waited = 0; access(startFile, F_OK) != 0; ++waited) {
    if (waited > 20000) return 3;  // 20 s without a start
    usleep(1000);
  }
  WorkerSettings settings;
  if (!settings.LoadSettings()) return 4;
  if (argc == 5) {
    LogSetOutput(LOG_OUT_DEBUGGER);
    Win32SetDebugSink(&CountFailedWrites, nullptr);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::strtoul(argv[4], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  }
  for (int i = 1; i <= count; ++i) {
    if (section == "rotate") {
      int rotation = 0;
      settings.GetRotateCamera(&rotation);
      ++rotation;
      settings.SetRotateCamera(&rotation);
    } else if (section == "qrcode") {
      QrCodeSettings qr{};
      settings.GetQrCode(&qr);
      ++qr.gameQrCodeMode;
      settings.SetQrCode(&qr);
    } else if (section == "guides") {
      GuideSettings guides{};
      settings.GetGuides(&guides);
      ++guides.OpenedStatus;
      settings.SetGuides(&guides);
    } else {
      return 2;
    }
  }
  if (argc == 5) return g_failedWrites == count ? 5 : 6;
  return 0;
}
