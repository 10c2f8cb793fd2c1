// Where a listed effect's package is unpacked and deleted. The lists come from the store's server,
// so an entry may name any place of the data folder (the folder of the user's recordings, a list's
// own folder): a zip package is unpacked and deleted only in a folder of its own, named after the
// item, in its list's folder of the data folder, where its archive and its thumbnail lie.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <initializer_list>
#include <string>

#include "models/EffectItem.h"

// The folder of the data folder that holds a list's packages and thumbnails, as the store lays its
// lists out ("<data folder>/Effects/Airanimation", "<data folder>/Effects/VirtualDress/Suite"),
// without a trailing slash; empty for a category without a list of its own files (the hot-key list
// holds copies of other lists' entries).
std::string EffectPackageFolder(EffectCategory category);

// The folder that holds path, without a trailing slash, its "." and ".." parts resolved.
std::string FolderOfPackagePath(const wchar_t* path);

// True when path lies inside the per-user data folder, where the store puts what it downloads;
// anything else (an imported sound) is the user's own file.
bool InAppDataFolder(const wchar_t* path);

// Deletes the file path names when it lies in the package folder of one of the effect kinds (the
// folders EffectPackageFolder gives, and "<data folder>/Effects/Sounds", where the sound lists'
// packages come from), or in a folder below one: the only place a listed item's file is ever
// deleted. The recordings, snapshots, settings files, lists and the seeded record lie elsewhere.
// Every folder from the data folder to the file must be a real one, and the file is removed in the
// folder so reached: a link on the way (at "Effects", a list's folder or below) refuses the delete,
// and a link at the file's own name goes as a link. Writes "delete effect file" to the debugger
// when it deleted; false, with nothing deleted and the refusal logged, otherwise.
bool DeleteListedFile(const wchar_t* path);

// The folder the item's zip package is unpacked into and deleted with: named after the item (a
// plain folder name), in the package folder of one of `categories` that holds both its archive and
// its thumbnail. Empty for an entry that names any other place.
std::string OwnPackageFolder(const EffectItem& item, std::initializer_list<EffectCategory> categories);

// Deletes the item's package as the category's list holds it: of a zip package its archive and the
// folder it was unpacked into (a real folder only), when that folder is its own (above), both in the
// list's folder reached from the data folder through real folders; of any other package its file,
// as DeleteListedFile does. Writes "delete effect file" to the debugger when it deleted. False,
// with nothing deleted and the refusal logged, for an entry that names another place or lies
// behind a link.
bool DeleteEffectPackage(const EffectItem& item, EffectCategory category);
