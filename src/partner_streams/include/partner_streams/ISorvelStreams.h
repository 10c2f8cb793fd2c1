// The engine's interface as the desktop application sees it. The application calls the operations by
// their place in the table, so the order of the declarations below is binding and the virtual
// destructor stays last. Made and released only by CSorvelStreamsFactory.
//
// Threads: every operation is called by the application's threads (the user-interface thread, and
// the main window's worker thread for camera open, close and refresh: OpenCamera, ReleaseStream,
// UpdateCameraStream and IsSourceActive). The user-interface thread is the one that made the engine;
// the builds that check threads abort when another thread calls any other operation. Operations
// never throw and never log bad input: without the sub-object an operation needs, it does nothing
// and returns false, 0, -1 or an empty result. The engine reports back only by posting window messages
// (partner_streams/StreamsMessages.h) to the main window.
//
// Output buffers without a size argument hold kEngineTextCapacity characters (names, titles, paths),
// 256 for layout names, 256 bytes for the RTMP server address; every copy is cut and terminated.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "partner_streams/LayoutItem.h"
#include "win32/base.h"

// Gives the application one abstract table of operations on an engine it never sees as a class.
// Two kinds of number link the calls: element ids name places on a layout page, stream ids name
// the sources shown in them, and GetRectStreamId leads from the first to the second. Sources are
// opened on their own or bound to an element, and the output, recording and preview operations
// work on the result. Subtitles follow a third scheme, with a text key for one subtitle and a
// group name for several. Answers come back through return values and caller-owned buffers, later
// events as window messages.
struct CameraConfigs;  // camera source's configuration record
// The subtitle library's records (flairtext/SubtitleRecords.h, flairtext/IFlairtextManager.h),
// passed through to it as they are.
struct FlashPackageConfig;
struct SubtitleInfo;
struct BackgroundInfo;
struct SubtitleItem;
// Known only by name here, which is enough to write the alias below. Code that reads an entry,
// walks one of the vectors or copies or destroys such a map needs the full definition from
// dshow/strmif.h first.
struct VIDEO_STREAM_CONFIG_CAPS;  // DirectShow format record (dshow/strmif.h)
namespace cap {
// Both records must be declared inside this namespace. At global scope the same names would be
// different types, and the parameters of slots 48 and 49 would no longer match the capture
// library's records.
struct VideoProcAmpPropertyInfo;   // the capture library's picture settings
struct CameraControlPropertyInfo;  // the capture library's camera controls
}  // namespace cap

// Includes the terminating zero, so at most 259 characters of text come back. It counts
// characters, not bytes: a wide title needs wchar_t[260], whose sizeof is larger than this number.
constexpr unsigned kEngineTextCapacity = 260;

// Format name -> the formats of that name (only sizes and frame rates are set).
using CameraFormatMap = std::map<std::wstring, std::vector<VIDEO_STREAM_CONFIG_CAPS>>;

// Keeps the marked class visible outside the shared library even when the library is built with
// hidden visibility by default. CSorvelStreamsFactory.h takes the macro from here, so that header
// must go on including this one.
#define VUDAVID_API __attribute__((visibility("default")))

