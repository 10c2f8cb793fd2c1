// The largest file of each kind the programs read from their folders, and the largest picture they
// decode. Every reader of such a file passes its kind's limit here; a larger file is refused before
// anything of it is read (and logged by its reader), as an unreadable one of its kind is. Each
// limit lies far above the largest real file of its kind, so only a broken or planted file meets it.
//
// Threads: constants only.
#pragma once

#include <cstdint>

namespace file_limits {

inline constexpr uint64_t kKiB = 1024;
inline constexpr uint64_t kMiB = 1024 * kKiB;

// Settings and state files the programs write themselves: the desktop application's settings file
// and beauty presets, camera.json, the camera property files, the assistant's "assist.json", the
// room service's "roomservice.json" and the registry file. A real one holds a few kilobytes.
inline constexpr uint64_t kSettingsFileBytes = 4 * kMiB;

// INI files: "log.ini" and the legacy settings INI file. A real one holds a few hundred bytes.
inline constexpr uint64_t kIniFileBytes = 1 * kMiB;

// Effect lists ("EffectList/*.json", downloaded or shipped; the hot-key list). A store entry takes
// about 300 bytes, so this holds some 50,000 entries; a real list holds a few dozen.
inline constexpr uint64_t kEffectListBytes = 16 * kMiB;

// Configurations inside packages ("config.json" of animation, subtitle and AR gift packages),
// makeup presets and the guide's tour file. A real one holds one or two kilobytes.
inline constexpr uint64_t kPackageConfigBytes = 4 * kMiB;

// The record of the content seeded into the data folder ("EffectList/seeded.txt"), one relative
// path a line: this holds some 50,000 paths; a real one holds a few hundred.
inline constexpr uint64_t kSeededRecordBytes = 4 * kMiB;

// XML files: the toolkit's and the installer's skins and the legacy scenes file. A real skin
// holds at most some tens of kilobytes.
inline constexpr uint64_t kMarkupFileBytes = 8 * kMiB;

// An update record: 432 bytes, read from the start of its file.
inline constexpr uint64_t kUpdateRecordBytes = 64 * kKiB;

// Face-kit data read whole into memory: its bundles and AR items. A real bundle holds a few
// megabytes, the largest some tens.
inline constexpr uint64_t kFaceKitFileBytes = 256 * kMiB;

// Pictures: at most this many pixels (8192 x 8192, above an 8K frame or a 50-megapixel photo) are
// decoded; a picture whose header declares more is refused before its pixels are decoded.
inline constexpr uint64_t kPicturePixels = 64 * kMiB;
// A picture file: room for the largest uncompressed picture of kPicturePixels at 32 bits.
inline constexpr uint64_t kPictureFileBytes = kPicturePixels * 4 + 1 * kMiB;
// Pictures the toolkit draws (skins, covers and thumbnails named by lists, snapshots): at most
// 4096 x 4096, twice a 4K frame, since every one it draws stays decoded for the process's life.
inline constexpr uint64_t kToolkitPicturePixels = 16 * kMiB;

}  // namespace file_limits
