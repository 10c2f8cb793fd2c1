// The user's beauty presets: the list in the settings section "beautificationScene" and the preset
// files in the per-user data folder. Every operation reads the list afresh and writes it whole;
// nothing of it is kept here between calls. The whitening and slimming page asks this model and shows
// its answers: it holds no window.
//
// A preset the model creates, imports or renames has its file in the folder, named by its key and
// ".json"; "sceneName" and "sceneText" are always written alike. Failed copies and deletes go to the
// debugger output only.
//
// Threads: the UI thread; the settings store serialises the file with other processes.
#pragma once

#include <string>
#include <vector>

#include "core/SettingsRecords.h"

class CSettings;

class CBeautyPresets {
 public:
  static constexpr const wchar_t* kCommonName = L"通用效果";
  static constexpr const wchar_t* kNewPresetWord = L"美化效果";
  // The longest path a preset entry or a chosen file may have.
  static constexpr size_t kMaxPathChars = kSettingsTextChars - 1;

  // A path's file name, and that name without its extension: a preset's key.
  static std::wstring FileName(const std::wstring& path);
  static std::wstring FileTitle(const std::wstring& path);

  // folder: where the preset files go, ending with '/'; by default the per-user data folder.
  CBeautyPresets(CSettings* store, std::wstring folder);
  explicit CBeautyPresets(CSettings* store);

  const std::wstring& Folder() const { return m_folder; }
  BeautificationSceneSettings List() const;
  // Position of the entry named "selectedName"; -1 when none is.
  int FindSelected() const;
  // FindSelected, or 0 when no entry is selected.
  int SelectedIndex() const;
  SceneInfo SelectedEntry() const;
  int IndexOfName(const std::wstring& name) const;
  // The list holds as many presets as it may show ("showMaxNum", never more than the record holds).
  bool IsFull() const;
  bool TextExists(const std::wstring& text) const;
  bool PathExists(const std::wstring& path) const;
  // The number of the next "美化效果" preset: the smallest from 1 to 17 that no entry's text takes, found
  // from the first entry whose text holds the word; 1 when no text holds it.
  int NextNumber() const;

  // The list's selected name becomes name.
  void Select(const std::wstring& name);
  // On an empty list: the common preset, made of the settings' current values, listed and selected.
  // True when it was made.
  bool MakeCommonPreset();
  // Appends the next "美化效果" preset, selected (its file is not written); its index, -1 when the
  // record has no room.
  int AddNewEntry();

  // The settings store's beauty record overlaid by the file at path; false (the store's record)
  // when the file cannot be read as a preset.
  bool Read(const wchar_t* path, BeautificationSettings* record) const;
  // The selected preset's values (the first entry's when none is selected); its index.
  int ReadSelected(BeautificationSettings* record) const;
  // Into the file at path (the settings section alone without one), and always into the settings
  // section.
  void Save(const BeautificationSettings& record, const wchar_t* path);
  // Older files stored half the slimming level, negated: the file at index gets the level itself.
  // The record is the one read from it.
  void MendSlimming(BeautificationSettings record, int index);

  // ---- import ----
  enum class ImportCheck {
    kOk,
    kListFull,
    kNotAPreset,  // unreadable, not JSON, another edition's, or a path too long
    kListed,      // a listed preset has the file's name: replace it or not
    kFileTaken,   // a file of the folder that is no listed preset has the name
    kCopyFailed,  // a preset that could not be copied into the folder (gone, or the folder unwritable)
  };
  // Where an import of source lands: the folder and source's file name.
  std::wstring TargetOf(const std::wstring& source) const;
  ImportCheck CheckImport(const std::wstring& source) const;
  // Copies source into the folder and appends its entry (the selection is unchanged); the entry's
  // index, -1 when the copy failed or the record has no room.
  int AddImported(const std::wstring& source);
  struct ImportOutcome {
    std::vector<int> added;               // the entries added, in the files' order
    ImportCheck stop = ImportCheck::kOk;  // why the walk stopped; kOk: every file came in
    std::wstring stopFile;                // the file it stopped at
    std::wstring selected;                // the last file imported, now selected; empty after a kListed stop
  };
  // Imports the files in order up to the first that cannot come in; the last one imported becomes
  // the selected preset, unless the walk stopped at a listed name.
  ImportOutcome Import(const std::vector<std::wstring>& sources);
  enum class ReplaceResult { kReplaced, kNotListed, kCopyFailed };
  // Copies source over the listed preset of its name, which takes the file's name and becomes the
  // selected one.
  ReplaceResult ReplaceImported(const std::wstring& source);

  // ---- rename, export, delete ----
  enum class RenameResult { kRenamed, kNameTaken, kNameEmpty, kNameInvalid, kUnreadable, kNotListed };
  // The preset named oldName takes name, as typed, as its name and a file of that name, and becomes
  // the selected one. The new file is written first: a preset whose values cannot be read or
  // written keeps its old file and entry, and no other file is overwritten.
  RenameResult Rename(const std::wstring& oldName, const std::wstring& name, std::wstring* newName,
                      std::wstring* newPath);
  // A chosen export name must end in ".json", exactly.
  static bool IsPresetFileName(const std::wstring& path);
  enum class ExportResult { kExported, kWrongName, kNotListed, kUnreadable, kWriteFailed };
  // A fresh preset file of the named preset's values at path, a name ending in ".json".
  ExportResult Export(const std::wstring& name, const std::wstring& path) const;
  // Removes the named preset and its file; when it was the selected one the first remaining entry
  // is selected. Its former index, -1 (nothing touched) when not listed. The file goes only when
  // it is a preset file of the presets' folder (DeletableFile).
  int Delete(const std::wstring& name);
  // True when a listed preset's file may be deleted: a ".json" file directly in the presets' folder
  // that is none of the program's own files kept there (the settings file, camera.json and the
  // assistant's assist.json). The list comes from the settings file, first of all from the legacy
  // INI file's import, which may name any file.
  bool DeletableFile(const std::wstring& path) const;

  // What the user is told when an operation does not go through (for kListed, the question asked),
  // in the program's words; empty when nothing is said.
  static std::wstring RefusalText(ImportCheck check, const std::wstring& source);
  static std::wstring RefusalText(RenameResult result);
  static std::wstring RefusalText(ExportResult result);

 private:
  void Write(const BeautificationSceneSettings& list);

  CSettings* m_store;
  std::wstring m_folder;
};
