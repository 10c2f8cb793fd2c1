#include "win32/json_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>

namespace {

enum class WholeFile { kOk, kAbsent, kFailed };

WholeFile ReadWholeFile(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? WholeFile::kAbsent : WholeFile::kFailed;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return WholeFile::kFailed;
  }
  text->clear();
  text->reserve(static_cast<size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return WholeFile::kFailed;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return WholeFile::kOk;
}

}  // namespace

bool ParseJsonText(std::string_view text, Json::Value* root, JsonSyntax syntax) {
  if (!root) return false;
  *root = Json::Value();
  try {
    Json::CharReaderBuilder builder;
    if (syntax == JsonSyntax::kStrict) Json::CharReaderBuilder::strictMode(&builder.settings_);
    // The parser throws past this depth; the recursion it bounds is the parser's and the tree's own.
    builder["stackLimit"] = kJsonDepthLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr)) return false;
    root->swap(parsed);
    return true;
  } catch (const std::exception&) {
    *root = Json::Value();  // never a half-filled tree
    return false;
  }
}

JsonFileRead ReadJsonFile(const std::string& path, Json::Value* root, JsonSyntax syntax) {
  if (root) *root = Json::Value();
  std::string text;
  switch (ReadWholeFile(path, &text)) {
    case WholeFile::kAbsent:
      return JsonFileRead::kAbsent;
    case WholeFile::kFailed:
      return JsonFileRead::kUnreadable;
    case WholeFile::kOk:
      break;
  }
  return ParseJsonText(text, root, syntax) ? JsonFileRead::kOk : JsonFileRead::kUnreadable;
}
