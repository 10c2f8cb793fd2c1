// The engine's phone server as both phone flows of the main window start it (the phone camera,
// source type 8, and the phone game, source type 16), and the QR picture that tells the phone
// where the server is.
//
// Threads: the UI thread. StartPhoneServer blocks it while it waits for the port, at most waitMs.
#pragma once

#include <string>

#include "win32/base.h"

class ISorvelStreams;

// How long a start waits for the server to listen before it counts as failed.
constexpr DWORD kPhoneServerWaitMs = 5000;

struct PhoneServerAddress {
  std::string address;  // the address text the server listens on (127.0.0.1 over USB)
  int port = 0;         // positive once listening
};

// Stops the engine's phone server, starts it for `sourceType` (over USB on 127.0.0.1 only) and
// waits until it listens. False when the engine refused the start, reported the server failed (a
// port of -1) or gave no port within waitMs; the server is then stopped again, so nothing is left
// half-started.
bool StartPhoneServer(ISorvelStreams* engine, unsigned sourceType, bool usb, PhoneServerAddress* out,
                      DWORD waitMs = kPhoneServerWaitMs);

// "testCamera" + number + ".bmp", and that file in the per-user "Users" folder, where the QR
// pictures are written and read.
std::string PhoneQrFileName(int number);
std::string PhoneQrPicturePath(int number);

// Writes the QR picture of `number` for a listening server: qrType 0 the phone camera, 1 and 2 the
// phone game in portrait and landscape output. The address and port go to the debugger. False (and
// no file of that number) when the picture could not be written.
bool WritePhoneQrPicture(const PhoneServerAddress& server, int qrType, int number);
