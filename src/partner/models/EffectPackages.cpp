#include "models/EffectPackages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "log.h"
#include "utils/ArchiveUnpack.h"

namespace {

std::filesystem::path DataFolder() {
  std::wstring folder;
  GetAppDataFolder(folder);
  return std::filesystem::path(WideToUtf8(folder)).lexically_normal();
}

bool IsZipPackage(const wchar_t* path) {
  std::wstring extension = std::filesystem::path(path).extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".zip";
}

}  // namespace

std::string EffectPackageFolder(EffectCategory category) {
  const char* list = EffectListName(category);
  if (!list || category == kCategoryLiveEffectHotKey) return {};
  const bool dress = category >= kCategorySuite && category <= kCategoryMouth;
  return (DataFolder() / "Effects").string() + (dress ? "/VirtualDress/" : "/") + list;
}

std::string FolderOfPackagePath(const wchar_t* path) {
  std::string folder = std::filesystem::path(WideToUtf8(path)).lexically_normal().parent_path().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? std::string(".") : folder;
}

bool InAppDataFolder(const wchar_t* path) {
  const std::filesystem::path relative =
      std::filesystem::path(WideToUtf8(path)).lexically_normal().lexically_relative(DataFolder());
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool InEffectPackageFolder(const wchar_t* path) {
  if (!path || !*path) return false;
  const std::filesystem::path file = std::filesystem::path(WideToUtf8(path)).lexically_normal();
  if (!file.has_filename()) return false;
  std::vector<std::filesystem::path> folders{DataFolder() / "Effects" / "Sounds"};
  for (EffectCategory category = 1; category <= kCategoryLiveEffectHotKey; ++category) {
    const std::string folder = EffectPackageFolder(category);
    if (!folder.empty()) folders.emplace_back(folder);
  }
  auto inside = [](const std::filesystem::path& what, const std::filesystem::path& folder) {
    const std::filesystem::path relative = what.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
  };
  for (const std::filesystem::path& folder : folders) {
    if (!inside(file.parent_path(), folder)) continue;
    // A link inside the package folder could lead anywhere: the file's real folder must lie in the
    // package folder's real one.
    std::error_code fileError, folderError;
    const std::filesystem::path realParent = std::filesystem::weakly_canonical(file.parent_path(), fileError);
    const std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder, folderError);
    return !fileError && !folderError && inside(realParent, realFolder);
  }
  return false;
}

std::string OwnPackageFolder(const EffectItem& item, std::initializer_list<EffectCategory> categories) {
  const std::string name = WideToUtf8(item.name);
  if (!utils::IsPlainFolderName(name)) return {};
  const std::string folder = FolderOfPackagePath(item.effectPath);
  if (FolderOfPackagePath(item.thumbnailPath) != folder) return {};
  for (EffectCategory category : categories) {
    const std::string own = EffectPackageFolder(category);
    if (!own.empty() && own == folder) return own + "/" + name;
  }
  return {};
}

bool DeleteEffectPackage(const EffectItem& item, EffectCategory category) {
  const std::string file = WideToUtf8(item.effectPath);
  std::error_code ignored;
  if (IsZipPackage(item.effectPath)) {
    const std::string own = OwnPackageFolder(item, {category});
    if (own.empty()) {
      LOGW("package '%s' has no folder of its own in its list's folder: not deleted", file.c_str());
      return false;
    }
    std::filesystem::remove(file, ignored);
    // What was unpacked of it would be read again without the archive. Only a real folder: a file
    // or a link of that name is not what the package placed.
    struct stat st {};
    if (lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) std::filesystem::remove_all(own, ignored);
  } else {
    if (!InEffectPackageFolder(item.effectPath)) {
      LOGW("listed file '%s' lies in no package folder of the effects: not deleted", file.c_str());
      return false;
    }
    unlink(file.c_str());
  }
  OutputDebugStringA("delete effect file\n");
  return true;
}