// The number after each declaration is its zero-based place in the table. A virtual call goes by
// place and not by name, so a changed order gives no link error: with slot 50 removed, a caller
// built earlier that asks for SetMirror at 51 would reach SetColorEffectFlag. Changed parameters
// fail just as silently, so application and engine must be built from the same declarations. The
// destructor can fill more than one table entry with compilers that use the visibility attribute,
// and at the end it shifts none of the numbered places.
class VUDAVID_API ISorvelStreams {
 public:
  // Until an output thread runs, SuspendWorker has nothing to pause and answers 0xFFFFFFFF. The
  // thread is certain to have ended once CSorvelStreamsFactory::Destroy returns.
  virtual void StartOutputThread() = 0;                                                                    // 0
  virtual void CloseAllStreams() = 0;                                                                      // 1
  virtual bool SelectLayoutPage(unsigned page) = 0;                                                        // 2
  virtual bool SetLayoutName(const wchar_t* name) = 0;                                                     // 3
  virtual bool GetLayoutName(wchar_t* out) = 0;                                                            // 4 (256)
  virtual bool SelectRect(unsigned elementId) = 0;                                                         // 5
  // Layout rectangles are in output pixels with right and bottom exclusive: left 0 and right 1280
  // cover columns 0 to 1279, a width of 1280.
  virtual bool SetRect(unsigned elementId, const RECT* rect) = 0;                                          // 6
  // Takes a stream id, although the slots on either side take element ids. Both are plain unsigned
  // numbers, so the compiler accepts one for the other; GetRectStreamId gives the stream id that
  // belongs to an element.
  virtual bool FitCaptureRects(unsigned streamId, int fitMode, int captureWidth, int captureHeight) = 0;   // 7
  virtual bool SetRectFlag(unsigned elementId, bool flag) = 0;                                             // 8
  virtual bool SwapRects(unsigned elementIdA, unsigned elementIdB) = 0;                                    // 9
  virtual bool CloseRectStream(unsigned elementId) = 0;                                                    // 10
  virtual bool RemoveRect(unsigned elementId) = 0;                                                         // 11
  virtual bool ReopenRectStream(unsigned elementId) = 0;                                                   // 12
  // No stored element has the id 0, so a caller can keep 0 for "no element" and must not store an
  // element under it.
  virtual unsigned GenItemID() = 0;                                                                        // 13
  // May run on the main window's worker thread while the user-interface thread is inside another
  // operation, so an implementation must guard whatever the two share. It returns nothing, so a
  // caller cannot read success from the call itself. The camera is opened by the record's name,
  // not by its number.
  virtual void OpenCamera(const CameraConfigs* config) = 0;                                                // 14
  virtual bool BindCameraToRect(unsigned elementId, const RECT* rect, const CameraConfigs* config) = 0;    // 15
  // The game name is narrow text, whereas window titles, camera names and image paths in this
  // interface are wide.
  virtual bool OpenHookgrab(const char* gameName) = 0;                                                     // 16
  virtual bool OpenMonitorCapture(unsigned monitorIndex) = 0;                                              // 17
  virtual bool OpenWindowCapture(HWND window) = 0;                                                         // 18
  virtual bool OpenRegionCapture(const RECT* region) = 0;                                                  // 19
  virtual bool OpenHookgrabStream(unsigned streamId, unsigned reserved, const char* gameName) = 0;         // 20
  // Three unsigned arguments stand in a row, so a swapped stream id and monitor index still
  // compile. The middle one is the reserved place, as in the slot before.
  virtual bool OpenMonitorCaptureStream(unsigned streamId, unsigned reserved, unsigned monitorIndex) = 0;  // 21
  virtual bool BindWindowCaptureToRect(unsigned elementId, const RECT* rect, HWND window,
                                       const wchar_t* title) = 0;                                      // 22
  // Two rectangles of the same type with different meanings: the first is the element's place in
  // the output, the second the area to capture. Swapping them compiles.
  virtual bool BindRegionCaptureToRect(unsigned elementId, const RECT* rect, const RECT* region) = 0;  // 23
  virtual bool BindImageToRect(unsigned elementId, const RECT* rect, const wchar_t* imagePath) = 0;    // 24
  virtual bool SetFillRect(unsigned elementId, const RECT* rect) = 0;                                  // 25
  virtual bool OpenObsInput(unsigned elementId) = 0;                                                   // 26
  virtual bool IsRectStreamActive(unsigned elementId) = 0;                                             // 27
  virtual bool GetRectFlag(unsigned elementId) = 0;                                                    // 28
  // The engine fills a vector the caller owns, so memory may be allocated on one side of the
  // library boundary and freed on the other. Both sides must use compatible builds of the standard
  // library and the same allocator. The same holds for GetAllRects and GetStreamList.
  virtual bool GetSelectedRects(std::vector<LayoutItem>* out) = 0;                                     // 29
  virtual bool GetStreamRect(unsigned elementId, RECT* out) = 0;                                       // 30
  virtual void GetAllRects(std::vector<LayoutItem>* out) = 0;                                          // 31
  // The output comes first and the id second, the reverse of GetStreamRect. There is no bool here
  // to tell an unknown element from a real answer; GetStreamRect has one.
  virtual RECT* GetRect(RECT* out, unsigned elementId) = 0;                                            // 32
  virtual int GetRectType(unsigned elementId) = 0;                                                     // 33
  virtual int GetLayoutPageIndex() = 0;                                                                // 34
  virtual unsigned GetRectStreamId(unsigned elementId) = 0;                                            // 35
  virtual RECT* GetLayoutBounds(RECT* out) = 0;                                                        // 36
  // Wants a stream id, while GetRect with the same argument order wants an element id.
  virtual SIZE* GetStreamSize(SIZE* out, unsigned streamId) = 0;                                       // 37
  virtual RECT* GetMainRect(RECT* out, unsigned reserved) = 0;                                         // 38
  virtual int GetRectCount() = 0;                                                                      // 39
  virtual void GetStreamList(std::vector<std::pair<uint32_t, uint32_t>>* out) = 0;                     // 40
  virtual bool GetCameraStreamInfo(unsigned streamId, CameraConfigs* out) = 0;                         // 41
  // The name, title and path outputs of slots 42, 44 and 46 are buffers of 260 characters: the engine
  // writes at most that many, the terminator included.
  virtual bool GetHookgrabName(unsigned streamId, char* out) = 0;                        // 42
  virtual bool GetMonitorCaptureIndex(unsigned streamId, unsigned* out) = 0;             // 43
  virtual bool GetWindowCaptureInfo(unsigned streamId, HWND* out, wchar_t* title) = 0;   // 44
  virtual bool GetRegionCaptureRect(unsigned streamId, RECT* out) = 0;                   // 45
  virtual bool GetImageStreamPath(unsigned streamId, wchar_t* out) = 0;                  // 46
  // The parent window is an int here, whereas slots 18, 22 and 102 take an HWND, so the caller has
  // to convert the handle itself.
  virtual bool ShowCameraPropertyPage(const wchar_t* cameraName, int parentWindow) = 0;  // 47
  virtual bool GetCameraProperties(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* picture,
                                   cap::CameraControlPropertyInfo* control) = 0;  // 48
  // Takes both records whole and by reference, so neither can be left out. To change one setting,
  // fill both with GetCameraProperties, alter the one field and pass both back; otherwise the
  // other fields carry whatever the caller's records happened to hold.
  virtual bool SetCameraProperties(const wchar_t* cameraName, const cap::VideoProcAmpPropertyInfo& picture,
                                   const cap::CameraControlPropertyInfo& control) = 0;  // 49
  // Holds its place in the table. Deleting it would move each operation from SetMirror on down by
  // one.
  virtual int Reserved50(int a, int b, int c, int d, int e, int f) = 0;                 // 50
  // Sets both directions in one call and has no matching getter. A caller that wants to change one
  // must remember the other and pass it again.
  virtual void SetMirror(bool horizontal, bool vertical) = 0;                           // 51
  virtual void SetColorEffectFlag(bool on) = 0;                                         // 52
  virtual void SetColorStyle(const char* resourcePath, const char* filterName) = 0;     // 53
  virtual void SetSlimLevel(int level) = 0;                                             // 54
  virtual void SetComposeEnabled(bool on) = 0;                                          // 55
  // The key given here is what slots 57 and 62 to 66 use to reach this one subtitle; the group
  // name is what slots 59 to 61 use. objects points to objectCount records in a row, so the caller
  // needs the record's full definition to build the array.
  virtual void StartFlairtext(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                              unsigned objectCount, int x, int y, bool loop, int pauseMs) = 0;  // 56
  virtual void StopFlairtext(const wchar_t* key) = 0;                                           // 57
  virtual void StopAllFlairtexts() = 0;                                                         // 58
  virtual void LimitFlairtexts(const wchar_t* groupName, unsigned maxCount) = 0;                // 59
  // *count holds the capacity of items on entry and the number written on return.
  virtual bool GetFlairtextItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) = 0;         // 60
  // Leads from a point back to a subtitle: the key written to keyOut is the kind slots 57 and 62
  // to 66 take. keyOut has no size argument, so it must hold kEngineTextCapacity wide characters.
  virtual bool HitTestFlairtext(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) = 0;  // 61
  // The rectangle is not const, unlike the one SetRect takes, so a caller should not rely on its
  // values being unchanged after the call.
  virtual bool SetFlairtextOption(const wchar_t* key, RECT* rect) = 0;                                        // 62
  virtual void SetFlairtextBasePt(const wchar_t* key, int x, int y) = 0;                                      // 63
  virtual bool GetFlairtextBasePt(const wchar_t* key, POINT* out) = 0;                                        // 64
  virtual void SetFlairtextText(const wchar_t* key, const SubtitleInfo* text) = 0;                            // 65
  virtual void SetFlairtextTextStyle(const wchar_t* key, const BackgroundInfo* style) = 0;                    // 66
  // Keeps slots 68 and up in place, as Reserved50 does for those after it.
  virtual void Reserved67(unsigned a, unsigned b) = 0;                                                        // 67
  virtual void SetGameSubtitleText(const wchar_t* text) = 0;                                                  // 68
  virtual int GetMusicState() = 0;                                                                            // 69
  virtual void ResumeMusic() = 0;                                                                             // 70
  virtual void PauseMusic() = 0;                                                                              // 71
  // Takes a share of the whole piece, not a time. Duration and position are ints, so divide as
  // double: 45 / 180 is 0 in integers, while 45.0 / 180 is 0.25. GetMusicDuration can answer 0, so
  // test it before dividing.
  virtual bool SeekMusic(double fraction) = 0;                                                                // 72
  virtual int GetMusicDuration() = 0;                                                                         // 73
  virtual int GetMusicPosition() = 0;                                                                         // 74
  // The percentage is unsigned: a slider value of -1 would arrive as 4294967295, so limit it
  // before the call.
  virtual void SetMusicVolume(unsigned percent) = 0;                                                          // 75
  virtual void SetEffectVolume(unsigned percent) = 0;                                                         // 76
  // Many neighbours share a type: the two paths, the two flags and the five ints from value7 to
  // coverHeight. An exchanged pair compiles without a warning, so check a call argument by
  // argument. The numbers in the names are not all positions: value16 is the fourteenth argument.
  virtual bool StartRecording(const wchar_t* text1, const wchar_t* filePath, const wchar_t* coverPath, bool flagA,
                              bool flagB, const wchar_t* text3, int value7, int value8, int value9, int coverWidth,
                              int coverHeight, uint64_t videoBitRate, uint64_t audioBitRate,
                              int value16) = 0;                                                                    // 77
  virtual void StopRecording() = 0;                                                                                // 78
  virtual bool SaveSnapshot(const wchar_t* path, unsigned width, unsigned height) = 0;                             // 79
  virtual void SetSwapRedBlue(bool on) = 0;                                                                        // 80
  virtual bool Is3DOutputActive() = 0;                                                                             // 81
  virtual bool IsAccelerationEnabled() = 0;                                                                        // 82
  // One argument with two meanings. Below 100 it is a source type and names the single engine-wide
  // source of that type, so 14 means the window source; 101 and up are ids from the stream
  // counter, so 103 means one particular stream. The worker thread may call this as well.
  virtual void ReleaseStream(unsigned streamIdOrType) = 0;                                                         // 83
  virtual void UpdateCameraStream(const CameraConfigs* config) = 0;                                                // 84
  // Wide paths do not fit here: music and GetMediaDuration take UTF-8, while PlaySoundEffect,
  // OpenImage and StartRecording take wide text.
  virtual bool PlayMusic(const char* utf8Path) = 0;                                                                // 85
  virtual bool OpenImage(const wchar_t* path) = 0;                                                                 // 86
  virtual bool UseLandscapeDefaultImage() = 0;                                                                     // 87
  virtual void SwitchScreens() = 0;                                                                                // 88
  // Any int compiles, but the values are the layout codes. The portrait game layout is selected
  // only through the engine's interface, not by the application's game windows.
  virtual void SetLayoutMode(int mode) = 0;                                                                        // 89
  // Pass the result to the questions in ELayoutMode.h instead of comparing codes by hand. Several
  // of them test a range, such as LAYOUT_HALF to LAYOUT_HALF80, and so depend on the order of the
  // codes.
  virtual int GetLayoutMode() = 0;                                                                                 // 90
  // Reads its argument as ReleaseStream does: a source type below 100, a counted stream id above.
  virtual bool IsSourceActive(unsigned streamIdOrType) = 0;                                                        // 91
  virtual bool IsPrioritySourceActive() = 0;                                                                       // 92
  virtual bool IsMusicPlaying() = 0;                                                                               // 93
  virtual void StopMusic() = 0;                                                                                    // 94
  // Three parallel arrays, one row per camera. With a capacity of 8 the caller provides 8 rows of
  // 256 wide characters for names, the same for ids, and 8 ints. A name row is as long as
  // CameraConfigs::name, so a listed name can be copied into the record uncut.
  virtual unsigned GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]) = 0;  // 95
  virtual unsigned GetAudioInputDevices(wchar_t names[][256], unsigned capacity) = 0;                              // 96
  virtual void StopSoundEffect() = 0;                                                                              // 97
  virtual bool PlaySoundEffect(const wchar_t* path, unsigned* durationMs, unsigned volume) = 0;                    // 98
  // Returned by reference, so even the empty answer must be a map that outlives the call. Nothing
  // here promises how long the contents stay the same; a caller that keeps them across later calls
  // should copy the map.
  virtual const CameraFormatMap& GetCameraFormats(const wchar_t* cameraName) = 0;                                  // 99
  virtual const CameraFormatMap& GetCameraResolutions(const wchar_t* cameraName) = 0;  // 100
  virtual const CameraFormatMap& GetCameraFrameRates(const wchar_t* cameraName) = 0;   // 101
  // The caller chooses the message id. If the target is the main window, it must differ from the
  // ids in streams_messages::kIds, or the window procedure cannot tell the two apart.
  virtual void SetDeviceNotifyTarget(HWND window, UINT message) = 0;                   // 102
  virtual void SetSoundCollectorParams(unsigned first, unsigned second) = 0;           // 103
  // Differs from the slot before by one letter and takes one value instead of two.
  virtual int SetSoundCollectorParam(unsigned sampleRate) = 0;                         // 104
  // The result is 64 bits wide, unlike GetMusicDuration, so storing it in an int can cut it. Treat
  // zero or a negative answer as no known duration.
  virtual int64_t GetMediaDuration(const char* utf8Path) = 0;                          // 105
  virtual void SetCameraRotation(int degrees) = 0;                                     // 106
  virtual void Set3DOutput(bool on) = 0;                                               // 107
  // Pauses (true) or resumes (false) the output thread between two passes; the previous pause
  // count, or 0xFFFFFFFF while no output thread runs.
  virtual DWORD SuspendWorker(bool suspend) = 0;                                              // 108
  virtual void StopRtmpStream() = 0;                                                          // 109
  virtual bool StartRtmpServer(unsigned type, bool usb) = 0;                                  // 110
  virtual void GetRtmpServerAddress(char* out) = 0;                                           // 111 (256 bytes)
  virtual unsigned GetRtmpServerPort() = 0;                                                   // 112
  virtual void StopRtmpServer() = 0;                                                          // 113
  virtual void SetHue(int value) = 0;                                                         // 114
  virtual void SetSaturation(int value) = 0;                                                  // 115
  virtual void SetLuminance(int value) = 0;                                                   // 116
  virtual void SetContrast(int value) = 0;                                                    // 117
  virtual void SetGamma(int value) = 0;                                                       // 118
  virtual void SetTemperature(int value) = 0;                                                 // 119
  virtual void SetTint(int value) = 0;                                                        // 120
  virtual void SetRed(int value) = 0;                                                         // 121
  virtual void SetGreen(int value) = 0;                                                       // 122
  virtual void SetBlue(int value) = 0;                                                        // 123
  virtual void SetChromaKeyBackground(const char* path) = 0;                                  // 124
  virtual void SetChromaKeyColor(float r, float g, float b) = 0;                              // 125
  virtual void SetChromaKeyThreshold(float value) = 0;                                        // 126
  virtual void SetChromaKeySmoothing(float value) = 0;                                        // 127
  virtual void SetChromaKeyColorMatch(float value) = 0;                                       // 128
  virtual void EnableChromaKey(bool on) = 0;                                                  // 129
  virtual void SetChromaKeyTexture(unsigned texture) = 0;                                     // 130
  virtual void PlayVirtualScene(const wchar_t* path, unsigned flag, unsigned reserved) = 0;   // 131
  virtual void StopVirtualScene() = 0;                                                        // 132
  virtual void RefreshBeautySettings() = 0;                                                   // 133
  virtual void LoadEffectItem(const wchar_t* pathOrName, unsigned kind, unsigned index) = 0;  // 134
  virtual void SetBeautyParam(unsigned code, unsigned value) = 0;                             // 135
  // Four wide paths in a fixed order; the compiler cannot notice two of them exchanged.
  virtual void SetFaceKitPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                               const wchar_t* makeupBundle) = 0;                                      // 136
  virtual void SetOldBeautyBundlePath(const wchar_t* path) = 0;                                       // 137
  // The array parameter is really a pointer, so its length is not checked: the caller must supply
  // four doubles.
  virtual void SetMakeup(int part, int value, const double rgba[4], const wchar_t* texturePath) = 0;  // 138
  virtual int GetGLVersion() = 0;                                                                     // 139
  virtual const char* GetFaceKitVersion() = 0;                                                        // 140
  // An untyped buffer and no result: when the engine has nothing to fill it with, the old bytes
  // stay. Clear the 144 bytes first if stale data would matter.
  virtual void GetFaceTrackData(void* out) = 0;                                                       // 141 (144 bytes)
  virtual void AddArItem(const wchar_t* path, unsigned durationMs, unsigned priority) = 0;            // 142
  virtual void PlayDefaultArGift() = 0;                                                               // 143
  virtual void StopCurrentAR() = 0;                                                                   // 144
  virtual int GetArGiftState() = 0;                                                                   // 145
  virtual void SetPrioritySource(unsigned type) = 0;                                                  // 146
  virtual void SetGameBackgroundImage(const wchar_t* picture) = 0;                                    // 147
  virtual void SetRtmpAudio(bool on) = 0;                                                             // 148
  virtual void SetRtmpCacheTime(int value) = 0;                                                       // 149
  virtual void Set3DParams(int shiftX, int shiftY) = 0;                                               // 150
  virtual int SendQueueMessage(const wchar_t* queueName, int id, int reserved, const void* data,
                               int length) = 0;                                             // 151
  virtual void CheckCaptureMonitorSize() = 0;                                               // 152
  // Passes four values of a camera configuration one by one. The format name and device number of
  // CameraConfigs have no place here.
  virtual void ApplyCameraConfig(const wchar_t* name, int width, int height, int fps) = 0;  // 153
  virtual SIZE* GetOutputSize(SIZE* out) = 0;                                               // 154
  virtual int GetOutputFps() = 0;                                                           // 155
  virtual void StartComposeThread() = 0;                                                    // 156
  virtual void StartQueueReceiveThread() = 0;                                               // 157
  virtual void SetAcceleration(bool on) = 0;                                                // 158
  virtual float GetPreviewScale() = 0;                                                      // 159
  virtual void RenderPreview() = 0;                                                         // 160
  virtual void Render3DPreview() = 0;                                                       // 161
  virtual bool HasFirstFrame() = 0;                                                         // 162
  virtual void SetCompareMode(bool on) = 0;                                                 // 163

 protected:
  // Released only through CSorvelStreamsFactory::Destroy.
  virtual ~ISorvelStreams() = default;  // 164
  // The protected destructor stops other code from deleting an engine through this interface. The
  // factory needs friendship to do so, and since friendship is not inherited, this grants it
  // nothing in the engine's own class.
  friend class CSorvelStreamsFactory;

  // Must be written out: declaring the copy constructor below suppresses the implicit default one,
  // and a derived engine could then not be constructed without naming a base initializer.
  ISorvelStreams() = default;
  // Copying is protected, so outside code cannot assign one engine to another through two
  // interface references, which would copy only this base part and none of the engine's state.
  ISorvelStreams(const ISorvelStreams&) = default;
  ISorvelStreams& operator=(const ISorvelStreams&) = default;
};
