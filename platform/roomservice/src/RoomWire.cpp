/*
 * Blocking transfer of whole messages over a stream socket: an 8-byte header of type and payload
 * length, then the payload. False means an error, a closed peer or an oversized length.
 */
#include "roomservice/RoomWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace roomwire {

namespace {

bool ReadAll(int fd, uint8_t* to, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, to, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadMessage(int fd, uint32_t* type, std::vector<uint8_t>* payload) {
  uint8_t header[8];
  if (!ReadAll(fd, header, sizeof(header))) return false;
  Reader r(header, sizeof(header));
  *type = r.U32();
  const uint32_t length = r.U32();
  // Checked before the resize, so an announced length cannot force a larger allocation.
  if (length > kMaxPayload) return false;
  payload->resize(length);
  return length == 0 || ReadAll(fd, payload->data(), length);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace roomwire
