// A virtual X server (Xvfb) of the test process's own, so pointer and keyboard tests never share a
// display with tests running beside them. Start picks a free display number (the server chooses it
// itself) and points $DISPLAY at it; call it before the first window is made.
//
// Threads: the main thread, before tests start and after they end. Stop ends the server the
// process started and waits for it: when it returns the server process is gone. A process that ends
// without stopping it (a crash, kill -9) takes the server with it.
#pragma once

#include <memory>
#include <string>

class TiedProcess;

namespace DuiLib {

class CPrivateXServer {
 public:
  CPrivateXServer();
  ~CPrivateXServer();
  CPrivateXServer(const CPrivateXServer&) = delete;
  CPrivateXServer& operator=(const CPrivateXServer&) = delete;

  // Waits until the server reports its display. False when Xvfb cannot be run or ended without
  // reporting one; $DISPLAY is then unchanged.
  bool Start(int width = 1280, int height = 1024);
  void Stop();
  const std::string& GetDisplay() const { return m_display; }

 private:
  std::unique_ptr<TiedProcess> m_server;
  std::string m_display;
};

}  // namespace DuiLib
