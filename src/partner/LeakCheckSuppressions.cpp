// fontconfig keeps its configuration and font cache (read when Pango lays out the windows' text)
// until the process ends, and so does the D-Bus connection SDL's audio opens; those blocks are no
// leak of the program. Read only by the leak checker of sanitizer builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
