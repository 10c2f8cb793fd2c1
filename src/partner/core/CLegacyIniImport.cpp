/*
 * Reads the settings of an old INI file into the settings records that the caller supplies. Run
 * goes through the sections and hands each record to its own import method, and these fetch their
 * values through the four small Read helpers, which share the file path. Every read names its own
 * default, so a missing key or file still yields a complete set of values. The methods store
 * numbers as they find them, apart from the widget count, the flags and the font colours, and
 * nothing is written back to the INI file.
 */
#include "core/CLegacyIniImport.h"

#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>

#include "win32/base.h"

namespace {

// Stands in for a font colour of 0; its top byte is 0xFF and the other three are zero.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// "key" followed by the index in decimal, without leading zeros.
std::wstring Indexed(const wchar_t* key, int index) { return key + std::to_wstring(index); }

}  // namespace

// accelerationDefault is the one default the caller chooses; it is used when the key "gpu1" is
// missing.
CLegacyIniImport::CLegacyIniImport(std::wstring iniPath, int accelerationDefault)
    : m_iniPath(std::move(iniPath)), m_accelerationDefault(accelerationDefault) {}

// The profile function returns an unsigned number. The cast brings negative values back: a default
// of -1 comes out as 0xFFFFFFFF and becomes -1 again.
int CLegacyIniImport::ReadInt(const wchar_t* section, const wchar_t* key, int defaultValue) const {
  return static_cast<int>(GetPrivateProfileIntW(section, key, defaultValue, m_iniPath.c_str()));
}

// Any number other than 0 counts as set, so 2 and -1 both give true.
bool CLegacyIniImport::ReadFlag(const wchar_t* section, const wchar_t* key, int defaultValue) const {
  return ReadInt(section, key, defaultValue) != 0;
}

// capacity counts characters, not bytes, and must be at least 1. A longer text is cut: a buffer of
// 10 holds at most 9 characters and the terminator.
void CLegacyIniImport::ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                wchar_t* buffer, size_t capacity) const {
  GetPrivateProfileStringW(section, key, defaultValue, buffer, static_cast<DWORD>(capacity), m_iniPath.c_str());
  // Guarantees a terminator within the buffer whatever the call above left in its last place.
  buffer[capacity - 1] = L'\0';
}

// A missing key and a stored 0 cannot be told apart here, and both become opaque black. Other
// values pass unchanged, so 255 stays 0x000000FF even though its top byte is zero.
uint32_t CLegacyIniImport::ReadColor(const wchar_t* section, const wchar_t* key) const {
  auto color = static_cast<uint32_t>(ReadInt(section, key, 0));
  return color == 0 ? kOpaqueBlack : color;
}

// Every pointer in the targets must be set, since none is tested for null. No import reads what
// another has written, so their order here does not matter.
void CLegacyIniImport::Run(const LegacyIniTargets& t) const {
  ImportGeneral(t.general);
  ImportFlip(t.flip);
  ImportBeautificationScene(t.beautificationScene);
  ImportBeautification(t.beautification);
  // fontName must have room for kSettingsTextChars characters, because only the pointer is passed
  // on and its size is not checked.
  ReadText(L"font", L"name", L"宋体", t.fontName, kSettingsTextChars);
  ImportSubtitle(t.subtitle);
  ImportMediaVolumes(t.mediaVolumes);
  t.guides->OpenedStatus = static_cast<uint32_t>(ReadInt(L"guides", L"open_status", 0));
  *t.rotateCamera = ReadInt(L"rotatecamera", L"rotatecameravalue", 0);
  *t.partnerExitInformation = ReadInt(L"partnerexitinfo", L"PARTNEREXITINFO", -1);
  ImportBrameGame(t.brameGame);
  // Both modes come from one section but have separate keys, so one can be present while the other
  // takes its default.
  t.qrCode->qrCodeMode = ReadInt(L"qrcode", L"qrcodemode", 0);
  t.qrCode->gameQrCodeMode = ReadInt(L"qrcode", L"gameqrcodemode", 0);
}

