// The live assistant's process: runs the core's control loop on the main thread until it ends.
#include "CAssistant.h"
#include "log.h"

int main() {
  LogSetTag("CastHelper");
  CAssistant::GetInstance()->Loop();
  CAssistant::DestroyInstance();
  LOGI("%s quit", "CastHelper");
  return 0;
}
