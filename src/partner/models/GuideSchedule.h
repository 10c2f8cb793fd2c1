// Whether a new-user guide's tour is due. General tours follow the program version: each shows once
// per event, and after an upgrade the first one asked for plays again. Effects tours follow the
// version of their effect list: a list first seen only records its version; a later list with a
// larger version shows the tour. Shown tours and versions live in the settings sections "guides" and
// "specialEffectsGuides".
//
// Threads: the UI thread.
#pragma once

class CEffectsDepository;

// False (or 0) for a null name or one not in the table; names compare exactly.
bool IsEffectsGuideEvent(const wchar_t* name);
// The effect category whose list an effects event follows; 0 for general events.
int GetGuideEventCategory(const wchar_t* name);

// "a.b.c.d": up to four decimal parts, each read up to its first non-digit; parts that are missing
// leave out as it was (callers set it to 0 first).
void ParseVersion(const wchar_t* text, int out[4]);
// a counts as older than b when some component of a is smaller than b's, tested in order; a larger
// component does not stop the test.
bool IsVersionOlder(const int a[4], const int b[4]);

// Whether the event's tour is due. The first form takes the running executable's version and the
// process's effect depository. For effects events the depository is asked for the category's list.
bool IsGuideDue(const wchar_t* name);
bool IsGuideDue(const wchar_t* name, const int programVersion[4], const CEffectsDepository* depository);
bool IsEffectsGuideDue(const wchar_t* name);
bool IsEffectsGuideDue(const wchar_t* name, const CEffectsDepository* depository);
// General events: sets or clears the event's mask in the shown set (both orientations). Effects
// events: records the list's version instead.
void MarkGuideShown(const wchar_t* name, bool shown);
void MarkGuideShown(const wchar_t* name, bool shown, const CEffectsDepository* depository);
void StampEffectsGuideVersion(const wchar_t* name, const CEffectsDepository* depository);
// Marks every general tour as shown for the running program's version, so no general tour plays at
// the next start (used by tests and tools that start the program).
void MarkGeneralGuidesShown(const int programVersion[4]);
// The same for the running executable's version.
void MarkGeneralGuidesShown();
