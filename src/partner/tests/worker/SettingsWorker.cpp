// A second process for the settings tests: waits until the start file exists, then `count` times
// reads one section of the settings file (in the data folder its environment names) and writes it
// back one higher. A change of this section that another process's write wiped out would show as a
// final value below the count.
//   partner_settings_worker <rotate|qrcode|guides> <count> <start file>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CSettings.h"

namespace {

class WorkerSettings : public CSettings {};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string section = argv[1];
  int count = std::atoi(argv[2]);
  const char* startFile = argv[3];
  for (int waited = 0; access(startFile, F_OK) != 0; ++waited) {
    if (waited > 20000) return 3;  // 20 s without a start
    usleep(1000);
  }
  WorkerSettings settings;
  if (!settings.LoadSettings()) return 4;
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
  return 0;
}
