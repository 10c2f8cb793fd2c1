// Writes a zip archive of named entries with minizip: the packages of the build's content tool and
// the fixtures of the tests.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace ziptest {

// A zip archive of the given (name, content) entries, deflated; false when any step fails.
inline bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace ziptest
