// Folders the assistant uses. Any thread.
#pragma once

#include <string>

namespace assist {

// The assistant's own folder, where it finds the desktop application's executable and update
// record, the guard program and the updater. The executable's folder unless a test moved it.
std::string ProgramFolder();
// Tests only, before the core starts: the folder ProgramFolder answers (empty: the executable's).
void SetProgramFolderForTesting(const std::string& folder);

// The per-user data folder shared with the desktop application (assist.json, camera.json, Flash).
std::string DataFolder();

// A co-hosting SDK's log file of today: the roaming folder, then "<EDITION>LENSFEED/<sdkFolder>/"
// (created with its parents), then the local date "%04d%02d%02d.txt"; cut to maxLength bytes.
std::string MeetingSdkLogFile(const std::string& sdkFolder, size_t maxLength);

}  // namespace assist
