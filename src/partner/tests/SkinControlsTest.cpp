// Every skin under Skin/ builds, and every control a window class looks up in its skin is there with
// the kind the class uses it as. One table; each window class that lands adds its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "duilib/CControlUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "win32/base.h"

namespace {

// Checks the skin files against a hand-kept table, without opening a window. SkinTable holds one
// SkinRow for each skin, with the controls to look up and the element names a window makes itself.
// The test lists the skin folder, checks that each row's file is there, then builds each file with
// CustomElements answering for the window's own elements. A row's controls are then looked up in
// the built tree and asked for their interface. The table is shared and constant; the manager,
// builder and callback are made anew for each skin.
struct Control {
  // Handed to FindControl as it stands, so it must be spelled as in the skin, odd spellings such
  // as "greenSilder" included. Both members are wide strings, so a row with name and kind swapped
  // still compiles and shows up only when the test runs.
  const wchar_t* name;
  const wchar_t* kind;  // the interface the class asks the control for
};

// One skin file and what is expected of it. The rows fill it by position, and the first two
// members have the same type, so their order in a row matters: the compiler does not notice a
// swap. Either list may be empty; a row with both empty, such as that of "BeautyMakeupTab.xml",
// still requires the file to exist.
struct SkinRow {
  // File name with its extension, relative to the skin folder. It is compared exactly, case
  // included, so "trayMenu.xml" keeps its small first letter. It is also the key by which the test
  // finds the row.
  const char* skin;
  // Used in the failure message only, to tell which class to look at. It need not be unique:
  // "CSystemWnd" stands on the row of its own skin and on those of its five pages, since the class
  // looks controls up in all of them.
  const char* windowClass;
  // Checked in this order. The first name that is not found ends the test, so names after it go
  // unreported until it is there.
  std::vector<Control> controls;
  std::vector<const wchar_t*> customElements;  // element classes the window's builder callback makes
};

const std::vector<SkinRow>& SkinTable() {
  // Static for two reasons. The test calls SkinTable again for every skin, and the table is then
  // built just once. The test also keeps a pointer to a row after its search loop has ended, which
  // holds good only because the rows live until the program ends and are never changed.
  static const std::vector<SkinRow> table = {
      {"MasterWnd.xml",
       "CMasterWnd",
       {{L"btnClose", L"Button"}, {L"btnMin", L"Button"}, {L"btnSet", L"Button"}, {L"hideBtn", L"Button"},
        {L"showBtn", L"Button"}, {L"openCamBtn", L"Button"}, {L"takePhotoBtn", L"Button"},
        {L"screenCaptureBtn", L"Option"}, {L"specialEffBtn", L"Button"}, {L"frameManagerBtn", L"Button"},
        {L"GameOpt", L"Option"}, {L"qrcodeBtn", L"Button"}, {L"hideGameBtn", L"Button"}, {L"showGameBtn", L"Button"},
        {L"systemLabel", L"Label"}, {L"kinmateLabel", L"Label"}, {L"zhushouLabel", L"Label"},
        {L"resolutionLabel", L"Label"}, {L"leftFuncUIVerticalLayout", L"Container"},
        {L"leftFuncUITitle0VerticalLayout", L"Container"}, {L"leftFuncUIBtnAreaHorizontalLayout", L"Container"},
        {L"leftFuncUIVideoHorizontalLayout", L"Container"}, {L"leftFuncUIVideoBtnAreaHorizontalLayout", L"Container"},
        {L"optDevMgr", L"Option"}, {L"optBeautify", L"Option"}, {L"optFile", L"Option"},
        {L"optSubtitleType", L"Option"}, {L"optSpecialEffects", L"Option"}, {L"camMgrTab", L"TabLayout"},
        {L"camMgrTabSlider", L"Slider"}},
       {L"tabDevMgr", L"tabBeautify", L"tabSpecialEffects", L"tabSubtitle"}},
      {"MatserVideoWnd.xml", "CMasterVideoWnd", {{L"SelBox", L"Control"}, {L"SelectedBox", L"Control"}},
       {L"SelBox", L"SelectedBox"}},
      {"SystemWnd.xml",
       "CSystemWnd",
       {{L"systemMgrTab", L"TabLayout"}, {L"closeBtn", L"Button"}, {L"optRunningSetting", L"Option"},
        {L"optLivingInfoSetting", L"Option"}, {L"optFilesPath", L"Option"}, {L"optSetFont", L"Option"},
        {L"optVersionInfos", L"Option"}},
       {L"tabRunningSetting", L"tabLivingSettings", L"tabFilesPath", L"tabSetFont", L"tabVersionInfos"}},
      // The settings window's pages, which its builder callback makes from their own skins.
      {"RunningSettingWnd.xml",
       "CSystemWnd",
       {{L"optHideExe", L"Option"}, {L"optExitExe", L"Option"}, {L"optAutoStart", L"Option"},
        {L"optAceleratorSet", L"Option"}, {L"optNamaVersion", L"Option"}},
       {}},
      {"LivingSettingWnd.xml",
       "CSystemWnd",
       {{L"optFPS15", L"Option"}, {L"optFPS30", L"Option"}, {L"optGuidanceSet", L"Option"},
        {L"optCameraMove", L"Option"}, {L"cmboResolution", L"Combo"}, {L"virtualSceneModeBtn", L"Button"}},
       {}},
      {"FilesPathWnd.xml",
       "CSystemWnd",
       {{L"myVideoSavePathLabe", L"Label"}, {L"myPhotoSavePathLabe", L"Label"}, {L"openSaveVideoPathBtn", L"Button"},
        {L"openSavePhotoPathBtn", L"Button"}},
       {}},
      {"FontSettingWnd.xml", "CSystemWnd", {{L"cmboFonts", L"Combo"}}, {}},
      {"VersionInfoWnd.xml", "CSystemWnd", {{L"labelData", L"Label"}, {L"labelVersion", L"Label"}}, {}},
      // The device tab and its three pages, which its builder callback makes from their own skins.
      {"DevManager.xml",
       "CDevManagerTab",
       {{L"optDevSet", L"Option"}, {L"optDevVideo", L"Option"}, {L"optDevPic", L"Option"}, {L"devMgrTab", L"TabLayout"}},
       {L"tabDevSet", L"tabDevVideo", L"tabDevPic"}},
      {"DevSet.xml",
       "CDevManagerTab",
       {{L"selCamComb", L"Combo"}, {L"outputSizeComb", L"Combo"}, {L"titleLayoutGuidance", L"Container"},
        {L"titleLayoutGuidancePK", L"Container"}, {L"devVerLayout", L"Container"}, {L"PartnerTab", L"Container"},
        {L"GuidanceTab", L"Container"}, {L"GuidancePKTab", L"Container"}, {L"adjustBtn", L"Button"},
        {L"ratationOpt", L"Option"}, {L"mirrorFlipBtn", L"Option"}, {L"verticalFlipBtn", L"Option"},
        {L"optDoubleMirror", L"Option"}, {L"optFlip90Degrees", L"Option"}, {L"startObsBtn", L"Button"},
        {L"stopObsBtn", L"Button"}, {L"beautifyTwoBtn", L"Button"}, {L"recorderVideoBtn", L"Button"},
        {L"StopRecVideoBtn", L"Button"}},
       {}},
      {"PlayVideoMgr.xml", "CDevManagerTab", {{L"TileLayoutVideo", L"TileLayout"}}, {}},
      {"PlayPicMgr.xml", "CDevManagerTab", {{L"TileLayoutPicture", L"TileLayout"}}, {}},
      {"trayMenu.xml", "CTrayMenu", {{L"butOpenWnd", L"Button"}, {L"btnExitWnd", L"Button"}}, {}},
      {"Capture.xml", "CCaptureTip", {{L"captureTipText", L"Label"}}, {}},
      {"FullScreenCaptureWnd.xml",
       "CFullScreenCaptureWnd",
       {{L"btnClose", L"Button"}, {L"btnOK", L"Button"}, {L"btnCancel", L"Button"}, {L"selScreenComb", L"Combo"}},
       {}},
      {"SpecificGameScreenCaptureWnd.xml",
       "CSpecificGameScreenCaptureWnd",
       {{L"btnClose", L"Button"}, {L"btnOK", L"Button"}, {L"btnCancel", L"Button"}, {L"selScreenComb", L"Combo"}},
       {}},
      {"SpecificWndScreenCaptureWnd.xml",
       "CSpecificWndScreenCaptureWnd",
       {{L"btnClose", L"Button"}, {L"btnOK", L"Button"}, {L"btnCancel", L"Button"}, {L"btnRefresh", L"Button"},
        {L"selWndList", L"List"}},
       {}},
      {"BrameGameWnd.xml",
       "CBrameGameWnd",
       {{L"editBrameGameSubtitle", L"Edit"}, {L"lableBrameGameQrCode", L"Label"}, {L"lableBrameGameConnected", L"Label"},
        {L"optScreenMode1", L"Option"}, {L"optScreenMode2", L"Option"}, {L"optScreenMode3", L"Option"},
        {L"btnOpenBrameGameAudio", L"Button"}, {L"btnCloseBrameGameAudio", L"Button"},
        {L"btnOpenBrameGameDelay", L"Button"}, {L"btnCloseBrameGameDelay", L"Button"},
        {L"titleLayoutGame", L"Container"}, {L"wifiQrcodeOpt", L"Option"}, {L"usbQrcodeOpt", L"Option"},
        {L"usbConnectedLabel", L"Label"}, {L"btnFullScreenCapture", L"Button"},
        {L"btnSpecificWndScreenCapture", L"Button"}, {L"btnSpecificGameScreenCapture", L"Button"},
        {L"btnCloseFullScreenCapture", L"Button"}, {L"btnCloseSpecificWndScreenCapture", L"Button"},
        {L"btnCloseSpecificGameScreenCapture", L"Button"}, {L"btnGameBKImageStore", L"Button"}},
       {}},
      {"QRCodeWnd.xml",
       "CQRCodeWnd",
       {{L"closeQRCodeBtn", L"Button"}, {L"connectShowBtn", L"Button"}, {L"notConnectBtn", L"Button"},
        {L"mobileQrcodeLabe", L"Label"}, {L"connectMobileLabel", L"Label"}, {L"QRCodeLabel", L"Label"},
        {L"showPhoeLabel", L"Label"}, {L"usbConnectedLabel", L"Label"}, {L"QRCodeVerVert", L"Container"},
        {L"connectQrcodeVert", L"Container"}, {L"wifiQrcodeOpt", L"Option"}, {L"usbQrcodeOpt", L"Option"}},
       {}},
      {"CancelGameWnd.xml",
       "CCancelGameWnd",
       {{L"closeGameBtnCue", L"Button"}, {L"noCloseGameBtn", L"Button"}, {L"CloseGameLabel", L"Label"}},
       {}},
      {"GuidanceEditInfoWnd.xml",
       "CGuidanceEditInfoWnd",
       {{L"okBtn", L"Button"}, {L"cancleBtn", L"Button"}, {L"XTextEdit", L"Edit"}, {L"YTextEdit", L"Edit"},
        {L"WTextEdit", L"Edit"}, {L"HTextEdit", L"Edit"}},
       {}},
      {"CamOpenCue.xml", "CamTakePhotoWnd", {{L"cueOpenCam", L"Button"}, {L"camOpenCueLabel", L"Label"}}, {}},
      {"FileExitCue.xml", "FileExitCueWnd", {{L"fileExitCueBtn", L"Button"}, {L"fileEisxtLabelUI", L"Label"}}, {}},
      {"FileInformationWnd.xml",
       "CFileInformationWnd",
       {{L"fileDateLabel", L"Label"}, {L"fileTimeLabel", L"Label"}, {L"timeLabel", L"Label"}},
       {}},
      {"MessageBoxWnd.xml",
       "CMessageBoxWnd",
       {{L"closeLianmaiBtnCue", L"Button"}, {L"noCloseLianmaiBtn", L"Button"}, {L"lianmaiLabel", L"Label"}},
       {}},
      {"LiveAbnormalTipsWnd.xml",
       "CLiveEffectErrorWnd",
       {{L"liveEffectErrorBtn", L"Button"}, {L"liveEffectErrorLabel", L"Label"}, {L"liveEffectErrorCodeLabel", L"Label"}},
       {}},
      {"RecTimerShow.xml", "CShowRecordTimer", {{L"labelTimerShow", L"Label"}}, {}},
      {"VolumeSliderWnd.xml", "CVolumeSliderWnd", {{L"Volume_Slider", L"Slider"}}, {}},
      {"CamSubtitle.xml",
       "CSubtitleTab",
       {{L"optSingleSubtitle", L"Option"}, {L"subtitleTextEdit", L"Edit"}, {L"fontTypeComb", L"Combo"},
        {L"fontSizeComb", L"Combo"}, {L"fontColorBtn", L"Button"}, {L"fontBkColorBtn", L"Button"},
        {L"fontShowLabelUI", L"Label"}, {L"fontBkShowLabelUI", L"Label"}, {L"selectTemplateBtn", L"Button"},
        {L"subtitleTemplateLabel", L"Label"}, {L"subtitleRollOpt", L"Option"}, {L"subtitleStandstillOpt", L"Option"},
        {L"storeEffectBtn", L"Button"}, {L"optMultipleSubtitle", L"Option"}, {L"MultipleSubtitleTextEdit", L"RichEdit"},
        {L"MultipleFontTypeComb", L"Combo"}, {L"MultipleFontSizeComb", L"Combo"}, {L"MultipleFontColorBtn", L"Button"},
        {L"MultipleFontBkColorBtn", L"Button"}, {L"MultipleFontShowLabelUI", L"Label"},
        {L"MultipleFontBkShowLabelUI", L"Label"}},
       {}},
      // The virtual dress page and its six part pages, which its builder callback makes from their skins.
      {"VirtualDress.xml",
       "CVirtualDressTab",
       {{L"myVirtualDressTab", L"Container"}, {L"virtualDressTab", L"TabLayout"},
        {L"optVirtualDressSuite", L"Option"}, {L"optVirtualDressHeadwear", L"Option"},
        {L"optVirtualDressHead", L"Option"}, {L"optVirtualDressFace", L"Option"}, {L"optVirtualDressEye", L"Option"},
        {L"optVirtualDressMouth", L"Option"}},
       {L"tabVirtualDressSuite", L"tabVirtualDressHead", L"tabVirtualDressHeadwear", L"tabVirtualDressFace",
        L"tabVirtualDressEye", L"tabVirtualDressMouth"}},
      {"VirtualDressSuite.xml", "CVirtualDressTab", {{L"virtualDressSuite", L"Container"}}, {}},
      {"VirtualDressHeadwear.xml", "CVirtualDressTab", {{L"virtualDressHeadwear", L"Container"}}, {}},
      {"VirtualDressHead.xml", "CVirtualDressTab", {{L"virtualDressHead", L"Container"}}, {}},
      {"VirtualDressFace.xml", "CVirtualDressTab", {{L"virtualDressFace", L"Container"}}, {}},
      {"VirtualDressEye.xml", "CVirtualDressTab", {{L"virtualDressEye", L"Container"}}, {}},
      {"VirtualDressMouth.xml", "CVirtualDressTab", {{L"virtualDressMouth", L"Container"}}, {}},
      {"VirtualSceneWnd.xml",
       "CVirtualSceneWnd",
       {{L"closeBtn", L"Button"}, {L"startBtn", L"Button"}, {L"stopBtn", L"Button"}, {L"bigGreenBtn", L"Button"},
        {L"openVirtualScenePathBtn", L"Button"}, {L"showVirtualSceneLabe", L"Label"}, {L"redValueLabel", L"Label"},
        {L"greenValueLabel", L"Label"}, {L"blueValueLabel", L"Label"}, {L"thresholdValueLabel", L"Label"},
        {L"smoothingValueLabel", L"Label"}, {L"redSlider", L"Slider"}, {L"greenSilder", L"Slider"},
        {L"blueSilder", L"Slider"}, {L"thresholdSilder", L"Slider"}, {L"smoothingSilder", L"Slider"}},
       {}},
      {"SubtitleTemplateWnd.xml",
       "CSubtitleTemplateWnd",
       {{L"titleLayoutSubtitleTemplate", L"Container"}, {L"closeBtn", L"Button"}, {L"btnSetConfirm", L"Button"}},
       {}},
      {"DrawingBoardWnd.xml",
       "CDrawingBoardWnd",
       {{L"drawingBoardLabel", L"Label"}, {L"moreColorsBtn", L"Button"}, {L"titleLayoutDrawingBoard", L"Container"}},
       {}},
      {"LiveEffectHotKeyWnd.xml",
       "CLiveEffectHotKeyWnd",
       {{L"btn_selection_open", L"Button"}, {L"btn_selection_close", L"Button"},
        {L"titleLayoutCommonAudioLiveEffect", L"TileLayout"}, {L"audioCommonEffectCover", L"Control"},
        {L"btnLiveAudioClose", L"Button"}, {L"btnLiveAudioOpen", L"Button"}, {L"closebtn", L"Button"}},
       {}},
      {"LiveEffectWnd.xml",
       "CLiveEffectWnd",
       {{L"liveEffectTab", L"TabLayout"}, {L"liveEffectAudioTab", L"TabLayout"}, {L"liveEffectSlider", L"Slider"},
        {L"btn_open_store", L"Button"}, {L"lievEffectAnimotionTile", L"TileLayout"},
        {L"titleLayoutAmbienceAudioLiveEffect", L"TileLayout"}, {L"titleLayoutFunnyAudioLiveEffect", L"TileLayout"},
        {L"titleLayoutMcAudioLiveEffect", L"TileLayout"}, {L"titleLayoutMusicAudioLiveEffect", L"TileLayout"},
        {L"audioAnimotionEffectCover", L"Control"}, {L"audioAmbienceEffectCover", L"Control"},
        {L"audioFunnyEffectCover", L"Control"}, {L"audioMcEffectCover", L"Control"},
        {L"audioMusicEffectCover", L"Control"}, {L"opt_audio_effect", L"Option"}, {L"opt_flash_effect", L"Option"},
        {L"optAmbience", L"Option"}, {L"optFunny", L"Option"}, {L"optMc", L"Option"}, {L"optMusic", L"Option"}},
       {}},
      {"DragButtonAudioEffect.xml",
       "CDragAudioEffectFloatWnd",
       {{L"btnDragTempAudioEffect", L"Button"}, {L"audioDragTempEffectCover", L"Control"}},
       {}},
      {"CaptionStyle.xml",
       "CRecordMenuWnd",
       {{L"menu_Open", L"MenuElement"}, {L"menu_Delete", L"MenuElement"}, {L"menu_Mark", L"MenuElement"}},
       {}},
      {"WhiteSlim.xml",
       "CWhiteSlimTab",
       {{L"optUseWhitening", L"Option"}, {L"optFace0", L"Option"}, {L"optFace1", L"Option"},
        {L"optFace2", L"Option"}, {L"optFace3", L"Option"}, {L"optFace4", L"Option"}, {L"optUseNama", L"Option"},
        {L"optEditBeautify", L"Option"}, {L"faceLayout", L"Control"}, {L"whiteningSlider", L"Slider"},
        {L"whiteningLabel", L"Label"}, {L"minuswhiteningBtn", L"Button"}, {L"addwhiteningBtn", L"Button"},
        {L"blurSlider", L"Slider"}, {L"blurLabel", L"Label"}, {L"minusBlurBtn", L"Button"},
        {L"addBlurBtn", L"Button"}, {L"redLevelSlider", L"Slider"}, {L"redLevelLabel", L"Label"},
        {L"minusredLevelBtn", L"Button"}, {L"addredLevelBtn", L"Button"}, {L"slimingSlider", L"Slider"},
        {L"slimingLabel", L"Label"}, {L"minusslimingBtn", L"Button"}, {L"addslimingBtn", L"Button"},
        {L"cheekThinningSlider", L"Slider"}, {L"cheekThinningLabel", L"Label"},
        {L"minuscheekThinningBtn", L"Button"}, {L"addcheekThinningBtn", L"Button"},
        {L"cheekThinningVSlider", L"Slider"}, {L"cheekThinningVLabel", L"Label"},
        {L"minuscheekThinningVBtn", L"Button"}, {L"addcheekThinningVBtn", L"Button"},
        {L"cheekThinningNarrowSlider", L"Slider"}, {L"cheekThinningNarrowLabel", L"Label"},
        {L"minuscheekThinningNarrowBtn", L"Button"}, {L"addcheekThinningNarrowBtn", L"Button"},
        {L"cheekThinningSmallSlider", L"Slider"}, {L"cheekThinningSmallLabel", L"Label"},
        {L"minuscheekThinningSmallBtn", L"Button"}, {L"addcheekThinningSmallBtn", L"Button"},
        {L"cheekThinningOvalSlider", L"Slider"}, {L"cheekThinningOvalLabel", L"Label"},
        {L"minuscheekThinningOvalBtn", L"Button"}, {L"addcheekThinningOvalBtn", L"Button"},
        {L"eyeEnlargingSlider", L"Slider"}, {L"eyeEnlargingLabel", L"Label"}, {L"minuseyeEnlargingBtn", L"Button"},
        {L"addeyeEnlargingBtn", L"Button"}, {L"foreheadSlider", L"Slider"}, {L"foreheadLabel", L"Label"},
        {L"minusforeheadBtn", L"Button"}, {L"addforeheadBtn", L"Button"}, {L"noseSlider", L"Slider"},
        {L"noseLabel", L"Label"}, {L"minusnoseBtn", L"Button"}, {L"addnoseBtn", L"Button"},
        {L"mouthSlider", L"Slider"}, {L"mouthLabel", L"Label"}, {L"minusmouthBtn", L"Button"},
        {L"addmouthBtn", L"Button"}, {L"chinSlider", L"Slider"}, {L"chinLabel", L"Label"},
        {L"minuschinBtn", L"Button"}, {L"addchinBtn", L"Button"}, {L"eyeBrightSlider", L"Slider"},
        {L"eyeBrightLabel", L"Label"}, {L"minuseyeBrightBtn", L"Button"}, {L"addeyeBrightBtn", L"Button"},
        {L"toothWhitenSlider", L"Slider"}, {L"toothWhitenLabel", L"Label"}, {L"minustoothWhitenBtn", L"Button"},
        {L"addtoothWhitenBtn", L"Button"}, {L"cheekThinningVVerticalLayout", L"Control"},
        {L"cheekThinningNarrowVerticalLayout", L"Control"}, {L"cheekThinningSmallVerticalLayout", L"Control"},
        {L"cheekThinningOvalVerticalLayout", L"Control"}, {L"foreHeadVerticalLayout", L"Control"},
        {L"noseVerticalLayout", L"Control"}, {L"mouthVerticalLayout", L"Control"},
        {L"chinVerticalLayout", L"Control"}, {L"eyeBrightVerticalLayout", L"Control"},
        {L"toothWhitenVerticalLayout", L"Control"}, {L"reductionwhitenBtn", L"Button"},
        {L"reductionfaceBtn", L"Button"}, {L"severewhitenBtn", L"Button"}, {L"logitechwhitenBtn", L"Button"},
        {L"bdbawhitenBtn", L"Button"}, {L"switchNewBtn", L"Button"}, {L"switchOldBtn", L"Button"},
        {L"saveBeautifyBtn", L"Button"}, {L"saveAnotherBeautifyBtn", L"Button"},
        {L"createNewBeautifyBtn", L"Button"}, {L"importFileBtn", L"Button"},
        {L"titleLayoutBeautifyEffect", L"Container"}},
       {}},
      {"Beautify.xml",
       "CBeautify",
       {{L"clearEffectBtn", L"Button"}, {L"storeEffectBtn", L"Button"}, {L"myBeautifyTab", L"Control"},
        {L"beautifyTab", L"TabLayout"}, {L"compareBtn", L"Button"}, {L"optWhiteSlim", L"Option"},
        {L"optPictureQuality", L"Option"}, {L"optBeautyMakeup", L"Option"}, {L"optMakeup", L"Option"},
        {L"GestureTab", L"Container"}, {L"labelMyEffect", L"Control"}, {L"horiMyEffectDevideLine", L"Control"},
        {L"titleLayoutMyEffect", L"Control"}},
       {L"tabWhiteSlim", L"tabPictureQuality", L"tabBeautyMakeup", L"tabMakeup"}},
      {"BeautyMakeupTab.xml", "CBeautyMakeupTab", {}, {}},
      {"ColorAdjustmentWnd.xml",
       "ColorAdjustmentWnd",
       {{L"minusRedBtn", L"Button"}, {L"addRedBtn", L"Button"}, {L"redSlider", L"Slider"}, {L"redBtn", L"Button"},
        {L"redValueLabel", L"Label"}, {L"minusGreenBtn", L"Button"}, {L"addGreenBtn", L"Button"},
        {L"greenSilder", L"Slider"}, {L"greenBtn", L"Button"}, {L"greenValueLabel", L"Label"},
        {L"minusBlueBtn", L"Button"}, {L"addBlueBtn", L"Button"}, {L"blueSilder", L"Slider"},
        {L"blueBtn", L"Button"}, {L"blueValueLabel", L"Label"}, {L"minusBrightnessBtn", L"Button"},
        {L"addBrightnessBtn", L"Button"}, {L"brightnessSlider", L"Slider"}, {L"brightnessBtn", L"Button"},
        {L"brightnessValueLabel", L"Label"}, {L"minusSaturationBtn", L"Button"}, {L"addSaturationBtn", L"Button"},
        {L"saturationSlider", L"Slider"}, {L"saturationBtn", L"Button"}, {L"saturationValueLabel", L"Label"},
        {L"minusHueBtn", L"Button"}, {L"addHueBtn", L"Button"}, {L"hueSlider", L"Slider"}, {L"hueBtn", L"Button"},
        {L"hueValueLabel", L"Label"}, {L"minusContrastBtn", L"Button"}, {L"addContrastBtn", L"Button"},
        {L"contrastSlider", L"Slider"}, {L"contrastBtn", L"Button"}, {L"contrastValueLabel", L"Label"},
        {L"minusGamaBtn", L"Button"}, {L"addGamaBtn", L"Button"}, {L"gamaSlider", L"Slider"},
        {L"gamaBtn", L"Button"}, {L"gameValueLabel", L"Label"}, {L"minusWhiteBalanceBtn", L"Button"},
        {L"addWhiteBalanceBtn", L"Button"}, {L"whiteBalanceSlider", L"Slider"}, {L"whiteBalanceBtn", L"Button"},
        {L"whiteBalanceValueLabel", L"Label"}, {L"swapColorOpt", L"Option"}, {L"determineColorBtn", L"Button"},
        {L"reductionColorBtn", L"Button"}, {L"recommendedColorBtn", L"Button"}},
       {}},
      {"Makeup.xml",
       "CMakeupTab",
       {{L"unloadMakeupBtn", L"Button"}, {L"mu_lip_17.json", L"Option"}, {L"mu_lip_21.json", L"Option"},
        {L"mu_lip_02.json", L"Option"}, {L"mu_lip_01.json", L"Option"}, {L"mu_lip_10.json", L"Option"},
        {L"minlipBtn", L"Button"}, {L"lipSlider", L"Slider"}, {L"addlipBtn", L"Button"},
        {L"lipvalueLabel", L"Label"}, {L"mu_blush_04.png", L"Option"}, {L"mu_blush_06.png", L"Option"},
        {L"mu_blush_10.png", L"Option"}, {L"mu_blush_11.png", L"Option"}, {L"mu_blush_13.png", L"Option"},
        {L"minblushBtn", L"Button"}, {L"blushSlider", L"Slider"}, {L"addblushBtn", L"Button"},
        {L"blushvalueLabel", L"Label"}, {L"mu_eyebrow_02.png", L"Option"}, {L"mu_eyebrow_04.png", L"Option"},
        {L"mu_eyebrow_05.png", L"Option"}, {L"mu_eyebrow_06.png", L"Option"}, {L"mu_eyebrow_07.png", L"Option"},
        {L"mineyebrowBtn", L"Button"}, {L"eyebrowSlider", L"Slider"}, {L"addeyebrowBtn", L"Button"},
        {L"eyebrowvalueLabel", L"Label"}, {L"mu_eyeshadow_01.png", L"Option"}, {L"mu_eyeshadow_13.png", L"Option"},
        {L"mu_eyeshadow_05.png", L"Option"}, {L"mu_eyeshadow_07.png", L"Option"},
        {L"mu_eyeshadow_08.png", L"Option"}, {L"mineyeshadowBtn", L"Button"}, {L"eyeshadowSlider", L"Slider"},
        {L"addeyeshadowBtn", L"Button"}, {L"eyeshadowvalueLabel", L"Label"}},
       {}},
      {"BeautifyTipWnd.xml",
       "CBeautyTipWnd",
       {{L"closeBtn", L"Button"}, {L"makeSureBtnCue", L"Button"}, {L"concelBtn", L"Button"}, {L"saveBeautifyLabel", L"Label"}},
       {}},
      {"SaveBeautifyTipWnd.xml",
       "CSaveBeautifyTipWnd",
       {{L"closeBtn", L"Button"}, {L"saveBtn", L"Button"}, {L"noSaveBtn", L"Button"}, {L"concelBtn", L"Button"},
        {L"saveBeautify1Label", L"Label"}, {L"saveBeautify2Label", L"Label"}},
       {}},
      {"BeautifyFailedTipWnd.xml", "CBeautifyFailedTipWnd", {{L"failedBeautifyLabel", L"Label"}}, {}},
      {"RightBeautifyMenu.xml",
       "CRightBeautifyMenu",
       {{L"renameBtn", L"Button"}, {L"generateFileBtn", L"Button"}, {L"deleteFileBtn", L"Button"}},
       {}},
      {"RenameWnd.xml",
       "CRenameWnd",
       {{L"btnMakeSure", L"Button"}, {L"btnCancel", L"Button"}, {L"btnClose", L"Button"}, {L"renameEdit", L"Edit"}},
       {}},
      {"RenameTipWnd.xml", "CRenameTipWnd", {{L"btnMakeSure", L"Button"}, {L"renameTipLabel", L"Label"}}, {}},
      {"FileChooserWnd.xml",
       "CFileChooserWnd",
       {{L"folderList", L"Container"}, {L"fileList", L"Container"}, {L"folderLabel", L"Label"},
        {L"titleLabel", L"Label"}, {L"nameLayout", L"Container"}, {L"nameEdit", L"Edit"}, {L"okBtn", L"Button"},
        {L"cancelBtn", L"Button"}, {L"closeBtn", L"Button"}, {L"upBtn", L"Button"}},
       {}},
      {"ColorChooserWnd.xml",
       "CColorChooserWnd",
       {{L"colorGrid", L"Container"}, {L"redEdit", L"Edit"}, {L"greenEdit", L"Edit"}, {L"blueEdit", L"Edit"},
        {L"colorPreview", L"Control"}, {L"okBtn", L"Button"}, {L"cancelBtn", L"Button"}, {L"closeBtn", L"Button"}},
       {}},
      {"SpecialEffectsWnd.xml",
       "CSpecialEffectsWnd",
       {{L"optCamFilter", L"Option"}, {L"optScene", L"Option"}, {L"optWidget", L"Option"},
        {L"optVirtualDress", L"Option"}, {L"optGesture", L"Option"}, {L"optCamStyle", L"Option"},
        {L"clearEffectBtn", L"Button"}, {L"storeEffectBtn", L"Button"}, {L"mySpecialEffectsWndTab", L"Control"},
        {L"SpecialEffectsWndTab", L"TabLayout"}, {L"labelMyEffect", L"Control"},
        {L"horiMyEffectDevideLine", L"Control"}, {L"titleLayoutMyEffect", L"Container"}},
       {L"tabCamFilter", L"tabScene", L"tabWidget", L"tabVirtualDress", L"tabGesture", L"tabCamStyle"}},
      {"Gesture.xml", "CSpecialEffectsWnd", {{L"GestureTab", L"Container"}}, {}},
      {"CamFilter.xml", "CCamFilterTab", {{L"titleLayoutColorFilter", L"Container"}}, {}},
      {"CamStyle.xml", "CCamStyleTab", {{L"titleLayoutColorStyle", L"Container"}}, {}},
      {"CamScene.xml", "CCamSceneTab", {{L"titleLayoutScene", L"Container"}}, {}},
      {"CamWidget.xml", "CCamWidgetTab", {{L"titleLayoutWidget", L"Container"}}, {}},
  };
  // Returned by reference, so callers may keep the address of a row; returning a copy would leave
  // the test's row pointer dangling.
  return table;
}

// Stands in for a window's builder callback: plain controls for the custom elements it makes.
class CustomElements : public DuiLib::IDialogBuilderCallback {
 public:
  // Copies the list of pointers, not the characters. The names in the table are string literals,
  // which last as long as the program, so the copied pointers stay good. An empty list is fine:
  // CreateControl then answers null to every request.
  explicit CustomElements(const std::vector<const wchar_t*>& names) : names_(names) {}
  // DuiLib's builder turns to this callback for an element name it has no class of its own for. A
  // listed name gets a bare control, enough for the rest of the skin to be built around it; what
  // the real element would contain is left out. The new control goes to the caller, and this
  // object keeps no pointer to it.
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override {
    // Compares element names, not the name attribute that FindControl uses. Case does not count
    // here, so "tabdevmgr" would match the row's "tabDevMgr", whereas the file names in the table
    // are compared exactly. Names are tried in row order and the first match answers.
    for (const wchar_t* n : names_)
      if (DuiLib::EqualsNoCase(n, pstrClass)) return new DuiLib::CControlUI;
    // Null says that the window does not make this element either. A misspelt element in a skin,
    // or a custom one not yet listed in its row, ends up here.
    return nullptr;
  }