// This record is not cleared first, so a field that is not assigned here keeps the value the
// caller gave it.
void CLegacyIniImport::ImportGeneral(GeneralSettings* g) const {
  const wchar_t* s = L"config";
  g->autorun = ReadInt(s, L"autorun", 0);
  g->hideToNoteBar = ReadInt(s, L"hidetonotebar", 0);
  g->cameraDistanceIndex = ReadInt(s, L"cameradistanceindex", 0);
  // The default comes from the constructor, so the result for a file without this key depends on
  // the caller.
  g->gpuAcceleration1 = ReadInt(s, L"gpu1", m_accelerationDefault);
  g->isGuidanceMode = ReadInt(s, L"guidancemode", 0);
  // This mode and displayMode default to 1, so a missing key does not mean off for them.
  g->isCameraMove = ReadInt(s, L"cameramovemode", 1);
  g->displayMode = ReadInt(s, L"displaymode", 1);
  g->namaVersion = ReadInt(s, L"namaversion", 6);
}

void CLegacyIniImport::ImportFlip(FlipSettings* f) const {
  f->horizontalFlip = ReadInt(L"flip", L"horizontalflip", 0);
  f->verticallyFlip = ReadInt(L"flip", L"verticallyflip", 0);
  f->doubleMirrorFlip = ReadInt(L"flip", L"doublemirrorflip", 0);
}

// Scenes are stored as numbered keys: scene 0 uses "beautificationscenename0",
// "beautificationscenepath0" and "beautificationscenetext0".
void CLegacyIniImport::ImportBeautificationScene(BeautificationSceneSettings* b) const {
  // Zeroes the slots the loop does not reach, so their texts are empty. This is valid only while
  // the record holds plain data; a member such as std::wstring would be corrupted by it.
  std::memset(static_cast<void*>(b), 0, sizeof(*b));
  const wchar_t* s = L"beautificationscene";
  // Keys are matched by their spelling. Tidying this one would look up a different key and
  // silently give the default.
  b->count = ReadInt(s, L"beautysencecount", 0);
  b->showMaxNum = ReadInt(s, L"showscenemaxnum", 6);
  // The second condition keeps a large count in the file from writing past the array; a count of
  // zero or less reads no scene.
  for (int i = 0; i < b->count && i < BeautificationSceneSettings::kMaxScenes; ++i) {
    SceneInfo& scene = b->sceneInfo[i];
    // The temporary key string lives until the end of the whole call, so its c_str() pointer stays
    // valid while it is used.
    ReadText(s, Indexed(L"beautificationscenename", i).c_str(), L"", scene.sceneName, kSettingsTextChars);
    ReadText(s, Indexed(L"beautificationscenepath", i).c_str(), L"", scene.scenePath, kSettingsTextChars);
    ReadText(s, Indexed(L"beautificationscenetext", i).c_str(), L"", scene.sceneText, kSettingsTextChars);
  }
  // The selection is kept by name and is not checked against the scenes read above.
  ReadText(s, L"selectedbeautificationscenename", L"", b->selectedName, kSettingsTextChars);
}

// Fills one large record from one section, leaving three groups of fields to ImportMakeup,
// ImportWidgets and ImportFaceShaping.
void CLegacyIniImport::ImportBeautification(BeautificationSettings* b) const {
  // Must come before the three helper calls: it would erase what they store, and ImportWidgets
  // leaves some slots untouched and relies on them being zero.
  std::memset(static_cast<void*>(b), 0, sizeof(*b));
  const wchar_t* s = L"beautification";
  // The defaults describe a look that is already switched on: flag 1, colour level 30, blur level
  // 35.
  b->enableWhitenessEffects = ReadInt(s, L"enablewhiltenessffect", 1);
  b->colorLevel = ReadInt(s, L"enablewhiltenessvalue", 30);
  b->blurLevel = ReadInt(s, L"enablerejuvenationvalue", 35);
  b->sharpnessValue = ReadInt(s, L"enableclearfacevalue", 0);

  ImportMakeup(b);

  b->whitenessNum = ReadInt(s, L"selectedwhitenessnum", 0);
  // -1 is the default for the filter and style numbers, which keeps a missing key apart from a
  // stored 0.
  b->filterNum = ReadInt(s, L"selectedfilternum", -1);
  // One key per slot, counted from 0: "selectedfiltervalue0", "selectedfiltervalue1" and so on.
  for (int i = 0; i < BeautificationSettings::kFilterStrengthSlots; ++i)
    b->filterValue[i] = ReadInt(s, Indexed(L"selectedfiltervalue", i).c_str(), 0);
  b->styleNum = ReadInt(s, L"selectedstylenum", -1);
  b->styleValue = ReadInt(s, L"selectedstylevalue", 0);
  ReadText(s, L"selectedscene", L"", b->scene, kSettingsTextChars);
  // The legacy file keeps one value for the filter and the style name.
  ReadText(s, L"selectedfiltername", L"", b->filterName, kSettingsTextChars);
  ReadText(s, L"selectedfiltername", L"", b->styleName, kSettingsTextChars);

  ImportWidgets(b);

  ReadText(s, L"selectedvirtualdress", L"", b->virtualDress, kSettingsTextChars);
  ReadText(s, L"selectedgesture", L"", b->gesture, kSettingsTextChars);
  ReadText(s, L"selectedvirtualdressheadwear", L"", b->virtualDressHeadwear, kSettingsTextChars);
  ReadText(s, L"selectedvirtualdresshead", L"", b->virtualDressHead, kSettingsTextChars);
  ReadText(s, L"selectedvirtualdressface", L"", b->virtualDressFace, kSettingsTextChars);
  ReadText(s, L"selectedvirtualdresseye", L"", b->virtualDressEye, kSettingsTextChars);
  ReadText(s, L"selectedvirtualdressmouth", L"", b->virtualDressMouth, kSettingsTextChars);
  ImportFaceShaping(b);
}

