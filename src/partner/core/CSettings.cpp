#include "core/CSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/AutostartEntry.h"
#include "core/CLegacyIniImport.h"
#include "core/GlRenderer.h"
#include "core/JsonFields.h"
#include "core/JsonParser.h"
#include "core/LegacyScenesXml.h"
#include "core/SettingsSections.h"
#include "core/SharedSaveCount.h"
#include "core/TextConvert.h"
#include "edition.h"
#include "locks/CMutexLock.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"

namespace {

constexpr char kSourceFile[] = "src/partner/settings";
constexpr char kConfigVersion[] = "1.0.0";
constexpr char kRunKey[] = "HKCU/SOFTWARE/Microsoft/Windows/CurrentVersion/Run";
constexpr size_t kProductBytes = 32;  // the preset's product text keeps at most 31 bytes

struct ConfigTexts {
  std::string product;
  std::string version;
};

ConfigTexts ReadConfig(const Json::Value& root) {
  const Json::Value& config = JsonMember(root, SettingsSection::kConfig);
  return ConfigTexts{JsonToText(JsonMember(config, "product")).value_or(std::string()),
                     JsonToText(JsonMember(config, "version")).value_or(std::string())};
}

// Compares the "config" texts with this build's; logs as the caller's function.
bool IsCurrentProduct(const Json::Value& root, const char* function) {
  ConfigTexts config = ReadConfig(root);
  if (config.product != EDITION_WORD) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, function, "it's not current product!!!");
    return false;
  }
  if (config.version != kConfigVersion) {
    WriteLog(LOG_WARN, kSourceFile, __LINE__, function, "change config from %s to %s", config.version.c_str(),
             kConfigVersion);
  }
  return true;
}

void WriteConfig(Json::Value& root) {
  Json::Value& config = JsonObjectForWrite(root, SettingsSection::kConfig);
  char product[kProductBytes];
  WideToAnsi(EDITION_WIDE(EDITION_WORD), product, sizeof(product));
  config["product"] = product;
  config["version"] = kConfigVersion;
}

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

CSettings* CSettings::GetInstance() {
  static std::unique_ptr<CSettings> instance(new CSettings());
  return instance.get();
}

CSettings::CSettings() = default;

CSettings::~CSettings() = default;

// ---- the common getter and setter rules ----

// Holds "config_mutex" for one settings operation through the store's kept handle.
class ConfigHold {
 public:
  explicit ConfigHold(CMutexLock* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
  }
  ~ConfigHold() {
    if (m_lock) m_lock->Unlock();
  }
  ConfigHold(const ConfigHold&) = delete;
  ConfigHold& operator=(const ConfigHold&) = delete;

 private:
  CMutexLock* m_lock;
};

CMutexLock* CSettings::ConfigLock() {
  std::call_once(m_configLockOnce, [this] {
    try {
      m_configLock = std::make_unique<CMutexLock>(kConfigMutexName);
    } catch (const std::exception&) {
      // Every operation then goes through a parser of its own, which refuses the file as well.
    }
  });
  return m_configLock.get();
}

std::unique_ptr<JsonParser> CSettings::Parser() {
  CMutexLock* kept = ConfigLock();
  return kept ? std::make_unique<JsonParser>(kept) : std::make_unique<JsonParser>();
}

