// Reads the file-version note back from an ELF file: the section headers, then each note section.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "win32/file_version.h"

namespace {

// Section sizes come from the file, so this bounds the buffer allocated for one; larger note
// sections are skipped.
constexpr uint64_t kMaxNoteSection = 1 << 20;

// The range test subtracts so that offset + size cannot overflow: offset 90 and size 20 in a file
// of 100 fails because 20 > 10. A short read also counts as failure.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size, uint64_t fileSize) {
  if (offset > fileSize || size > fileSize - offset) return false;
  return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The version words of our note in one SHT_NOTE section's bytes.
bool FindVersionNote(const std::vector<uint8_t>& notes, uint64_t* version) {
  size_t pos = 0;
  // Rounds up to a multiple of four, as name and descriptor are padded in the file: 5 becomes 8, 8
  // stays 8.
  auto align4 = [](size_t n) { return (n + 3) & ~static_cast<size_t>(3); };
  // A note starts with three 4-byte words. pos never passes the end, because descEnd is checked
  // before it is taken over, so the subtraction cannot wrap.
  while (notes.size() - pos >= 12) {
    uint32_t nameSize, descSize, type;
    std::memcpy(&nameSize, &notes[pos], 4);
    std::memcpy(&descSize, &notes[pos + 4], 4);
    std::memcpy(&type, &notes[pos + 8], 4);
    pos += 12;
    size_t nameEnd = pos + align4(nameSize);
    if (nameSize > notes.size() || nameEnd > notes.size()) return false;
    size_t descEnd = nameEnd + align4(descSize);
    if (descSize > notes.size() || descEnd > notes.size()) return false;
    if (type == kFileVersionNoteType && nameSize == sizeof(kFileVersionNoteOwner) && descSize == 8 &&
        std::memcmp(&notes[pos], kFileVersionNoteOwner, sizeof(kFileVersionNoteOwner)) == 0) {
      // The first word becomes the high half: 0x00010002 and 0x00030004 give 0x0001000200030004.
      uint32_t ms, ls;
      std::memcpy(&ms, &notes[nameEnd], 4);
      std::memcpy(&ls, &notes[nameEnd + 4], 4);
      *version = (static_cast<uint64_t>(ms) << 32) | ls;
      return true;
    }
    pos = descEnd;
  }
  return false;
}

bool ReadElfVersion(int fd, uint64_t* version) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Elf64_Ehdr header{};
  // Only 64-bit little-endian files go on. The entry size must match because the loop below steps
  // by sizeof(Elf64_Shdr).
  if (!ReadAt(fd, 0, &header, sizeof(header), size) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    // An unreadable section header ends the search, while a note section that cannot be read is
    // merely skipped.
    if (!ReadAt(fd, header.e_shoff + static_cast<uint64_t>(i) * sizeof(Elf64_Shdr), &section, sizeof(section), size)) {
      return false;
    }
    if (section.sh_type != SHT_NOTE || section.sh_size > kMaxNoteSection) continue;
    std::vector<uint8_t> notes(section.sh_size);
    if (!ReadAt(fd, section.sh_offset, notes.data(), notes.size(), size)) continue;
    if (FindVersionNote(notes, version)) return true;
  }
  return false;
}

}  // namespace

// *version is written only when a matching note is found.
bool Win32GetFileVersion(const char* path, uint64_t* version) {
  if (!path || !version) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool found = ReadElfVersion(fd, version);
  close(fd);
  return found;
}
