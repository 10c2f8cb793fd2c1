// Gift archives for the AR gift tests: a zip file of the named entries, written with minizip, and a
// gift as the resource server ships it (config.json and <name>.bundle, the bundle a picture the face
// kit stand-in draws over the face).
#pragma once

#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/PictureFixtures.h"

namespace gift_fixture {

// Writes the archive to path and returns its bytes ("" when it could not be written).
inline std::string ZipArchive(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return {};
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A gift named `name` whose bundle is a size x size picture of one colour; files go into folder.
inline std::string Gift(const std::string& folder, const std::string& name, const std::string& config, uint8_t b,
                        uint8_t g, uint8_t r, int size = 24) {
  const std::string bundle = picture_fixture::SolidPicture(folder + "/" + name + ".png", size, size, b, g, r);
  return ZipArchive(folder + "/" + name + "-fixture.zip", {{"config.json", config}, {name + ".bundle", bundle}});
}

}  // namespace gift_fixture
