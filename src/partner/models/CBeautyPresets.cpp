/*
 * Keeps a list of named beauty presets in the settings store in step with one JSON file per
 * preset. A change takes a copy of the list from List, edits it and hands the whole record back
 * through Write, so an edit is lost unless Write follows. The selection is stored as a name, not
 * an index, which is why renaming and deleting also have to mend selectedName. An import runs
 * through CheckImport, AddImported and Select; after a kListed stop the caller decides whether
 * ReplaceImported follows. The RefusalText overloads turn the result codes into the user's
 * messages.
 */
#include "models/CBeautyPresets.h"

#include <cwchar>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/CSettings.h"
#include "core/SafeFileName.h"
#include "core/ShellUtilities.h"
#include "edition.h"
#include "log.h"
#include "win32/base.h"
#include "win32/windows.h"

namespace {

std::filesystem::path FsPath(const std::wstring& path) { return std::filesystem::path(WideToUtf8(path)); }

// The error_code overload does not throw: a path whose state cannot be determined counts as
// absent.
bool FileExists(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::exists(FsPath(path), error);
}

// A name that can be a file name of its own: no separator, no character that file systems reserve,
// no control character.
bool IsUsableFileName(const std::wstring& name) {
  // Neither name holds a reserved character, so the loop would let both through. An empty name
  // does pass here; Rename turns it away beforehand.
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name)
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c)) return false;
  return true;
}

// Copies the preset file; a file copied onto itself is left as it is.
bool CopyPresetFile(const std::wstring& source, const std::wstring& target) {
  std::error_code error;
  // While the target does not exist yet, equivalent gives false with an error set, which just
  // leads on to the copy. copy_file sets error anew.
  if (std::filesystem::equivalent(FsPath(source), FsPath(target), error)) return true;
  return std::filesystem::copy_file(FsPath(source), FsPath(target), std::filesystem::copy_options::overwrite_existing,
                                    error);
}

// False also comes back when there was no file to remove, so callers log that case like a failed
// delete and carry on.
bool DeletePresetFile(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::remove(FsPath(path), error);
}

// out must have room for kSettingsTextChars characters. wcsncpy writes no terminator when the text
// fills its limit, so the last slot is set by hand; longer text is cut.
void CopyText(wchar_t* out, const std::wstring& text) {
  std::wcsncpy(out, text.c_str(), kSettingsTextChars - 1);
  out[kSettingsTextChars - 1] = L'\0';
}

// A path cut by CopyText would name a different file, so CheckImport and Rename compare lengths
// with kMaxPathChars before they let an entry be written.
void SetEntry(SceneInfo* entry, const std::wstring& name, const std::wstring& path) {
  CopyText(entry->sceneName, name);
  CopyText(entry->sceneText, name);
  CopyText(entry->scenePath, path);
}

// The entries in use, never more than the record holds.
int Count(const BeautificationSceneSettings& list) {
  return list.count < 0                                         ? 0
         : list.count < BeautificationSceneSettings::kMaxScenes ? list.count
                                                                : BeautificationSceneSettings::kMaxScenes;
}

}  // namespace

std::wstring CBeautyPresets::FileName(const std::wstring& path) {
  std::wstring name;
  GetFileNameFromPath(path, name);
  return name;
}

std::wstring CBeautyPresets::FileTitle(const std::wstring& path) {
  std::wstring title;
  GetFileTitleFromPath(path, title);
  return title;
}

// The store is used without a null check and is not deleted here: it must be valid and outlive
// this object. Paths are made by plain concatenation, so a folder without its final separator
// would run into the file name.
CBeautyPresets::CBeautyPresets(CSettings* store, std::wstring folder) : m_store(store), m_folder(std::move(folder)) {}

CBeautyPresets::CBeautyPresets(CSettings* store) : m_store(store) { GetAppDataFolder(m_folder); }

BeautificationSceneSettings CBeautyPresets::List() const {
  BeautificationSceneSettings list{};
  m_store->GetBeautificationScene(&list);
  return list;
}

void CBeautyPresets::Write(const BeautificationSceneSettings& list) { m_store->SetBeautificationScene(&list); }

