// The desktop application's store of user settings: one JSON file in the per-user data folder
// (<data folder>/<program>.json), seeded once from the legacy INI and scenes XML files of earlier
// versions, with one getter and one setter per section. Every getter reads and parses the whole
// file; every setter reads, changes its section and rewrites the whole file; both hold the
// per-user mutex "config_mutex" from before the read until after the write, so settings operations
// of all processes never lose each other's changes. The store also keeps the last values each
// section was loaded with or given (the cache), which a getter returns when the file cannot be read.
//
// Threads: the program calls it on its UI thread; any thread may call, since every operation holds
// "config_mutex" (re-entrant for its thread) while it touches the cache and the file.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/SettingsRecords.h"

class CMutexLock;
class JsonParser;
class SharedSaveCount;

class CSettings {
 public:
  // The process-wide store, made on first use (thread-safe) and destroyed at process exit.
  static CSettings* GetInstance();

  // When it returns the store's memory is released; no file is touched.
  virtual ~CSettings();
  CSettings(const CSettings&) = delete;
  CSettings& operator=(const CSettings&) = delete;

  // Start-up: builds the paths (creating the data folders) and fills the cache. With a settings
  // file: false when its "config" section fails CheckConfigVersion (the cache then keeps its start
  // values), else the sections are read into the cache. Without one (first run): imports the legacy
  // INI and scenes XML files and writes a new settings file holding every imported section. A file
  // larger than a settings file may be is kept aside as ".bad" unread, and the start is a first run.
  bool LoadSettings();
  // Does nothing: every setter already wrote the file.
  void SaveSettings();
  // True when the file's "config" product is this edition's word (another version is only logged).
  bool CheckConfigVersion();
  // Sets or removes the program's start with the desktop session: the Run value and the XDG
  // autostart entry, each naming the quoted path of the running executable.
  void SetAutoRun(bool on);
  // Reads the legacy scenes XML file (null: the one beside the legacy INI file) into the cached
  // guidance record. False when the file cannot be loaded or has no root element.
  bool LoadScenesXml(const wchar_t* path);

  // ---- sections; a getter starts from the cached record and returns it when the file cannot be read ----
  void GetGeneral(GeneralSettings* out);
  // Then SetAutoRun(autorun != 0), on every call.
  void SetGeneral(const GeneralSettings* in);
  void GetFlip(FlipSettings* out);
  void SetFlip(const FlipSettings* in);
  void GetBeautificationScene(BeautificationSceneSettings* out);
  void SetBeautificationScene(const BeautificationSceneSettings* in);
  void GetBeautification(BeautificationSettings* out);
  void SetBeautification(const BeautificationSettings* in);
  // Beauty preset files at a full path: the cached beautification record overlaid with the
  // preset's skin and face values. False when the file cannot be read or is another edition's.
  bool GetBeautificationSettings(BeautificationSettings* inout, const wchar_t* presetFile);
  // Stores *in as the cached beautification record (the settings file is not written) and writes
  // its skin and face values into the preset file; the result is that of the file save.
  bool SetBeautificationSettings(const BeautificationSettings* in, const wchar_t* presetFile);
  void GetSubtitle(SubtitleSettings* out);
  // Writes nothing when the settings file cannot be read (the cache holds the new values).
  void SetSubtitle(const SubtitleSettings* in);
  void GetQrCode(QrCodeSettings* out);
  void SetQrCode(const QrCodeSettings* in);
  void GetGuidance(GuidanceSettings* out);
  // Writes nothing when the settings file cannot be read (the cache holds the new sources).
  void SetGuidance(const GuidanceSettings* in);
  void GetMediaVolumes(MediaVolumeSettings* out);
  void SetMediaVolumes(const MediaVolumeSettings* in);
  void GetGuides(GuideSettings* out);
  void SetGuides(const GuideSettings* in);
  void GetSpecialEffectsGuides(SpecialEffectsGuideSettings* out);
  void SetSpecialEffectsGuides(const SpecialEffectsGuideSettings* in);
  void GetRotateCamera(int* out);
  void SetRotateCamera(const int* in);
  void GetPartnerExitInformation(int* out);
  void SetPartnerExitInformation(const int* in);
  void GetBrameGame(BrameGameSettings* out);
  void SetBrameGame(const BrameGameSettings* in);
  // No setter: the program only reads this section.
  void GetVirtualScene(VirtualSceneSettings* out);
  // Buffers of kSettingsTextChars characters.
  void GetFont(wchar_t* out);
  void SetFont(const wchar_t* in);