// Builds its key names from a part, a field and a number: part 1 with value 3 is read from
// "makeupblushvalue3", and its index from "makeupblushindex".
void CLegacyIniImport::ImportMakeup(BeautificationSettings* b) const {
  const wchar_t* s = L"beautification";
  // The four makeup parts, in the record's order: lip, blush, eyebrow, eyeshadow.
  const wchar_t* const parts[BeautificationSettings::kMakeupParts] = {L"makeuplip", L"makeupblush", L"makeupeyebrow",
                                                                      L"makeupeyeshadow"};
  // The position in parts is also the slot in makeupInfo, so reordering the names would store one
  // part's values under another.
  for (int p = 0; p < BeautificationSettings::kMakeupParts; ++p) {
    std::wstring part = parts[p];
    // The limit 5 has to match the length of the value array and the numbered keys 0 to 4.
    for (int v = 0; v < 5; ++v)
      b->makeupInfo[p].value[v] = ReadInt(s, (part + L"value" + std::to_wstring(v)).c_str(), 0);
    // A missing index gives -1, while missing values give 0.
    b->makeupInfo[p].index = ReadInt(s, (part + L"index").c_str(), -1);
  }
}

// Positions can come from two sets of keys. The fixed first, second and three pairs are read for
// every slot, then the numbered keys replace them for each named widget below the count.
void CLegacyIniImport::ImportWidgets(BeautificationSettings* b) const {
  const wchar_t* s = L"beautification";
  b->widgetCount = ReadInt(s, L"selectedwidgetcount", 0);
  // A count of 5 becomes 3, the number of pairs listed below, so the second loop stays inside
  // widgetInfo. A negative count is kept, and that loop then does not run.
  if (b->widgetCount > BeautificationSettings::kMaxWidgets) b->widgetCount = BeautificationSettings::kMaxWidgets;
  const std::pair<const wchar_t*, const wchar_t*> pairs[BeautificationSettings::kMaxWidgets] = {
      {L"selectedwidgetfirstx", L"selectedwidgetfirsty"},
      {L"selectedwidgetsecondx", L"selectedwidgetsecondy"},
      {L"selectedwidgetthreex", L"selectedwidgetthreey"},
  };
  for (int i = 0; i < BeautificationSettings::kMaxWidgets; ++i) {
    // -1 marks a missing coordinate here, because 0 is a valid position.
    int x = ReadInt(s, pairs[i].first, -1);
    int y = ReadInt(s, pairs[i].second, -1);
    // A pair counts only when both halves are present: x 40 without a y leaves the slot at 0, 0
    // from the earlier clearing.
    if (x >= 0 && y >= 0) {
      b->widgetInfo[i].x = x;
      b->widgetInfo[i].y = y;
    }
  }
  // Runs after the pairs so that the numbered positions win for named widgets.
  for (int i = 0; i < b->widgetCount; ++i) {
    WidgetInfo& widget = b->widgetInfo[i];
    ReadText(s, Indexed(L"selectedwidgetname", i).c_str(), L"", widget.widgetName, kSettingsTextChars);
    // Without a name, the slot keeps the position from its pair. With one, both coordinates are
    // replaced, and a missing numbered key then gives 0, not the pair's value.
    if (widget.widgetName[0] != L'\0') {
      widget.x = ReadInt(s, Indexed(L"selectedwidgetpositionx", i).c_str(), 0);
      widget.y = ReadInt(s, Indexed(L"selectedwidgetpositiony", i).c_str(), 0);
    }
  }
}