 private:
  // A copy: the row's list reaches the constructor as a temporary.
  const std::vector<const wchar_t*> names_;
};

// The skins are read from beside the test program, not from the source tree or the current
// directory, so the test can be started from anywhere, but the Skin folder must have been put
// there first.
std::string SkinFolder() { return Win32ExecutableDir() + "/Skin"; }

// Works in two directions. From the table to the folder it finds rows whose file is gone; from the
// folder to the table it builds every skin found, with or without a row. A missing file or a wrong
// kind is recorded and the test goes on, while a skin that does not build or a control that is not
// found ends it at once, because the lines after those would use a null pointer.
TEST(SkinControls, EverySkinBuildsAndHoldsWhatItsWindowLooksUp) {
  // Comes before the first build, since the builder is later given bare file names and needs the
  // folder to find them. The path is set on the class, not on one manager, so it serves the
  // manager of each pass, and the test does not put the former path back.
  DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(SkinFolder()).c_str());
  // A set, because the order in which a directory is listed is not specified. Sorted names give
  // the same order of skins, and so the same first failure, on each run. It also makes the lookup
  // by name below direct.
  std::set<std::string> skins;
  // Takes the top level of the folder only; subfolders are not entered. The extension is compared
  // exactly, so a file ending in ".XML" is not picked up, and a row naming it would be reported as
  // missing. If the folder itself does not exist, the iterator throws and the test fails here.
  for (const auto& entry : std::filesystem::directory_iterator(SkinFolder()))
    if (entry.path().extension() == ".xml") skins.insert(entry.path().filename().string());
  // The count in a set is 0 or 1, and 0 means that the row names a file the folder lacks. This
  // needs its own loop: the one below goes through the files that exist and would pass over such a
  // row in silence. EXPECT lets all missing files be reported in one run.
  for (const SkinRow& row : SkinTable()) EXPECT_EQ(skins.count(row.skin), 1u) << row.skin << " is missing";

