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
// is. The effect lists ("EffectList/*.json") are copied last. A record that cannot be read whole
// (larger than a record may be, cut short, garbled, empty) is kept aside as "seeded.txt.bad" and
// counts as none. Without a record, a data folder that holds an effect list was seeded before (by
// an earlier version, or under a record since lost), and its user may have deleted any shipped
// file: no missing file is copied, and a record naming every shipped file is placed whole; so a
// later release's new file does not arrive in such a folder that once. A data folder without a
// record or a list (a first start, or one cut short before the lists) gets every missing file.
// Returns how many files were copied.
int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder);
