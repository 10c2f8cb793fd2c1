// Turns the phone-camera server's address into a download-page QR code picture: a 24-bit top-down
// BMP, 8 x 8 pixels per module, no margin, written into the Users folder of an edition's per-user
// data folder. The caller constructs and destroys the object (on the stack).
//
// Threads: no state is shared between objects; one object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "codeprint/CodeprintApi.h"

class CODEPRINT_API CCodeprint {
 public:
  CCodeprint();
  CCodeprint(const CCodeprint& other);
  CCodeprint& operator=(const CCodeprint& other);
  // Nothing to release.
  virtual ~CCodeprint();

  // Copies the IP text and the file name (without folder) and stores the port. A null text, one
  // that does not fit its 260-byte member with its terminator, or a file name that is empty, ".",
  // ".." or holds a "/" (it would leave the Users folder) is refused: false, and the object is left
  // all zero, so that a following CreateQRCode fails instead of writing a wrong picture.
  bool SetServerIpOrPort(const char* ip, int port, const char* fileName);

  // type: 0, 1, 2 the download-page link of that type with the scrambled address; any other value
  // the scrambled address alone. edition: 0 to 4 pick the per-user folder (see the table in the
  // source); any other value counts as 0. Builds the text, encodes it and writes the picture.
  // Folders are not created here. False, with "NULL returned", "Out of memory" or "Unable to open
  // file" on standard output, when the text cannot be encoded, the pixels cannot be had or the file
  // cannot be written completely (a partly written file is removed). Never ends the process.
  bool CreateQRCode(int type, int edition);

 private:
  friend struct CCodeprintProbe;  // tests reach the scramble through it

  // dataLength counts the terminating zero. False when dataLength is 0 or the buffer is shorter than
  // the data; otherwise buffer[i] = data[i] + i + addend (8-bit, wrapping) before a closing zero.
  static bool Encrypt(const char* data, unsigned dataLength, char* buffer, unsigned bufferLength);
  // The inverse: buffer[i] = data[i] - i - addend.
  static bool Decrypt(const char* data, unsigned dataLength, char* buffer, unsigned bufferLength);

  char m_serverIp[260];
  int32_t m_serverPort;
  int32_t m_scrambledLength;  // length of the last scrambled address text plus 1
  char m_fileName[260];
};
