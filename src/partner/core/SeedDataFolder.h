// The content shipped beside the executables in "Content" (effect lists, packages, makeup presets
// and the like) is copied into the per-user data folder, where every panel reads it. Each shipped
// file is seeded once: the data folder keeps a record of the files already seeded
// ("EffectList/seeded.txt", one path relative to the data folder a line), and only a file never
// seeded is copied. So a package the user deleted stays deleted, and a file a later release ships
// still arrives. A file already in the data folder is never overwritten.
//
// Neither folder's links are followed: a link in the content is skipped, and a file is copied only
// into real folders of the data folder, so nothing is ever written outside it.
//
// Threads: any; two processes seeding at once copy each file once.
#pragma once

#include <string>

// The record's place, relative to the data folder.
inline constexpr char kSeededRecord[] = "EffectList/seeded.txt";

// Copies every regular file below contentFolder that the record does not name and dataFolder lacks,
// keeping the relative paths, and records it; a file the data folder already has is recorded as it
// is. A data folder without a record was seeded by an earlier version at every start: a missing
// file that one of its effect lists names was deleted by its user, and is recorded without being
// copied. A record that cannot be read whole (larger than a record may be, cut short, garbled) is
// kept aside as "seeded.txt.bad" and the folder seeded as one without a record, beside what the
// record could still tell. Returns how many files were copied.
int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder);
