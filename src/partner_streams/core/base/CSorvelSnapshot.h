// Saves the composed output picture as a picture file at a size the caller chooses, in the format
// the file name's extension names (BMP, JPEG, GIF, TIFF or PNG).
//
// Threads: the caller's thread (the user-interface thread); the object keeps no state, so several
// threads may use it at once.
#pragma once

#include <cstddef>

class IVideoDataGetter;

class CSorvelSnapshot {
 public:
  CSorvelSnapshot() = default;
  // Writes "==Destruct CSorvelSnapshot==\r\n" to the debugger output.
  ~CSorvelSnapshot();
  CSorvelSnapshot(const CSorvelSnapshot&) = delete;
  CSorvelSnapshot& operator=(const CSorvelSnapshot&) = delete;

  // Takes the output picture of outputWidth x outputHeight from `source`, scales it to
  // width x height and saves it to `path`. False without a source, for a size below 1 (or above
  // what the picture layer encodes), when no picture comes, or when the file cannot be written;
  // nothing is written then.
  bool Capture(const wchar_t* path, int width, int height, IVideoDataGetter* source, int outputWidth, int outputHeight);
  // Re-encodes an in-memory BMP file to `path` (encoder by extension). False when the data does
  // not decode, the extension names no encoder or the file cannot be written.
  bool SaveImage(const void* bmpFile, unsigned size, const wchar_t* path);
};