// With two entries of the same name the first one wins, here as in IndexOfName.
int CBeautyPresets::FindSelected() const {
  const BeautificationSceneSettings list = List();
  for (int i = 0; i < Count(list); ++i)
    if (std::wcscmp(list.sceneInfo[i].sceneName, list.selectedName) == 0) return i;
  return -1;
}

int CBeautyPresets::SelectedIndex() const {
  const int index = FindSelected();
  return index < 0 ? 0 : index;
}

// On an empty list SelectedIndex gives 0, so this returns the unused first slot of the record; ask
// FindSelected to tell the two cases apart.
SceneInfo CBeautyPresets::SelectedEntry() const { return List().sceneInfo[SelectedIndex()]; }

int CBeautyPresets::IndexOfName(const std::wstring& name) const {
  const BeautificationSceneSettings list = List();
  for (int i = 0; i < Count(list); ++i)
    if (name == list.sceneInfo[i].sceneName) return i;
  return -1;
}

// The smaller of the two limits counts. With showMaxNum 6 the sixth entry fills the list; with 0
// even an empty list is full.
bool CBeautyPresets::IsFull() const {
  const BeautificationSceneSettings list = List();
  const int limit = list.showMaxNum < BeautificationSceneSettings::kMaxScenes ? list.showMaxNum
                                                                              : BeautificationSceneSettings::kMaxScenes;
  return list.count >= limit;
}

bool CBeautyPresets::TextExists(const std::wstring& text) const {
  const BeautificationSceneSettings list = List();
  for (int i = 0; i < Count(list); ++i)
    if (text == list.sceneInfo[i].sceneText) return true;
  return false;
}

bool CBeautyPresets::PathExists(const std::wstring& path) const {
  const BeautificationSceneSettings list = List();
  for (int i = 0; i < Count(list); ++i)
    if (path == list.sceneInfo[i].scenePath) return true;
  return false;
}

// With 通用效果, 美化效果1 and 美化效果3 listed, the first entry sets n to 1, the second starts the search, 1
// is taken and 2 is returned. An empty list skips the loop and gives 0.
int CBeautyPresets::NextNumber() const {
  const BeautificationSceneSettings list = List();
  const int count = Count(list);
  auto taken = [&](int k) {
    const std::wstring name = kNewPresetWord + std::to_wstring(k);
    for (int i = 0; i < count; ++i)
      if (name == list.sceneInfo[i].sceneText) return true;
    return false;
  };
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // The word may stand anywhere in the text to start the search, whereas taken wants the exact
    // word and number: 美化效果1b starts it but leaves 1 free.
    if (!std::wcsstr(list.sceneInfo[i].sceneText, kNewPresetWord)) {
      n = 1;
      continue;
    }
    for (int k = 1; k <= 17; ++k)
      if (!taken(k)) return k;
  }
  return n;
}

void CBeautyPresets::Select(const std::wstring& name) {
  BeautificationSceneSettings list = List();
  CopyText(list.selectedName, name);
  Write(list);
}

bool CBeautyPresets::MakeCommonPreset() {
  BeautificationSceneSettings list = List();
  // A negative count is treated as empty too and is put right by the assignment below.
  if (list.count >= 1) return false;
  list.count = 1;
  SetEntry(&list.sceneInfo[0], kCommonName, m_folder + kCommonName + L".json");
  CopyText(list.selectedName, kCommonName);
  Write(list);
  BeautificationSettings current{};
  m_store->GetBeautification(&current);
  m_store->SetBeautificationSettings(&current, list.sceneInfo[0].scenePath);
  return true;
}

int CBeautyPresets::AddNewEntry() {
  BeautificationSceneSettings list = List();
  // This guards the array alone. The showMaxNum limit is not looked at, so a caller that must
  // respect it asks IsFull first.
  if (list.count < 0 || list.count >= BeautificationSceneSettings::kMaxScenes) return -1;
  int n = NextNumber();
  // Past the seventeen numbers the walk may give a name in use, whose file would be overwritten.
  while (TextExists(kNewPresetWord + std::to_wstring(n))) ++n;
  const std::wstring name = kNewPresetWord + std::to_wstring(n);
  const int index = list.count;
  SetEntry(&list.sceneInfo[index], name, m_folder + name + L".json");
  CopyText(list.selectedName, name);
  ++list.count;
  Write(list);
  return index;
}

