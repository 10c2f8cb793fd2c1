/*
 * Turns a package folder's configuration file into a filled package record. The JSON is loaded
 * under a size limit, then the elements of its object array go one by one through the CSettings
 * package reader, and the flash names that come back are turned into paths under the folder. The
 * root is owned by the local JSON manager, so the references into it are good only during the
 * call.
 */
#include "core/FlashPackageFile.h"

#include <cwchar>

#include "core/CJsonManager.h"
#include "core/CSettings.h"
#include "core/JsonFields.h"
#include "core/TextConvert.h"
#include "log.h"
#include "win32/file_limits.h"

namespace {
constexpr char kSourceFile[] = "src/partner/flash_package";
}

bool LoadFlashPackageFile(const std::wstring& configFolder, FlashPackage* package) {
  if (!package) return false;
  CJsonManager json(file_limits::kPackageConfigBytes);
  const std::wstring path = configFolder + L"config.json";
  if (!json.Load(path.c_str())) return false;
  const Json::Value& root = json.GetNode(nullptr);
  const Json::Value& config = JsonMember(root, "config");
  Utf8ToWideBuffer(JsonToText(JsonMember(config, "product")).value_or(std::string()).c_str(), package->product, 128);
  Utf8ToWideBuffer(JsonToText(JsonMember(config, "version")).value_or(std::string()).c_str(), package->version, 32);
  ClearFlashPackage(package);

  const Json::Value& objects = JsonMember(root, "flash_subtitle");
  // A package without the array is still a successful load, just one with no objects.
  if (!objects.isArray()) return true;
  Json::ArrayIndex count = objects.size();
  if (count > FlashPackage::kMaxEntries) {
    WriteLog(LOG_WARN, kSourceFile, __LINE__, __func__, "package has %u objects, playing the first %u", count,
             FlashPackage::kMaxEntries);
    count = FlashPackage::kMaxEntries;
  }
  package->count = count;
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    FlashPackageConfig& entry = package->entries[i];
    FreeFlashPackageConfig(&entry);  // parts left beyond an earlier count
    // The result is not needed: an element that is not an object still keeps its slot and its
    // place in the count, and the next line skips it.
    CSettings::ParseFlashPackageConfig(&entry, objects[i]);
    if (!entry.flash || entry.flash->file[0] == L'\0') continue;
    // Joined in a separate string because the entry's buffer is both the source of the name and
    // the target of the path.
    const std::wstring file = configFolder + entry.flash->file;
    std::wcsncpy(entry.flash->file, file.c_str(), 259);
    // wcsncpy writes no terminator when the path has 259 characters or more, so the last element
    // is set by hand and a longer path is cut.
    entry.flash->file[259] = L'\0';
  }
  return true;
}