// The face-shaping values and the colour adjustments.
void CLegacyIniImport::ImportFaceShaping(BeautificationSettings* b) const {
  // The colour keys further down have no "selected" prefix but belong to this same section.
  const wchar_t* s = L"beautification";
  b->enableNamaBeautyEffects = ReadInt(s, L"enablenamaeffect", 0);
  // Defaults differ from field to field, for example 3 here, 25 for cheekThinning and 50 for
  // forehead, so clearing the record is no substitute for these reads.
  b->faceShape = ReadInt(s, L"selectedfaceshape", 3);
  b->cheekThinning = ReadInt(s, L"selectedcheekthinning", 25);
  b->cheekV = ReadInt(s, L"selectedcheekthinningv", 0);
  b->cheekNarrow = ReadInt(s, L"selectedcheekthinningnarrow", 0);
  b->cheekSmall = ReadInt(s, L"selectedcheekthinningsmall", 0);
  b->cheekOval = ReadInt(s, L"selectedcheekthinningoval", 0);
  b->eyeEnlarging = ReadInt(s, L"selectedeyeenlarging", 20);
  b->redLevel = ReadInt(s, L"selectedredlevel", 15);
  b->heavyBlurNum = ReadInt(s, L"selectedheavyblur", 0);
  b->forehead = ReadInt(s, L"selectedforehead", 50);
  b->nose = ReadInt(s, L"selectednose", 0);
  b->chin = ReadInt(s, L"selectedchin", 50);
  b->mouth = ReadInt(s, L"selectedmouth", 50);
  b->eyeBright = ReadInt(s, L"selectedeyebright", 0);
  b->toothWhiten = ReadInt(s, L"selectedtoothwhiten", 0);
  b->facewarpVersion = ReadInt(s, L"selectedfacewarpversion", 1);
  b->slimValue = ReadInt(s, L"selectedslimvalue", 30);
  // Values are stored without a range check: a brightness of 500 in the file arrives as 500.
  b->redColorValue = ReadInt(s, L"redcolor", 5);
  b->greenColorValue = ReadInt(s, L"greencolor", 0);
  b->blueColorValue = ReadInt(s, L"bluecolor", 0);
  b->redToBlue = ReadInt(s, L"redtoblue", 0);
  b->brightnessValue = ReadInt(s, L"brightness", 13);
  b->saturationValue = ReadInt(s, L"saturation", 11);
  b->hueValue = ReadInt(s, L"hue", 0);
  b->contrastValue = ReadInt(s, L"contrastvalue", 15);
  b->gammaValue = ReadInt(s, L"gamma", 30);
  b->temperatureValue = ReadInt(s, L"temperature", 8);
}