bool CBeautyPresets::Read(const wchar_t* path, BeautificationSettings* record) const {
  // Loading the store's record first gives the caller usable values even for a null path, where
  // the && stops before a file is read.
  m_store->GetBeautification(record);
  return path && m_store->GetBeautificationSettings(record, path);
}

int CBeautyPresets::ReadSelected(BeautificationSettings* record) const {
  const int index = SelectedIndex();
  // Read's answer is dropped on purpose of the contract: with an unreadable file the record still
  // holds the store's values and the index is returned. The temporary list lives until the call
  // ends, so its scenePath stays valid.
  Read(List().sceneInfo[index].scenePath, record);
  return index;
}

void CBeautyPresets::Save(const BeautificationSettings& record, const wchar_t* path) {
  if (path) m_store->SetBeautificationSettings(&record, path);
  m_store->SetBeautification(&record);
}

void CBeautyPresets::MendSlimming(BeautificationSettings record, int index) {
  if (record.slimValue >= 0 || index < 0 || index >= BeautificationSceneSettings::kMaxScenes) return;
  // A stored -30 becomes 60. As the result is positive, the test above leaves a mended file alone
  // next time. record is a copy, so the caller's own still holds the negative value.
  record.slimValue *= -2;
  m_store->SetBeautificationSettings(&record, List().sceneInfo[index].scenePath);
}

// ---- import ----

std::wstring CBeautyPresets::TargetOf(const std::wstring& source) const { return m_folder + FileName(source); }

CBeautyPresets::ImportCheck CBeautyPresets::CheckImport(const std::wstring& source) const {
  // Being first, this test also answers for a file whose name is already listed: a full list gives
  // kListFull, not the question about replacing.
  if (IsFull()) return ImportCheck::kListFull;
  BeautificationSettings probe{};
  // The probe's values are thrown away; what matters is whether the file loads as a preset.
  m_store->GetBeautification(&probe);
  if (source.size() > kMaxPathChars || !m_store->GetBeautificationSettings(&probe, source.c_str()))
    return ImportCheck::kNotAPreset;
  const std::wstring target = TargetOf(source);
  // Must come before the FileExists test: a listed preset normally has its file on disk, so the
  // other order would answer kFileTaken and the replace question would not be asked.
  if (PathExists(target)) return ImportCheck::kListed;
  // A file of the program's own folder that is no listed preset (the settings, the camera's file)
  // is never replaced by an import.
  if (FileExists(target) || target.size() > kMaxPathChars) return ImportCheck::kFileTaken;
  return ImportCheck::kOk;
}

int CBeautyPresets::AddImported(const std::wstring& source) {
  const std::wstring target = TargetOf(source);
  BeautificationSceneSettings list = List();
  if (list.count < 0 || list.count >= BeautificationSceneSettings::kMaxScenes) return -1;
  // Copying before the list is touched means a failed copy leaves no entry without a file. The
  // copy overwrites an existing target, so CheckImport has to have answered kOk first.
  if (!CopyPresetFile(source, target)) {
    OutputDebugStringW(L"*** CopyFile error\n");
    return -1;
  }
  const int index = list.count;
  SetEntry(&list.sceneInfo[index], FileTitle(source), target);
  ++list.count;
  Write(list);
  return index;
}

CBeautyPresets::ImportOutcome CBeautyPresets::Import(const std::vector<std::wstring>& sources) {
  ImportOutcome outcome;
  for (const std::wstring& source : sources) {
    outcome.stop = CheckImport(source);
    const int index = outcome.stop == ImportCheck::kOk ? AddImported(source) : -1;
    if (index < 0) {
      // Checked and found a preset: only its copy into the folder can have failed.
      if (outcome.stop == ImportCheck::kOk) outcome.stop = ImportCheck::kCopyFailed;
      // With files A, B, C and B already listed, A stays added, C is not looked at, and clearing
      // selected keeps the previous selection. Had B been no preset, A would become the selected
      // one.
      if (outcome.stop == ImportCheck::kListed) outcome.selected.clear();
      outcome.stopFile = source;
      break;
    }
    outcome.added.push_back(index);
    outcome.selected = source;
  }
  // FileTitle is also what AddImported named the entry with, so the selection finds it.
  if (!outcome.selected.empty()) Select(FileTitle(outcome.selected));
  return outcome;
}

