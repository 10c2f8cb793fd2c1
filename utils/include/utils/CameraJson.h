// camera.json in the per-user data folder: the size and frame rate of the desktop application's
// output picture. That program keeps it (its settings window reads it, and reads it again where a
// size the assistant set must reach it); the assistant sets it when it opens that program's camera
// device. Every access of either process holds the named mutex kMutexName, which the desktop
// application's other JSON files share, and a write replaces the file whole, so a reader never meets
// half of a write and two writers never interleave.
//
// Threads: any thread.
#pragma once

#include <string>

namespace camera_json {

inline constexpr char kFileName[] = "camera.json";
inline constexpr wchar_t kMutexName[] = L"json_manager_mutex";

// The values a missing or unreadable file stands for.
struct Values {
  int width = 540;
  int height = 960;
  int fps = 15;

  bool operator==(const Values&) const = default;
};

// Each writer keeps the text layout its program has always written.
enum class Layout {
  // The desktop application's, as all its JSON files: the file's other members kept, members sorted,
  // tab-indented, " : " after a key, a line feed at the end.
  kStyled,
  // The assistant's, as its JSON printer lays out its replies: the camera record alone, in the order
  // width, height, fps, tab-indented, ":" and a tab after a key, no line feed at the end.
  kPrinted,
};

// camera.json of the per-user data folder; the folder is made when missing.
std::string Path();

// Reads the file at path. A missing file is written with Values{} (styled) under the same hold of
// the mutex and gives them; a file that cannot be read (not JSON, its top level not an object, not a
// regular file, larger than a settings file may be) gives them and is left as it is: a writer of
// ours never leaves it half written, so it is someone's file, not a moment of a write. A file too
// large is logged at the first read that finds it so, not again until a read finds it otherwise.
// Each key reads as any number that fits an int, else 0.
Values Read(const std::string& path);

// Sets the three numbers of the file at path in the given layout and replaces the file whole. False
// (logged) when it was not replaced; it is then as it was.
bool Write(const std::string& path, const Values& values, Layout layout);

}  // namespace camera_json