// Fills one record from two sections, "subtitle" for the single form and "multiplesubtitle" for
// the multiple one. The record is not cleared first.
void CLegacyIniImport::ImportSubtitle(SubtitleSettings* t) const {
  const wchar_t* s = L"subtitle";
  t->enableFontBold = ReadFlag(s, L"fontbold", 0);
  t->enableFontLine = ReadFlag(s, L"fontline", 0);
  t->enableFontTilt = ReadFlag(s, L"fonttilt", 0);
  t->enableOpenSubtitle = ReadFlag(s, L"opensubtitle", 0);
  // Read as a plain number, not through ReadColor: a stored 0 stays 0 here, while the font colour
  // below turns 0 into opaque black.
  t->fontbackgroundcolor = static_cast<uint32_t>(ReadInt(s, L"fontbackgroundcolor", 0xFFFFFE));
  t->fontColor = ReadColor(s, L"fontcolor");
  t->rollDirection = ReadInt(s, L"rolldirection", 0);
  t->subtitleFontFormat = ReadInt(s, L"fontformat", 0);
  t->subtitleFontSize = ReadInt(s, L"fontsize", 14);
  t->subtitleRollSpeed = ReadInt(s, L"rollspeed", 0);
  t->subtitleTextHeight = ReadInt(s, L"textheight", 12);
  // The size is taken from the member itself, so it follows a change of the array's length. The
  // member must remain an array; std::size does not accept a pointer.
  ReadText(s, L"edittext", L"", t->edittext, std::size(t->edittext));
  t->enableCommonType = ReadFlag(s, L"opensubtitlecommon", 0);
  t->enablePkType = ReadFlag(s, L"opensubtitlepk", 0);
  t->singleStartPosX = ReadInt(s, L"singlestartposx", 120);
  t->singleStartPosY = ReadInt(s, L"singlestartposy", 360);
  t->basePointX = ReadInt(s, L"subtitlebasepointx", 0);
  t->basePointY = ReadInt(s, L"subtitlebasepointy", 0);
  t->singleFontType = ReadInt(s, L"singlefonttype", -1);
  t->singleFontBkType = ReadInt(s, L"singlefontbktype", -1);
  ReadText(s, L"subtitletemplate", L"", t->selectedTemplate, std::size(t->selectedTemplate));
  // Read as a number, not a flag, so a stored 2 stays 2; a missing key gives 1.
  t->isRolling = ReadInt(s, L"subtitlerolling", 1);

  // From here on the keys belong to the second section, so the same key name under "subtitle" has
  // no effect on these fields.
  const wchar_t* m = L"multiplesubtitle";
  t->isMultipleSubtitle = ReadInt(m, L"subtitlemultiple", 0);
  t->fontbackgroundcolorMultiple = static_cast<uint32_t>(ReadInt(m, L"multiplefontbackgroundcolor", 0xFFFFFE));
  t->fontColorMultiple = ReadColor(m, L"multiplefontcolor");
  t->subtitleMultipleFontFormat = ReadInt(m, L"multiplefontformat", 0);
  t->subtitleMultipleFontSize = ReadInt(m, L"multiplefontsize", 14);
  ReadText(m, L"multipleedittext", L"", t->edittextMultiple, std::size(t->edittextMultiple));
  t->multipleBasePointX = ReadInt(m, L"multiplebaseposx", 0);
  t->multipleBasePointY = ReadInt(m, L"multiplebaseposy", 0);
  t->multipleFontType = ReadInt(m, L"multiplefonttype", -1);
  // The default is 0 here but -1 for singleFontBkType, so the two forms differ when their keys are
  // missing.
  t->multipleFontBkType = ReadInt(m, L"multiplefontbktype", 0);
}

// With no keys in the file, both volumes are 60 and both are enabled.
void CLegacyIniImport::ImportMediaVolumes(MediaVolumeSettings* v) const {
  const wchar_t* s = L"mediaVolumes";
  v->mediaVolume = ReadInt(s, L"mediaVolume", 60);
  v->isEnalbeMediaVolume = ReadFlag(s, L"isEnalbeMediaVolume", 1);
  v->liveEffectVolume = ReadInt(s, L"liveEffectVolume", 60);
  v->isEnableLiveEffectVolume = ReadFlag(s, L"isEnableLiveeffectVolume", 1);
}

// Both texts are cut to kSettingsTextChars, terminator included, so the two members must be at
// least that long.
void CLegacyIniImport::ImportBrameGame(BrameGameSettings* g) const {
  const wchar_t* s = L"bramegame";
  // A missing key gives this visible text, not an empty one, unlike the picture key at the end.
  ReadText(s, L"bramegamesubtitle", L"想说点什么~", g->brameGameSubtitle, kSettingsTextChars);
  g->hasAudio = ReadInt(s, L"bramegamehasaudio", 1);
  g->hasDelay = ReadInt(s, L"bramegamehasdelay", 0);
  g->brameGameSelectedBkPic = ReadInt(s, L"bramegameselectedbkpic", 0);
  g->brameGameLayoutMode = ReadInt(s, L"bramegamelayoutmode", 1);
  ReadText(s, L"bramegameselectedbkpickey", L"", g->brameGameSelectedBkPicKey, kSettingsTextChars);
}