  // ---- animation package objects (one element of a package's "flash_subtitle" array) ----
  // They touch neither the settings file nor the cache and run on the caller's thread. A member of
  // another type than its field takes reads as absent. The records made with new belong to the entry.
  // False, with the entry's parts freed, for a null (or non-object) element; else the entry's counts
  // and parts are filled (the parts are assigned without freeing: the caller passes a cleared entry).
  static bool ParseFlashPackageConfig(FlashPackageConfig* out, Json::Value entry);
  // Null for a null (or non-object) value. A "file" that is absolute or climbs out of the package
  // folder is refused: the record keeps an empty file.
  static FlashInfo* ReadFlashInfo(Json::Value value);
  static SubtitleInfo* ReadSubtitleInfo(Json::Value value);
  static BackgroundInfo* ReadBackgroundInfo(Json::Value value);
  // The record's defaults for a null value; for an object, every member assigned (absent: 0).
  static FontInfo ReadFontInfo(Json::Value value);
  static MovingInfo ReadMovingInfo(Json::Value value);
  static RECT ReadRect(Json::Value value);
  static POINT ReadPoint(Json::Value value);
  // R + G * 256 + B * 65536, each component modulo 256; 0 for a null value.
  static uint32_t ReadColor(Json::Value value);

 protected:
  // The program uses GetInstance; tests derive to get stores of their own.
  CSettings();

 private:
  void BuildPaths();
  template <typename Record, typename Read>
  void GetSection(const Record& cache, Record* out, Read read);
  enum class OnUnreadableFile { kWriteSectionOnly, kWriteNothing };
  template <typename Record, typename Write>
  void SetSection(Record& cache, const Record* in, Write write, OnUnreadableFile policy);
  // With "config_mutex" held: the parsed settings file, read again only when a writer of ours saved
  // it or the file itself changed since the last read; null when it cannot be read (a file found
  // unreadable is not read again either until it changes).
  Json::Value* CurrentRoot();
  // At start-up, with "config_mutex" held: a settings file larger than a settings file may be is
  // renamed with the suffix ".bad" (and logged), so that this start and the next take the defaults.
  void SetAsideOversizedFile();
  // With "config_mutex" held, after m_root was saved: m_root is the parsed file.
  void KeepSavedRoot();
  // "config_mutex", opened once for the store's life (null when it cannot be made).
  CMutexLock* ConfigLock();
  // A parser over the kept handle (over a handle of its own when there is none).
  std::unique_ptr<JsonParser> Parser();

  // The cached section records.
  GeneralSettings m_general{};
  BeautificationSceneSettings m_beautificationScene{};
  BeautificationSettings m_beautification{};
  SubtitleSettings m_subtitle{};
  MediaVolumeSettings m_mediaVolumes{};
  GuideSettings m_guides{};
  SpecialEffectsGuideSettings m_specialEffectsGuides{};
  int m_rotateCamera = 0;
  int m_partnerExitInformation = 0;
  BrameGameSettings m_brameGame{};
  GuidanceSettings m_guidance;
  QrCodeSettings m_qrCode{};
  FlipSettings m_flip{};
  wchar_t m_font[kSettingsTextChars] = {};
  VirtualSceneSettings m_virtualScene{};

  std::wstring m_iniPath;       // empty until LoadSettings built the paths
  std::string m_scenesVersion;  // head/version of the legacy scenes XML file
  std::wstring m_settingsPath;

  // The parsed file and what it was read at: the shared save count and the file's identity.
  std::unique_ptr<CMutexLock> m_configLock;
  std::once_flag m_configLockOnce;
  std::shared_ptr<SharedSaveCount> m_saveCount;  // held while the store lives
  Json::Value m_root;
  bool m_rootKnown = false;
  bool m_rootUnreadable = false;  // the file at m_rootStamp could not be read
  uint64_t m_rootSaveCount = 0;
  struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  } m_rootStamp;
};
