// The one player of live effects: a sound through the engine's sound-effect channel, counted down by
// a cover over the button that fired it, or an animation package over the composed picture. Only one
// live effect plays at a time: firing one stops the previous sound and animation.
//
// Threads: UI thread only (the cover's steps run on that thread's timer). The engine and main window
// are set by the live effects panel; nothing plays before the engine is known.
#pragma once

#include "effects/CControlCover.h"
#include "flairtext/SubtitleRecords.h"
#include "models/EffectItem.h"

class ISorvelStreams;
class CButtonLayoutUI;
namespace DuiLib {
class CControlUI;
}

class CLiveEffectPlayer {
 public:
  // The effect-volume percent before any SetVolume.
  static constexpr int kDefaultVolume = 40;

  CLiveEffectPlayer();
  ~CLiveEffectPlayer();
  CLiveEffectPlayer(const CLiveEffectPlayer&) = delete;
  CLiveEffectPlayer& operator=(const CLiveEffectPlayer&) = delete;

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetMasterWnd(HWND masterWnd) { m_masterWnd = masterWnd; }
  // Plays the effect that the cell's "key_name" names in the category's list; coverControl counts a
  // sound down over the cell's button (none for animations).
  void Play(EffectCategory category, CButtonLayoutUI* cell, DuiLib::CControlUI* coverControl);
  void StopAll();
  // The control's window goes: a countdown over it ends and the player forgets it.
  void ReleaseCoverControl(DuiLib::CControlUI* control);
  // Percent 0 to 100, handed to the engine's effect volume when it is known.
  void SetVolume(int percent);
  int GetVolume() const { return m_volume; }
  CControlCover* GetCover() const { return m_cover; }
  // The button whose sound counts down; null when the cover is idle.
  DuiLib::CControlUI* GetCoverOwner() const;

  static bool IsZipFile(const wchar_t* path);
  // The animation last loaded (its entries as they were handed to the engine).
  const FlashPackage& GetPackage() const { return m_package; }

 private:
  // The sound's length in ms; 0 when the engine refuses it (the main window is told).
  int PlayAudio(const wchar_t* file);
  void PlayFlashEffect(EffectItem item);
  // Unpacks the item's package and reads its configuration; false (nothing to play) when the
  // configuration cannot be read. A package is unpacked only into a folder of its own: named after
  // the item (a plain file name), in the folder of the animations' list (or of the Common list,
  // whose animations seed the hot-key board) that holds its archive and thumbnail; a list entry
  // that names any other place is refused.
  bool LoadFlashPackage(EffectItem item);
  // Unpacks the archive into the folder of the item's name beside it, file by file; nothing the
  // archive does not hold is replaced or removed. A missing or broken archive leaves what an
  // earlier play unpacked.
  static void UnzipPackage(const wchar_t* zipPath, const wchar_t* name);
  void ClearPackages();
  void StopAudio();
  void StopFlash();

  ISorvelStreams* m_streams = nullptr;
  HWND m_masterWnd = nullptr;
  CControlCover* m_cover = nullptr;
  DuiLib::CControlUI* m_coverControl = nullptr;
  int m_volume = kDefaultVolume;
  FlashPackage m_package;
};

// The process's player: made on first use (on the UI thread), kept until the program ends.
CLiveEffectPlayer* GetLiveEffectPlayer();
