#include "models/PhoneServer.h"

#include <cstdio>
#include <filesystem>

#include "codeprint/CCodeprint.h"
#include "partner_streams/ISorvelStreams.h"

namespace {

// The per-user data folder's code for the QR code generator.
constexpr int kQrEdition = 3;
constexpr DWORD kPortPollMs = 2;

}  // namespace

bool StartPhoneServer(ISorvelStreams* engine, unsigned sourceType, bool usb, PhoneServerAddress* out, DWORD waitMs) {
  if (!engine || !out) return false;
  *out = PhoneServerAddress{};
  engine->StopRtmpServer();
  if (!engine->StartRtmpServer(sourceType, usb)) {
    OutputDebugStringA("开启助手服务器失败\r\n");
    return false;
  }
  // The port is unsigned in the engine's interface: -1 means the server failed, 0 not yet listening.
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  char address[260] = {};
  int port = 0;
  for (;;) {
    engine->GetRtmpServerAddress(address);
    port = static_cast<int>(engine->GetRtmpServerPort());
    // -1 also stands for a server not yet running: only the deadline ends the wait.
    if (port > 0 || GetTickCount64() >= deadline) break;
    Sleep(kPortPollMs);
  }
  if (port <= 0) {
    OutputDebugStringA(port < 0 ? "phone server failed to listen\r\n" : "phone server gave no port in time\r\n");
    engine->StopRtmpServer();
    return false;
  }
  address[sizeof(address) - 1] = '\0';
  out->address = address;
  out->port = port;
  return true;
}

std::string PhoneQrFileName(int number) { return "testCamera" + std::to_string(number) + ".bmp"; }

std::string PhoneQrPicturePath(int number) { return Win32UserDataDir() + "/Users/" + PhoneQrFileName(number); }

bool WritePhoneQrPicture(const PhoneServerAddress& server, int qrType, int number) {
  CCodeprint codeprint;
  const bool written =
      codeprint.SetServerIpOrPort(server.address.c_str(), server.port, PhoneQrFileName(number).c_str()) &&
      codeprint.CreateQRCode(qrType, kQrEdition);
  OutputDebugStringA(server.address.c_str());
  char portText[32];
  std::snprintf(portText, sizeof(portText), "%d\r\n", server.port);
  OutputDebugStringA(portText);
  return written;
}