namespace {

// The file's identity and state; false when it cannot be looked at.
template <typename Stamp>
bool StampOf(const std::wstring& path, Stamp* out) {
  struct stat st {};
  if (path.empty() || stat(WideToUtf8(path).c_str(), &st) != 0) return false;
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = static_cast<uint64_t>(st.st_size);
  out->modifiedSeconds = st.st_mtim.tv_sec;
  out->modifiedNanoseconds = st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

Json::Value* CSettings::CurrentRoot() {
  // Held from the first read on: while it is held, every writer of ours counts its saves there.
  if (!m_saveCount) m_saveCount = SharedSaveCount::Hold(kConfigMutexName);
  FileStamp stamp;
  const bool stamped = StampOf(m_settingsPath, &stamp);
  const std::optional<uint64_t> saves = m_saveCount ? std::optional<uint64_t>(m_saveCount->Read()) : std::nullopt;
  const bool unchanged = stamped && saves && *saves == m_rootSaveCount && stamp == m_rootStamp;
  if (m_rootKnown && unchanged) return &m_root;
  // A file found unreadable is not read again while it stays as it was: every getter of a start-up
  // would otherwise read it whole once more.
  if (m_rootUnreadable && unchanged) return nullptr;
  m_rootKnown = false;
  m_rootUnreadable = false;
  std::unique_ptr<JsonParser> parser = Parser();
  // Without the shared count or the file's stamp nothing tells a later change: read every time.
  const bool stampKnown = stamped && saves.has_value();
  m_rootSaveCount = saves.value_or(0);
  m_rootStamp = stamp;
  if (!parser->Load(m_settingsPath.c_str())) {
    m_rootUnreadable = stampKnown;
    return nullptr;
  }
  m_root.swap(parser->GetNode(nullptr));
  m_rootKnown = stampKnown;
  return &m_root;
}

void CSettings::KeepSavedRoot() {
  FileStamp stamp;
  m_rootUnreadable = false;
  m_rootKnown = m_saveCount && StampOf(m_settingsPath, &stamp);
  if (!m_rootKnown) return;
  m_rootSaveCount = m_saveCount->Read();
  m_rootStamp = stamp;
}

template <typename Record, typename Read>
void CSettings::GetSection(const Record& cache, Record* out, Read read) {
  if (!out) return;
  ConfigHold hold(ConfigLock());
  *out = cache;
  const Json::Value* root = CurrentRoot();
  if (!root) return;  // the caller keeps the cached copy
  read(*root, out);
}

template <typename Record, typename Write>
void CSettings::SetSection(Record& cache, const Record* in, Write write, OnUnreadableFile policy) {
  if (!in) return;
  ConfigHold hold(ConfigLock());
  std::unique_ptr<JsonParser> parser = Parser();
  cache = *in;
  if (Json::Value* root = CurrentRoot()) {
    // Changed in place, as copying the whole tree would cost more than the change: a save that
    // fails forgets the tree, so the next operation reads the file again.
    write(*root, cache);
    if (parser->Save(m_settingsPath.c_str(), *root))
      KeepSavedRoot();
    else
      m_rootKnown = false;
    return;
  }
  // Otherwise the file is written anew with only this section (an unreadable old file is kept
  // beside it as ".bad" by the parser, which learns of it by its own load).
  if (!parser->Load(m_settingsPath.c_str()) && policy == OnUnreadableFile::kWriteNothing) return;
  write(parser->GetNode(nullptr), cache);
  if (parser->Save(m_settingsPath.c_str())) {
    m_root.swap(parser->GetNode(nullptr));
    KeepSavedRoot();
  } else {
    m_rootKnown = false;
  }
}

// ---- start-up ----

void CSettings::BuildPaths() {
  if (!m_iniPath.empty()) return;
  std::string folder = Win32UserDataDir();  // <data home>/<edition>/<program>
  if (!Win32CreateDirectories(folder)) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::LoadSettings", "could not create the folder '%s'",
             folder.c_str());
  }
  std::wstring base = Utf8ToWide(folder + "/" EDITION_PROGRAM_NAME ".");
  m_settingsPath = base + L"json";
  m_iniPath = base + L"ini";
}

bool CSettings::LoadSettings() {
  // Held for the whole start-up, so that two processes starting together cannot both take the
  // file for absent and the later one overwrite what the earlier one's user already changed.
  JsonParser startUp;
  BuildPaths();

  // A file larger than a settings file may be is never read: it is kept aside, and the program
  // starts on the defaults of a first start (also the next time).
  if (FileExists(m_settingsPath)) SetAsideOversizedFile();
  if (FileExists(m_settingsPath)) {
    if (!CheckConfigVersion()) return false;
    GetGeneral(&m_general);
    GetBeautification(&m_beautification);
    GetSubtitle(&m_subtitle);
    GetMediaVolumes(&m_mediaVolumes);
    GetGuides(&m_guides);
    GetRotateCamera(&m_rotateCamera);
    GetPartnerExitInformation(&m_partnerExitInformation);
    GetBrameGame(&m_brameGame);
    GetFont(m_font);
    GetGuidance(&m_guidance);
    GetQrCode(&m_qrCode);
    return true;
  }

  // First run (also after an upgrade from the INI version). Where GL is drawn in software the GPU
  // pass costs far more CPU than the CPU path, so acceleration starts off unless the INI file chose.
  CLegacyIniImport(m_iniPath, FirstRunAcceleration())
      .Run(LegacyIniTargets{&m_general, &m_flip, &m_beautificationScene, &m_beautification, m_font, &m_subtitle,
                            &m_mediaVolumes, &m_guides, &m_rotateCamera, &m_partnerExitInformation, &m_brameGame,
                            &m_qrCode});
  LoadScenesXml(nullptr);

  JsonParser parser;
  if (!parser.Load(m_settingsPath.c_str())) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::LoadSettings", "couldn't load config file");
  }
  WriteConfig(parser.GetNode(nullptr));
  parser.Save(m_settingsPath.c_str());
  SetGeneral(&m_general);
  SetBeautificationScene(&m_beautificationScene);
  SetBeautification(&m_beautification);
  SetFont(m_font);
  SetSubtitle(&m_subtitle);
  SetMediaVolumes(&m_mediaVolumes);
  SetGuides(&m_guides);
  SetRotateCamera(&m_rotateCamera);
  SetPartnerExitInformation(&m_partnerExitInformation);
  SetBrameGame(&m_brameGame);
  SetGuidance(&m_guidance);
  SetQrCode(&m_qrCode);
  SetFlip(&m_flip);
  return true;
}

