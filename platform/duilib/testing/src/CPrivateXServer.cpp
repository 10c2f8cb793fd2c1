#include "duilib_testing/CPrivateXServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "TiedProcess.h"

namespace DuiLib {

CPrivateXServer::CPrivateXServer() = default;

CPrivateXServer::~CPrivateXServer() { Stop(); }

bool CPrivateXServer::Start(int width, int height) {
  if (m_server) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The server writes its display number to the descriptor it is given, once it accepts clients.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  m_server =
      std::make_unique<TiedProcess>("Xvfb",
                                    std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                                             "-nolisten", "tcp", "-noreset", "+extension", "XTEST"},
                                    std::vector<TiedProcess::Redirect>{{fds[1], 3}, {-1, 1}, {-1, 2}});
  close(fds[1]);
  if (!m_server->started()) {
    close(fds[0]);
    m_server.reset();
    return false;
  }
  // Until the number comes or the server ends (its end of the pipe closes): a busy machine may take
  // many seconds to start it, and a test that gave up would run without its display.
  std::string number;
  for (;;) {
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    Stop();
    return false;
  }
  m_display = ":" + number;
  setenv("DISPLAY", m_display.c_str(), 1);
  return true;
}

void CPrivateXServer::Stop() { m_server.reset(); }

}  // namespace DuiLib
