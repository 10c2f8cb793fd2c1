#include "models/EffectPackages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/RealFolders.h"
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

// path below the data folder, its "." and ".." parts resolved; empty for a path that is not below it.
std::filesystem::path BelowDataFolder(const std::string& path) {
  const std::filesystem::path relative =
      std::filesystem::path(path).lexically_normal().lexically_relative(DataFolder());
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return {};
  return relative;
}

bool Inside(const std::filesystem::path& what, const std::filesystem::path& folder) {
  const std::filesystem::path relative = what.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// The folders below the data folder that hold the effect kinds' packages: those EffectPackageFolder
// gives, and "Effects/Sounds", where the sound lists' packages come from.
std::vector<std::filesystem::path> PackageFolders() {
  std::vector<std::filesystem::path> folders{std::filesystem::path("Effects") / "Sounds"};
  for (EffectCategory category = 1; category <= kCategoryLiveEffectHotKey; ++category) {
    const std::string folder = EffectPackageFolder(category);
    if (!folder.empty()) folders.push_back(BelowDataFolder(folder));
  }
  return folders;
}

// The folder `relative` below the data folder, entered from the data folder (reached as its path
// leads: a data folder the user placed elsewhere through a link is theirs) through real folders
// only; invalid when a link or a missing folder lies on the way.
UniqueFd OpenBelowDataFolder(const std::filesystem::path& relative) {
  const UniqueFd data(open(DataFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return data.ok() && !relative.empty() ? OpenRealFolder(data.get(), relative, false) : UniqueFd();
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

bool InAppDataFolder(const wchar_t* path) { return !BelowDataFolder(WideToUtf8(path)).empty(); }

bool DeleteListedFile(const wchar_t* path) {
  const std::string file = WideToUtf8(path ? path : L"");
  const std::filesystem::path relative = BelowDataFolder(file);
  bool placed = false;
  if (relative.has_filename()) {
    for (const std::filesystem::path& folder : PackageFolders())
      placed = placed || Inside(relative.parent_path(), folder);
  }
  const UniqueFd folder = placed ? OpenBelowDataFolder(relative.parent_path()) : UniqueFd();
  if (!folder.ok()) {
    LOGW("listed file '%s' lies in no package folder of the effects: not deleted", file.c_str());
    return false;
  }
  // The entry itself: a link there goes as a link, its target stays.
  unlinkat(folder.get(), relative.filename().c_str(), 0);
  OutputDebugStringA("delete effect file\n");
  return true;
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
  if (!IsZipPackage(item.effectPath)) return DeleteListedFile(item.effectPath);
  const std::string file = WideToUtf8(item.effectPath);
  const std::string own = OwnPackageFolder(item, {category});
  // The archive and the folder it was unpacked into lie in the list's folder: both are removed in it,
  // reached from the data folder through real folders only.
  const UniqueFd list = own.empty() ? UniqueFd() : OpenBelowDataFolder(BelowDataFolder(own).parent_path());
  if (!list.ok()) {
    LOGW("package '%s' has no folder of its own in its list's folder: not deleted", file.c_str());
    return false;
  }
  unlinkat(list.get(), std::filesystem::path(file).lexically_normal().filename().c_str(), 0);
  // What was unpacked of it would be read again without the archive. Only a real folder: a file or
  // a link of that name is not what the package placed.
  RemoveRealFolder(list.get(), std::filesystem::path(own).filename().string());
  OutputDebugStringA("delete effect file\n");
  return true;
}