void CSettings::SaveSettings() {}

bool CSettings::CheckConfigVersion() {
  ConfigHold hold(ConfigLock());
  const Json::Value* root = CurrentRoot();
  if (!root) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::CheckConfigVersion", "couldn't load config file");
    return false;
  }
  return IsCurrentProduct(*root, "CSettings::CheckConfigVersion");
}

void CSettings::SetAsideOversizedFile() {
  struct stat st {};
  const std::string file = WideToUtf8(m_settingsPath);
  if (stat(file.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) <= file_limits::kSettingsFileBytes) return;
  const std::string aside = file + ".bad";
  if (rename(file.c_str(), aside.c_str()) != 0) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::LoadSettings",
             "the settings file '%s' is larger than a settings file may be and could not be kept aside (error %d); "
             "it is not read",
             file.c_str(), errno);
    return;
  }
  WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::LoadSettings",
           "the settings file '%s' is larger than a settings file may be: it is kept as '%s' and not read; the "
           "defaults are used",
           file.c_str(), aside.c_str());
}

void CSettings::SetAutoRun(bool on) {
  std::string executable = Win32ExecutablePath();
  if (on) {
    // Quoted, so that a path with blanks is never resolved piecewise into another program.
    if (executable.empty() || !Win32RegSetString(kRunKey, EDITION_PROGRAM_NAME, "\"" + executable + "\"")) {
      WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::SetAutoRun", "could not set the Run value");
    }
    if (!WriteAutostartEntry(EDITION_PROGRAM_NAME, executable)) {
      WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::SetAutoRun", "could not write the autostart entry");
    }
  } else {
    Win32RegDeleteValue(kRunKey, EDITION_PROGRAM_NAME);  // false also when there was none
    if (!RemoveAutostartEntry(EDITION_PROGRAM_NAME)) {
      WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CSettings::SetAutoRun", "could not remove the autostart entry");
    }
  }
}

bool CSettings::LoadScenesXml(const wchar_t* path) {
  std::string file;
  if (path) {
    file = WideToUtf8(path);
  } else if (!m_iniPath.empty()) {
    // The legacy INI path with "xml" after its last '.'.
    file = WideBufferToCodePage(m_iniPath.c_str(), m_iniPath.size() + 1, CP_ACP);
    size_t dot = file.find_last_of('.');
    file = (dot == std::string::npos ? file + "." : file.substr(0, dot + 1)) + "xml";
  }
  JsonParser lock;  // the cached guidance record is shared with the other settings operations
  return ReadLegacyScenesXml(file, &m_guidance, &m_scenesVersion);
}

// ---- general, flip, beautificationScene ----

void CSettings::GetGeneral(GeneralSettings* out) { GetSection(m_general, out, ReadGeneralSection); }

void CSettings::SetGeneral(const GeneralSettings* in) {
  if (!in) return;
  JsonParser parser;  // keeps the Run value in step with the file against other processes
  SetSection(m_general, in, WriteGeneralSection, OnUnreadableFile::kWriteSectionOnly);
  SetAutoRun(m_general.autorun != 0);
}

void CSettings::GetFlip(FlipSettings* out) { GetSection(m_flip, out, ReadFlipSection); }