  // Goes through the files rather than the rows, so a skin added to the folder is built and
  // checked for warnings even before it gets a row.
  for (const std::string& skin : skins) {
    // Adds the file name to every failure in this pass. The messages from the builder's warnings
    // do not name the skin themselves.
    SCOPED_TRACE(skin);
    // Stays null for a skin without a row; the callback and the control checks below both allow
    // for that.
    const SkinRow* row = nullptr;
    // There is no break, so with two rows for one file only the later one would be checked. Keep a
    // single row per skin and add new controls to it.
    for (const SkinRow& r : SkinTable())
      if (skin == r.skin) row = &r;
    // The empty list for a skin without a row. It has the same const type as the row's list, so
    // the conditional below can choose between the two directly. With it, any element DuiLib does
    // not know is refused.
    const std::vector<const wchar_t*> none;
    // Declared before the manager and the builder. Locals are destroyed in reverse order, so the
    // callback is still there while those two are taken down.
    CustomElements callback(row ? row->customElements : none);
    // A new manager for each skin, so the names of one skin cannot be found while another is
    // checked. Many skins use the same ones: "closeBtn" is in "SystemWnd.xml" as well as in
    // "VirtualSceneWnd.xml". It is given no window handle here; the test works on the tree of
    // controls alone.
    DuiLib::CPaintManagerUI manager;
    DuiLib::CDialogBuilder builder;
    // The second argument is the resource type; null makes the builder read the name as a file
    // under the resource path set above. The result is the root of the tree, or null when the skin
    // cannot be built.
    DuiLib::CControlUI* root = builder.Create(Utf8ToWide(skin).c_str(), nullptr, &callback, &manager);
    // ASSERT leaves the whole test, not just this pass, so skins later in the order are not tried
    // after a failure here. The builder's last error is added because the null itself does not say
    // what went wrong.
    ASSERT_NE(root, nullptr) << builder.GetLastError();
    // Must come before the lookups: FindControl searches the tree attached to the manager. From
    // here on the tree belongs to the manager, which deletes it at the end of the pass, so the
    // test does not delete the root itself.
    manager.AttachDialog(root);
    // Nothing in a skin is silently dropped: every element class is known or made by the window.
    for (const std::string& warning : builder.GetWarnings()) ADD_FAILURE() << warning;
    // Placed after the build and the warnings, so that a skin without a row still goes through
    // both. Moving it up would leave such skins unchecked.
    if (!row) continue;
    // For "VirtualSceneWnd.xml" this goes through 16 names, the same ones
    // CVirtualSceneWnd::InitWindow looks up. That window carries on when a control is missing, for
    // example by counting an absent slider as 0, so a renamed control would be easy to overlook
    // when running the program; here it fails by name.
    for (const Control& c : row->controls) {
      // Finds by the name attribute, whatever the element's class. Custom elements can be looked
      // up too: "SelBox" in "MatserVideoWnd.xml" is made by CustomElements and must also carry
      // that name in the skin.
      DuiLib::CControlUI* control = manager.FindControl(c.name);
      // An ASSERT, because the next check calls through the pointer.
      ASSERT_NE(control, nullptr) << row->windowClass << " looks up " << WideToUtf8(c.name);
      EXPECT_NE(control->GetInterface(c.kind), nullptr)
          << WideToUtf8(c.name) << " is not a " << WideToUtf8(c.kind) << " but a " << WideToUtf8(control->GetClass());
    }
  }
}

}  // namespace
