// Reading and writing whole picture files, and choosing the decoder by the leading bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "PictureData.h"
#include "gdiplus/PictureSize.h"
#include "win32/file_limits.h"

namespace gdiplus_internal {
namespace {

// The layer has no log: a picture file refused for its size is said once on the standard error
// stream, where the programs' own log lines also go.
void NoteRefusedPicture(const char* path, const char* why) {
  // Shared by all threads for the life of the process; the lock covers both the set and the
  // printing.
  static std::mutex lock;
  static std::set<std::string> noted;
  std::lock_guard<std::mutex> hold(lock);
  // Only the path is remembered, so a second refusal of the same path stays silent even when the
  // reason differs.
  if (!noted.insert(path).second) return;
  std::fprintf(stderr, "refused picture '%s': %s\n", path, why);
  std::fflush(stderr);
}

// Appends one code point in one to four bytes: U+20AC becomes E2 82 AC. Surrogates and values
// above U+10FFFF have no UTF-8 form; they are refused before anything is appended.
bool AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Decodes into a local picture and moves it to out only on success, so out keeps its old content
// when a decoder gives up halfway. Data with an unknown signature matches no branch and fails.
bool DecodeAny(const uint8_t* data, size_t size, PictureData* out) {
  // Four bytes cover the longest signature compared below.
  if (!data || size < 4) return false;
  if (!PictureFitsPixels(data, size, file_limits::kPicturePixels)) return false;
  PictureData pic;
  bool ok = false;
  try {
    if (data[0] == 'B' && data[1] == 'M')
      ok = DecodeBmp(data, size, &pic);
    else if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
      ok = DecodePng(data, size, &pic);
    else if (data[0] == 0xFF && data[1] == 0xD8)
      ok = DecodeJpeg(data, size, &pic);
    else if (data[0] == 'G' && data[1] == 'I' && data[2] == 'F')
      ok = DecodeGif(data, size, &pic);
  } catch (...) {
    ok = false;
  }
  if (!ok) return false;
  // Allocation may leave the block uninitialised and decoders need not write the padding, so it is
  // cleared here once for every format.
  pic.ClearPadding();
  *out = std::move(pic);
  return true;
}

// Treats each wchar_t as a whole code point, so a surrogate makes the entire path fail. An empty
// path converts to an empty string, which ReadWholeFile then refuses.
bool WideToUtf8Path(const wchar_t* path, std::string* out) {
  if (!path) return false;
  std::string text;
  try {
    for (const wchar_t* p = path; *p; ++p) {
      if (!AppendUtf8(static_cast<char32_t>(*p), &text)) return false;
    }
  } catch (...) {
    return false;
  }
  *out = std::move(text);
  return true;
}

// Checks the type and size on the open descriptor, not on the path, so the file examined is the
// one read. The size limit is applied before the buffer is allocated, and out changes only on
// success.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  if (!path || !*path) return false;
  // Non-blocking, so that a path naming a pipe fails below instead of waiting for a writer.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (ok && static_cast<uint64_t>(st.st_size) > file_limits::kPictureFileBytes) {
    NoteRefusedPicture(path, "larger than a picture file may be");
    ok = false;
  }
  std::vector<uint8_t> bytes;
  if (ok) {
    try {
      bytes.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
      ok = false;
    }
  }
  size_t done = 0;
  // read may return less than asked, so the loop continues from done until the buffer is full; an
  // interrupted call is simply repeated.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;  // a file that shrank while being read keeps what was there
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that gave no bytes at all counts as a failure; a shortened one is trimmed to what was
  // read.
  if (!ok || done == 0) return false;
  bytes.resize(done);
  *out = std::move(bytes);
  return true;
}

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  if (!path || !*path) return false;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero progress counts as a failure too, otherwise the loop could spin forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a write error only at close, so its result decides as well. The
  // unlink comes after that, and by then the previous content is already gone through O_TRUNC.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path);
  return ok;
}

bool LoadPictureFile(const char* path, PictureData* out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  // DecodeAny makes the same check, but it does not know the path; testing here first lets the
  // refusal be reported with the file's name.
  if (!PictureFitsPixels(bytes.data(), bytes.size(), file_limits::kPicturePixels)) {
    NoteRefusedPicture(path, "more pixels than a picture may have");
    return false;
  }
  return DecodeAny(bytes.data(), bytes.size(), out);
}

}  // namespace gdiplus_internal
