/*
 * Decides whether a guided tour is due and records that it was shown. Event names found in a fixed
 * table follow the version of an effect list, and other names follow the program version together
 * with a bit set of shown tours. Asking is not a pure read: a positive answer for a general tour,
 * and an effects query that finds its list, write the new version to the settings, so the same
 * question asked again can get another answer. The settings are handled a section at a time: read
 * whole, changed in one field and written back, which keeps the other fields. The overloads that
 * take a version or a depository do the work, and the shorter ones fill those in from the running
 * process.
 */
#include "models/GuideSchedule.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "kit/GuideEvents.h"
#include "models/CEffectsDepository.h"

namespace {

// Effects events: the category whose list they follow and the settings key that remembers it.
struct EffectsRow {
  const wchar_t* name;
  int category;
  // Pointer to a member array: seen.*(row->key) picks this row's version text out of a settings
  // section that was read, so one routine serves every list.
  wchar_t (SpecialEffectsGuideSettings::*key)[kSettingsVersionChars];
};

// A name and its _VER twin share one category and one key. Once a query for START_EYE has recorded
// the list's version, START_EYE_VER compares against that same record and no longer finds the list
// newer.
const EffectsRow kEffectsRows[] = {
    {L"START_SCENES", 4, &SpecialEffectsGuideSettings::scenesVersion},
    {L"START_SCENES_VER", 4, &SpecialEffectsGuideSettings::scenesVersion},
    {L"START_WIDGETS", 3, &SpecialEffectsGuideSettings::widgetsVersion},
    {L"START_WIDGETS_VER", 3, &SpecialEffectsGuideSettings::widgetsVersion},
    {L"START_SUBTITLE_TEMPLATE", 18, &SpecialEffectsGuideSettings::subtitleVersion},
    {L"START_SUITE", 5, &SpecialEffectsGuideSettings::suiteVersion},
    {L"START_SUITE_VER", 5, &SpecialEffectsGuideSettings::suiteVersion},
    {L"START_EYE", 9, &SpecialEffectsGuideSettings::eyeVersion},
    {L"START_EYE_VER", 9, &SpecialEffectsGuideSettings::eyeVersion},
    {L"START_FACE", 8, &SpecialEffectsGuideSettings::faceVersion},
    {L"START_FACE_VER", 8, &SpecialEffectsGuideSettings::faceVersion},
    {L"START_HEAD", 7, &SpecialEffectsGuideSettings::headVersion},
    {L"START_HEAD_VER", 7, &SpecialEffectsGuideSettings::headVersion},
    {L"START_HEADWEAR", 6, &SpecialEffectsGuideSettings::headwearVersion},
    {L"START_HEADWEAR_VER", 6, &SpecialEffectsGuideSettings::headwearVersion},
    {L"START_GAME_IMAGE", 17, &SpecialEffectsGuideSettings::gameVersion},
    {L"START_AIRANIMATION", 20, &SpecialEffectsGuideSettings::airanimationVersion},
    {L"START_AMBIENCE", 14, &SpecialEffectsGuideSettings::ambienceVersion},
    {L"START_MC", 12, &SpecialEffectsGuideSettings::mcVersion},
    {L"START_MUSIC", 13, &SpecialEffectsGuideSettings::musicVersion},
    {L"START_FUNNY", 15, &SpecialEffectsGuideSettings::funnyVersion},
};

// Null for a null or unknown name. The other functions use that result to tell effects events from
// general ones.
const EffectsRow* FindEffectsRow(const wchar_t* name) {
  if (!name) return nullptr;
  for (const EffectsRow& row : kEffectsRows) {
    if (std::wcscmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

void FormatVersion(const int v[4], wchar_t out[kSettingsVersionChars]) {
  std::swprintf(out, kSettingsVersionChars, L"%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}

void RunningProgramVersion(int out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  GetFileVersionNumbers(out, nullptr);
}

// Takes a null row or a null depository and gives null for either, so callers need to test only
// the list. A list that is not null also proves that row is not null.
const CEffectLoaderXML* ListOf(const EffectsRow* row, const CEffectsDepository* depository) {
  return row && depository ? depository->GetLoader(row->category) : nullptr;
}

}  // namespace

bool IsEffectsGuideEvent(const wchar_t* name) { return FindEffectsRow(name) != nullptr; }

int GetGuideEventCategory(const wchar_t* name) {
  const EffectsRow* row = FindEffectsRow(name);
  return row ? row->category : 0;
}

void ParseVersion(const wchar_t* text, int out[4]) {
  if (!text) return;
  // Reads at most as many characters as a settings field can hold, so a field without a terminator
  // is not read past its end.
  std::wstring copy(text, wcsnlen(text, kSettingsVersionChars - 1));
  size_t start = 0;
  // For "12.3b.7" this sets 12, 3 and 7 and leaves out[3] alone. After a trailing dot, start
  // equals the size, which substr still accepts, and that part becomes 0.
  for (int i = 0; i < 4 && start <= copy.size(); ++i) {
    const size_t dot = copy.find(L'.', start);
    const std::wstring part = copy.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    int value = 0;
    for (wchar_t c : part) {
      if (c < L'0' || c > L'9') break;
      value = value * 10 + (c - L'0');
      // The test follows each digit, so value is at most 99999999 when it is multiplied again and
      // ends no higher than 999999999, which fits an int.
      if (value > 99999999) break;  // a runaway part stays a plain number
    }
    out[i] = value;
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
}

bool IsVersionOlder(const int a[4], const int b[4]) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return true;
  }
  return false;
}

bool IsEffectsGuideDue(const wchar_t* name) { return IsEffectsGuideDue(name, CEffectsDepository::GetInstance()); }

// Compares the list's version with the recorded one and then records the list's version whatever
// the answer, so one new version gives true at most once. Without a list nothing is read or
// written.
bool IsEffectsGuideDue(const wchar_t* name, const CEffectsDepository* depository) {
  const EffectsRow* row = FindEffectsRow(name);
  const CEffectLoaderXML* list = ListOf(row, depository);
  if (!list) return false;
  CSettings* settings = CSettings::GetInstance();
  SpecialEffectsGuideSettings seen{};
  settings->GetSpecialEffectsGuides(&seen);
  int listVersion[4] = {0, 0, 0, 0}, stored[4] = {0, 0, 0, 0};
  ParseVersion(list->GetVersion(), listVersion);
  wchar_t* key = seen.*(row->key);
  ParseVersion(key, stored);
  // A record that parses to four zeros means that no version was noted yet: the version is stored
  // below, but this function does not report the tour as due.
  const bool firstSight = stored[0] == 0 && stored[1] == 0 && stored[2] == 0 && stored[3] == 0;
  const bool due = !firstSight && IsVersionOlder(stored, listVersion);
  // Must come after the comparison, because key points into seen and this overwrites the stored
  // text. wcsncpy adds no terminator when the source fills the count, hence the next line.
  std::wcsncpy(key, list->GetVersion(), kSettingsVersionChars - 1);
  key[kSettingsVersionChars - 1] = L'\0';
  settings->SetSpecialEffectsGuides(&seen);
  return due;
}

bool IsGuideDue(const wchar_t* name) {
  int program[4];
  RunningProgramVersion(program);
  // The depository is fetched for effects events only, so a question about a general tour does not
  // touch it.
  return IsGuideDue(name, program, IsEffectsGuideEvent(name) ? CEffectsDepository::GetInstance() : nullptr);
}

bool IsGuideDue(const wchar_t* name, const int programVersion[4], const CEffectsDepository* depository) {
  const uint32_t bit = GetGuideEventBit(name);
  CSettings* settings = CSettings::GetInstance();
  GuideSettings guides{};
  settings->GetGuides(&guides);
  // Effects events leave here, so the program version has no influence on them.
  if (IsEffectsGuideEvent(name)) {
    if (IsEffectsGuideDue(name, depository)) return true;
    return (guides.OpenedStatus & bit) == 0;
  }
  int stored[4] = {0, 0, 0, 0};
  ParseVersion(guides.VersionNum, stored);
  if (IsVersionOlder(stored, programVersion)) {
    // After an upgrade the first general tour asked for plays once more.
    FormatVersion(programVersion, guides.VersionNum);
    settings->SetGuides(&guides);
    return true;
  }
  return (guides.OpenedStatus & bit) == 0;
}

void MarkGuideShown(const wchar_t* name, bool shown) {
  MarkGuideShown(name, shown, IsEffectsGuideEvent(name) ? CEffectsDepository::GetInstance() : nullptr);
}

void MarkGuideShown(const wchar_t* name, bool shown, const CEffectsDepository* depository) {
  if (IsEffectsGuideEvent(name)) {
    StampEffectsGuideVersion(name, depository);
    return;
  }
  CSettings* settings = CSettings::GetInstance();
  GuideSettings guides{};
  settings->GetGuides(&guides);
  // IsGuideDue tests the event's single bit, while this mask may cover several, so marking one
  // event can also settle related ones.
  const uint32_t mask = GetGuideEventMask(name);
  if (shown)
    guides.OpenedStatus |= mask;
  else
    guides.OpenedStatus &= ~mask;
  settings->SetGuides(&guides);
}

// Records the list's current version without judging whether the tour is due, so IsEffectsGuideDue
// stays false until the list's version changes. Without a list the section is written back as it
// was read.
void StampEffectsGuideVersion(const wchar_t* name, const CEffectsDepository* depository) {
  const EffectsRow* row = FindEffectsRow(name);
  const CEffectLoaderXML* list = ListOf(row, depository);
  CSettings* settings = CSettings::GetInstance();
  SpecialEffectsGuideSettings seen{};
  settings->GetSpecialEffectsGuides(&seen);
  if (list) {
    wchar_t* key = seen.*(row->key);
    std::wcsncpy(key, list->GetVersion(), kSettingsVersionChars - 1);
    key[kSettingsVersionChars - 1] = L'\0';
  }
  settings->SetSpecialEffectsGuides(&seen);
}

void MarkGeneralGuidesShown(const int programVersion[4]) {
  CSettings* settings = CSettings::GetInstance();
  GuideSettings guides{};
  settings->GetGuides(&guides);
  for (const GuideEventTable& row : GetGuideEventTable()) {
    // Adds to the set and clears nothing; effects events are left out because their record is a
    // list version.
    if (!IsEffectsGuideEvent(row.name)) guides.OpenedStatus |= row.mask;
  }
  // Without the version, IsGuideDue could still see an upgrade and play one tour despite the bits
  // set above.
  FormatVersion(programVersion, guides.VersionNum);
  settings->SetGuides(&guides);
}

void MarkGeneralGuidesShown() {
  int program[4];
  RunningProgramVersion(program);
  MarkGeneralGuidesShown(program);
}