CBeautyPresets::ReplaceResult CBeautyPresets::ReplaceImported(const std::wstring& source) {
  const std::wstring title = FileTitle(source);
  const std::wstring target = TargetOf(source);
  // The copy comes before the search of the list, so kNotListed means the file has already been
  // written. Meant to follow a kListed answer from CheckImport.
  if (!CopyPresetFile(source, target)) {
    OutputDebugStringW(L"*** CopyFile error\n");
    return ReplaceResult::kCopyFailed;
  }
  BeautificationSceneSettings list = List();
  // The entry that owns the file takes the file's name; never another preset's entry.
  for (int i = 0; i < Count(list); ++i) {
    if (target != list.sceneInfo[i].scenePath) continue;
    SetEntry(&list.sceneInfo[i], title, target);
    CopyText(list.selectedName, title);
    Write(list);
    return ReplaceResult::kReplaced;
  }
  return ReplaceResult::kNotListed;
}

// ---- rename, export, delete ----

CBeautyPresets::RenameResult CBeautyPresets::Rename(const std::wstring& oldName, const std::wstring& name,
                                                    std::wstring* newName, std::wstring* newPath) {
  // The preset's own present name counts as taken too, so renaming it to itself ends here.
  if (TextExists(name)) return RenameResult::kNameTaken;
  if (name.empty()) return RenameResult::kNameEmpty;
  if (!IsUsableFileName(name)) return RenameResult::kNameInvalid;
  BeautificationSceneSettings list = List();
  const int i = IndexOfName(oldName);
  if (i < 0) return RenameResult::kNotListed;
  const std::wstring oldPath = list.sceneInfo[i].scenePath;
  const size_t slash = oldPath.find_last_of(L"/\\");
  // The new file stays beside the old one: "/data/a.json" has its last slash at 5, which gives
  // "/data/". A path without a separator falls back to the presets' folder.
  const std::wstring folder = slash == std::wstring::npos ? m_folder : oldPath.substr(0, slash + 1);
  const std::wstring path = folder + name + L".json";
  if (path.size() > kMaxPathChars || !IsFileDirectlyInFolder(path, folder.substr(0, folder.size() - 1)))
    return RenameResult::kNameInvalid;
  // Another file of that name (no listed preset) is never overwritten.
  if (FileExists(path)) return RenameResult::kNameTaken;
  BeautificationSettings record{};
  if (!Read(oldPath.c_str(), &record)) return RenameResult::kUnreadable;
  // The old file is deleted further down, so the new one must really be on disk and not just
  // reported as written; otherwise the preset's values would be lost.
  if (!m_store->SetBeautificationSettings(&record, path.c_str()) || !FileExists(path))
    return RenameResult::kNameInvalid;
  SetEntry(&list.sceneInfo[i], name, path);
  CopyText(list.selectedName, name);
  Write(list);
  // The list already names the new file at this point. If the old one stays, it is merely left
  // over, and the rename still counts as done.
  if (!DeletableFile(oldPath)) {
    LOGW("preset file '%s' is no preset of the presets' folder: not deleted", WideToUtf8(oldPath).c_str());
  } else if (!DeletePresetFile(oldPath)) {
    OutputDebugStringW(L"*** RenameBeautifyOK  DeleteFile error\n");
  }
  if (newName) *newName = name;
  if (newPath) *newPath = path;
  return RenameResult::kRenamed;
}

bool CBeautyPresets::DeletableFile(const std::wstring& path) const {
  // Trailing separators are stripped for the comparison, so "/data//" becomes "/data", while a
  // lone "/" is kept.
  std::wstring folder = m_folder;
  while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  if (!IsPresetFileName(path) || !IsFileDirectlyInFolder(path, folder)) return false;
  const std::wstring name = FileName(path);
  // The adjacent literals join into one name, the program name followed by ".json". The
  // comparisons are case-sensitive.
  return name != EDITION_WIDE(EDITION_PROGRAM_NAME) L".json" && name != L"camera.json" && name != L"assist.json";
}

