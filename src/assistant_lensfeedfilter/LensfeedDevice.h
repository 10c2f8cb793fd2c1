// What tells the two camera devices apart. One build of the sources is one device, chosen by
// LENSFEED_DEVICE: the live assistant's camera (Lenspipe, Lenspipe64) or the desktop application's
// (Lensfeed64).
#pragma once

#include "dshow/strmif.h"
#include "edition.h"

#define LENSFEED_LENSPIPE 1
#define LENSFEED_LENSFEED64 2

#ifndef LENSFEED_DEVICE
#error "LENSFEED_DEVICE must name the device this build is"
#endif

// {DD98AC3D-9BE1-476E-9D09-4BEBFFB511B7}
inline constexpr CLSID CLSID_Lenspipe = {0xDD98AC3D, 0x9BE1, 0x476E, {0x9D, 0x09, 0x4B, 0xEB, 0xFF, 0xB5, 0x11, 0xB7}};
// {89D881AF-C5CA-45D2-9020-3B326041A957}
inline constexpr CLSID CLSID_Lensfeed = {0x89D881AF, 0xC5CA, 0x45D2, {0x90, 0x20, 0x3B, 0x32, 0x60, 0x41, 0xA9, 0x57}};

namespace LensfeedDevice {

#if LENSFEED_DEVICE == LENSFEED_LENSPIPE
inline constexpr const CLSID& kClsid = CLSID_Lenspipe;
inline constexpr wchar_t kDeviceName[] = EDITION_WIDE(EDITION_ASSIST_CAMERA_TITLE);
inline constexpr const wchar_t* kObjectName = kDeviceName;
inline constexpr wchar_t kChannelName[] = L"SHM_ASSISTANT_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
inline constexpr int kChannelWidth = 540;
inline constexpr int kChannelHeight = 960;
// Folders up from the module's own folder where the placeholder and the producer are found.
inline constexpr int kFoldersUp = 0;
inline constexpr char kPlaceholder[] = "/Skin/img/AssistDefaultFilter.png";
inline constexpr char kProducer[] = "CastHelper";
inline constexpr bool kStartsOnStreaming = true;
inline constexpr bool kLogs = true;
#elif LENSFEED_DEVICE == LENSFEED_LENSFEED64
inline constexpr const CLSID& kClsid = CLSID_Lensfeed;
inline constexpr wchar_t kDeviceName[] = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);
inline constexpr wchar_t kObjectName[] = EDITION_WIDE(EDITION_PROGRAM_NAME);
inline constexpr wchar_t kChannelName[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
inline constexpr int kChannelWidth = 640;
inline constexpr int kChannelHeight = 480;
inline constexpr int kFoldersUp = 1;
inline constexpr char kPlaceholder[] = "/Skin/img/LensfeedBk.png";
inline constexpr char kProducer[] = EDITION_PROGRAM_NAME;
inline constexpr bool kStartsOnStreaming = false;
inline constexpr bool kLogs = false;
#else
#error "unknown LENSFEED_DEVICE"
#endif

}  // namespace LensfeedDevice

// The device's lines go through the logging library; the desktop application's device writes none.
#if LENSFEED_DEVICE == LENSFEED_LENSPIPE
#include "log.h"
#define LENSFEED_LOG(level, function, ...) WriteLog((level), __FILE__, __LINE__, (function), __VA_ARGS__)
#else
#define LENSFEED_LOG(level, function, ...) ((void)0)
#endif
