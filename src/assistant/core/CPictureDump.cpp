/*
 * Writes debug pictures and text into one configured folder. The write methods do not consult
 * Active themselves, so a caller asks it first.
 */
#include "core/CPictureDump.h"

#include <sys/stat.h>

#include <fstream>

#include "core/CAssistConfig.h"
#include "utils/utils.h"

CPictureDump::CPictureDump() : folder_(CAssistConfig::GetPictureDumpFolder()) {}

bool CPictureDump::Active() const {
  struct stat st {};
  return !folder_.empty() && stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CPictureDump::WriteBmp(const char* name, const void* bits, int width, int height, int bitsPerPixel) const {
  utils::save_bmp(bits, width, height, bitsPerPixel, Path(name).c_str());
}

void CPictureDump::WriteRows(const char* name, const void* first, size_t rowBytes, int rows, int stride) const {
  std::ofstream file(Path(name), std::ios::binary | std::ios::trunc);
  const auto* row = static_cast<const char*>(first);
  // Rows of 9 bytes at a stride of 12 lose their 3 padding bytes, and a negative stride walks
  // backwards from the first row. A null source leaves an empty file, and a failed stream ends the
  // loop.
  for (int r = 0; file && row && r < rows; ++r, row += stride) file.write(row, static_cast<std::streamsize>(rowBytes));
}

void CPictureDump::WriteText(const char* name, const std::string& text) const {
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << text;
}
