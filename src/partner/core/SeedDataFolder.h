// The first start's content: what ships beside the executables in "Content" (effect lists and the
// like) is copied into the per-user data folder, where every panel reads it. Only missing files are
// copied; a file the user or the list refresh already has is never overwritten.
//
// Threads: any; two processes seeding at once copy each file once.
#pragma once

#include <string>

// Copies every regular file below contentFolder that dataFolder lacks, keeping the relative paths;
// links and other special files are skipped. Returns how many files were copied.
int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder);
