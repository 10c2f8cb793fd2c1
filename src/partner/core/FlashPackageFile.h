// An animation package's "config.json" read into a package record, for the subtitle templates and
// the live-effect packages alike.
//
// Threads: the caller's; the record belongs to the caller.
#pragma once

#include <string>

#include "flairtext/SubtitleRecords.h"

// Reads <configFolder>config.json (configFolder ends with a separator). False, with the package as
// it was, when the file cannot be read or parsed. Else product and version are taken from "config",
// the package is cleared and refilled from "flash_subtitle": at most its first three objects (more
// are logged and left out), each flash part's file made the configuration folder followed by the
// package's relative name (a refused name stays empty).
bool LoadFlashPackageFile(const std::wstring& configFolder, FlashPackage* package);
