// Plays the new-user guide's tours in the guide overlay. Made by the main window on the first guide
// request; reads the tour file once. A tour plays when its event is due and its version limit
// allows the running program.
// Threads: the UI thread.
#pragma once

#include "shell/CGuideFileReader.h"
#include "shell/CGuideWnd.h"

class CEffectsDepository;

class CGuideManager {
 public:
  explicit CGuideManager(HWND owner);
  ~CGuideManager();
  CGuideManager(const CGuideManager&) = delete;
  CGuideManager& operator=(const CGuideManager&) = delete;

  // Program version, guide window, tour list.
  void Init();
  bool StartGuide(const wchar_t* eventName);
  bool IsGuideVisible() const;

  // A limit allows the program only when none of its components is smaller than the program's.
  bool IsVersionAllowed(const wchar_t* leastVersion) const;
  static void ParseLeastVersion(const wchar_t* text, int out[4]);

  // Seams for tests and for the effect lists: the version the tours are checked against, the
  // depository the effects tours follow (the process's own unless set), the tour file.
  void SetProgramVersion(const int version[4]);
  void SetDepository(const CEffectsDepository* depository) { m_depository = depository; }
  void LoadGuides(const wchar_t* path);
  CGuideWnd& GetGuideWnd() { return m_guideWnd; }
  const GuideList& GetGuides() const { return m_guides; }

 private:
  void ReadProgramVersion();
  void CreateGuideWindow();
  void LoadGuides();
  void ResolveStepWindows();

  HWND m_owner;
  CGuideWnd m_guideWnd;
  CGuideFileReader m_reader;
  GuideList m_guides;
  int m_programVersion[4] = {0, 0, 0, 0};
  const CEffectsDepository* m_depository = nullptr;
};