void CSettings::SetFlip(const FlipSettings* in) {
  SetSection(m_flip, in, WriteFlipSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetBeautificationScene(BeautificationSceneSettings* out) {
  GetSection(m_beautificationScene, out, ReadBeautificationSceneSection);
}

void CSettings::SetBeautificationScene(const BeautificationSceneSettings* in) {
  SetSection(m_beautificationScene, in, WriteBeautificationSceneSection, OnUnreadableFile::kWriteSectionOnly);
}

// ---- beautification and preset files ----

void CSettings::GetBeautification(BeautificationSettings* out) {
  GetSection(m_beautification, out, ReadBeautificationSection);
}

void CSettings::SetBeautification(const BeautificationSettings* in) {
  SetSection(m_beautification, in, WriteBeautificationSection, OnUnreadableFile::kWriteSectionOnly);
}

bool CSettings::GetBeautificationSettings(BeautificationSettings* inout, const wchar_t* presetFile) {
  if (!inout) return false;
  JsonParser parser;
  *inout = m_beautification;
  if (!parser.Load(presetFile)) return false;
  const Json::Value& root = parser.GetNode(nullptr);
  if (!IsCurrentProduct(root, "CSettings::GetBeautificationSettings")) return false;
  ReadBeautyPresetValues(root, inout);
  return true;
}

bool CSettings::SetBeautificationSettings(const BeautificationSettings* in, const wchar_t* presetFile) {
  if (!in) return false;
  JsonParser parser;
  m_beautification = *in;
  parser.Load(presetFile);  // a new file starts empty; an existing one keeps its other members
  Json::Value& root = parser.GetNode(nullptr);
  WriteBeautyPresetValues(root, *in);
  WriteConfig(root);
  return parser.Save(presetFile);
}

// ---- subtitle ----

void CSettings::GetSubtitle(SubtitleSettings* out) { GetSection(m_subtitle, out, ReadSubtitleSections); }

void CSettings::SetSubtitle(const SubtitleSettings* in) {
  SetSection(m_subtitle, in, WriteSubtitleSections, OnUnreadableFile::kWriteNothing);
}

// ---- qrcode, guidance ----

void CSettings::GetQrCode(QrCodeSettings* out) { GetSection(m_qrCode, out, ReadQrCodeSection); }

void CSettings::SetQrCode(const QrCodeSettings* in) {
  SetSection(m_qrCode, in, WriteQrCodeSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetGuidance(GuidanceSettings* out) { GetSection(m_guidance, out, ReadGuidanceSection); }

void CSettings::SetGuidance(const GuidanceSettings* in) {
  SetSection(m_guidance, in, WriteGuidanceSection, OnUnreadableFile::kWriteNothing);
}

// ---- MediaVolumes, guides, specialEffectsGuides ----

void CSettings::GetMediaVolumes(MediaVolumeSettings* out) { GetSection(m_mediaVolumes, out, ReadMediaVolumesSection); }

void CSettings::SetMediaVolumes(const MediaVolumeSettings* in) {
  SetSection(m_mediaVolumes, in, WriteMediaVolumesSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetGuides(GuideSettings* out) { GetSection(m_guides, out, ReadGuidesSection); }

void CSettings::SetGuides(const GuideSettings* in) {
  SetSection(m_guides, in, WriteGuidesSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetSpecialEffectsGuides(SpecialEffectsGuideSettings* out) {
  GetSection(m_specialEffectsGuides, out, ReadSpecialEffectsGuidesSection);
}

void CSettings::SetSpecialEffectsGuides(const SpecialEffectsGuideSettings* in) {
  SetSection(m_specialEffectsGuides, in, WriteSpecialEffectsGuidesSection, OnUnreadableFile::kWriteSectionOnly);
}

// ---- RotateCamera, partnerExitInformation, bramegame, virtualScene, font ----

void CSettings::GetRotateCamera(int* out) { GetSection(m_rotateCamera, out, ReadRotateCameraSection); }

void CSettings::SetRotateCamera(const int* in) {
  SetSection(m_rotateCamera, in, WriteRotateCameraSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetPartnerExitInformation(int* out) {
  GetSection(m_partnerExitInformation, out, ReadPartnerExitSection);
}

void CSettings::SetPartnerExitInformation(const int* in) {
  SetSection(m_partnerExitInformation, in, WritePartnerExitSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetBrameGame(BrameGameSettings* out) { GetSection(m_brameGame, out, ReadBrameGameSection); }

void CSettings::SetBrameGame(const BrameGameSettings* in) {
  SetSection(m_brameGame, in, WriteBrameGameSection, OnUnreadableFile::kWriteSectionOnly);
}

void CSettings::GetVirtualScene(VirtualSceneSettings* out) { GetSection(m_virtualScene, out, ReadVirtualSceneSection); }

void CSettings::GetFont(wchar_t* out) {
  if (!out) return;
  ConfigHold hold(ConfigLock());
  std::wmemcpy(out, m_font, kSettingsTextChars);
  const Json::Value* root = CurrentRoot();
  if (!root) return;
  ReadFontSection(*root, out);
}

void CSettings::SetFont(const wchar_t* in) {
  if (!in) return;
  JsonParser parser;
  // Up to the terminator, never past the 260-character buffer: a shorter caller text is not overread.
  wchar_t font[kSettingsTextChars] = {};
  std::wmemcpy(font, in, wcsnlen(in, kSettingsTextChars - 1));
  std::wmemcpy(m_font, font, kSettingsTextChars);
  parser.Load(m_settingsPath.c_str());
  WriteFontSection(parser.GetNode(nullptr), m_font);
  parser.Save(m_settingsPath.c_str());
}
