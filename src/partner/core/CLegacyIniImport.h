// The first-run import of the legacy INI settings file of earlier versions into the settings
// store's section records. The INI reader returns a key's default when the file, section or key is
// absent, so the import of a missing file gives the first-run defaults of every section it covers.
// The INI file is only read.
//
// Threads: any thread; the records belong to the caller.
#pragma once

#include <string>

#include "core/SettingsRecords.h"

// The records the import fills; every pointer must be valid.
struct LegacyIniTargets {
  GeneralSettings* general;
  FlipSettings* flip;
  BeautificationSceneSettings* beautificationScene;  // cleared before it is filled
  BeautificationSettings* beautification;            // cleared before it is filled
  wchar_t* fontName;                                 // kSettingsTextChars characters
  SubtitleSettings* subtitle;
  MediaVolumeSettings* mediaVolumes;
  GuideSettings* guides;  // OpenedStatus only
  int* rotateCamera;
  int* partnerExitInformation;
  BrameGameSettings* brameGame;
  QrCodeSettings* qrCode;
};

class CLegacyIniImport {
 public:
  // accelerationDefault: the acceleration switch when the INI file does not hold one.
  explicit CLegacyIniImport(std::wstring iniPath, int accelerationDefault = 1);

  void Run(const LegacyIniTargets& targets) const;

 private:
  int ReadInt(const wchar_t* section, const wchar_t* key, int defaultValue) const;
  bool ReadFlag(const wchar_t* section, const wchar_t* key, int defaultValue) const;
  // At most capacity - 1 characters, terminated.
  void ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                size_t capacity) const;
  // Text colours: a stored 0 means opaque black.
  uint32_t ReadColor(const wchar_t* section, const wchar_t* key) const;

  void ImportGeneral(GeneralSettings* out) const;
  void ImportFlip(FlipSettings* out) const;
  void ImportBeautificationScene(BeautificationSceneSettings* out) const;
  void ImportBeautification(BeautificationSettings* out) const;
  // Parts of ImportBeautification, each after the record was cleared.
  void ImportMakeup(BeautificationSettings* out) const;
  void ImportWidgets(BeautificationSettings* out) const;
  void ImportFaceShaping(BeautificationSettings* out) const;
  void ImportSubtitle(SubtitleSettings* out) const;
  void ImportMediaVolumes(MediaVolumeSettings* out) const;
  void ImportBrameGame(BrameGameSettings* out) const;

  std::wstring m_iniPath;
  int m_accelerationDefault;
};