bool CBeautyPresets::IsPresetFileName(const std::wstring& path) {
  const std::wstring name = FileName(path);
  // The last dot decides: "a.b.json" passes, "a.json.bak" and "a.JSON" do not.
  const size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && name.substr(dot) == L".json";
}

CBeautyPresets::ExportResult CBeautyPresets::Export(const std::wstring& name, const std::wstring& path) const {
  if (!IsPresetFileName(path)) return ExportResult::kWrongName;
  const int index = IndexOfName(name);
  if (index < 0) return ExportResult::kNotListed;
  BeautificationSettings record{};
  // A preset that cannot be read is not exported as the settings' values under its name.
  if (!Read(List().sceneInfo[index].scenePath, &record)) return ExportResult::kUnreadable;
  return m_store->SetBeautificationSettings(&record, path.c_str()) ? ExportResult::kExported
                                                                   : ExportResult::kWriteFailed;
}

int CBeautyPresets::Delete(const std::wstring& name) {
  BeautificationSceneSettings list = List();
  const int i = IndexOfName(name);
  if (i < 0) return -1;
  // The list's own path: a row of the page may name a file that another preset took since.
  if (!DeletableFile(list.sceneInfo[i].scenePath)) {
    LOGW("preset file '%s' is no preset of the presets' folder: not deleted",
         WideToUtf8(list.sceneInfo[i].scenePath).c_str());
  } else if (!DeletePresetFile(list.sceneInfo[i].scenePath)) {
    OutputDebugStringW(L"*** *** DelBeautifyFile DeleteFile error\n");
  }
  // The entry is dropped from here on whether or not its file could be deleted.
  const bool wasSelected = name == list.selectedName;
  const int count = Count(list);
  // Deleting index 1 of 3 moves entry 2 into slot 1, clears slot 2 and leaves a count of 2.
  // IndexOfName found an entry, so count is at least 1 and count - 1 is a valid slot.
  for (int k = i; k + 1 < count; ++k) list.sceneInfo[k] = list.sceneInfo[k + 1];
  list.sceneInfo[count - 1] = SceneInfo{};
  list.count = count - 1;
  // The first preset that remains becomes the selected one.
  if (wasSelected) CopyText(list.selectedName, list.count > 0 ? list.sceneInfo[0].sceneName : L"");
  Write(list);
  return i;
}

// ---- refusals ----

std::wstring CBeautyPresets::RefusalText(ImportCheck check, const std::wstring& source) {
  switch (check) {
    case ImportCheck::kListFull:
      // The 6 is fixed in this text while IsFull goes by showMaxNum, so a changed limit needs a
      // changed message.
      return L"抱歉，我的美颜塑形中最多展示6条内容";
    case ImportCheck::kNotAPreset:
      return L"您当前导入的文件格式不对";
    case ImportCheck::kFileTaken:
      return FileName(source) + L"已存在,不能导入";
    case ImportCheck::kListed:
      return FileName(source) + L"已存在,是否要替换它?";
    case ImportCheck::kCopyFailed:
      return FileName(source) + L"无法复制,未能导入";
    case ImportCheck::kOk:
      break;
  }
  return {};
}

std::wstring CBeautyPresets::RefusalText(RenameResult result) {
  switch (result) {
    case RenameResult::kNameTaken:
      return L"此位置已经包含同名的美化效果";
    case RenameResult::kNameEmpty:
      return L"美化效果名称不能为空";
    case RenameResult::kNameInvalid:
      // Rename also gives kNameInvalid for a path that is too long and for a new file that could
      // not be written.
      return L"美化效果名称不能包含\\/:*?\"<>|等字符";
    case RenameResult::kUnreadable:
      return L"此美化效果的文件无法读取";
    case RenameResult::kRenamed:
    case RenameResult::kNotListed:
      break;
  }
  return {};
}

std::wstring CBeautyPresets::RefusalText(ExportResult result) {
  if (result == ExportResult::kWrongName) return L"文件名输入错误，文件名格式为(美化效果1.json)格式";
  if (result == ExportResult::kUnreadable) return RefusalText(RenameResult::kUnreadable);
  // kNotListed and kWriteFailed end here with an empty text just like kExported, so an empty text
  // does not mean success.
  return {};
}
