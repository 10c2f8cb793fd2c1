/*
 * Reads and writes the width, height and fps kept in the "camera" object of a JSON settings file.
 * Read and Write each hold a named mutex for the whole operation; if it cannot be made, the file
 * is left alone and Read returns default Values while Write returns false. Both write through
 * Replace, which expects the mutex held and picks between a text merged into the file's present
 * content and a fixed one. Read also creates a missing file with the defaults.
 */
#include "utils/CameraJson.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

#include "locks/CMutexLock.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_replace.h"
#include "win32/json_read.h"

namespace camera_json {
namespace {

// Holds the mutex for a scope. Null when the mutex could not be made: then no access is safe.
class Hold {
 public:
  Hold() {
    try {
      m_lock = std::make_unique<CMutexLock>(kMutexName);
    } catch (const std::exception& e) {
      LOGE("%s: camera.json is not touched", e.what());
      return;
    }
    m_lock->Lock();
  }
  ~Hold() {
    if (m_lock) m_lock->Unlock();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  explicit operator bool() const { return m_lock != nullptr; }

 private:
  std::unique_ptr<CMutexLock> m_lock;
};

int ReadNumber(const Json::Value& camera, const char* key) {
  const Json::Value& v = camera.isObject() ? camera[key] : Json::Value();
  return v.isNumeric() && v.isConvertibleTo(Json::intValue) ? v.asInt() : 0;
}

bool Missing(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link to nothing is not missing and Read does not write over
  // it.
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Keeps the file's other members and changes only the three numbers; content that cannot be read,
// or is no object, is dropped for a new object.
std::string StyledText(const std::string& path, const Values& values) {
  Json::Value root;
  if (ReadJsonFile(path, &root, file_limits::kSettingsFileBytes) != JsonFileRead::kOk || !root.isObject())
    root = Json::Value(Json::objectValue);
  Json::Value& camera = root["camera"];
  if (!camera.isObject()) camera = Json::Value(Json::objectValue);
  camera["width"] = values.width;
  camera["height"] = values.height;
  camera["fps"] = values.fps;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

std::string PrintedText(const Values& values) {
  // The fixed text is 56 characters and three ints take at most 33, so 160 leaves room. Nothing of
  // the old file is kept.
  char text[160];
  std::snprintf(text, sizeof(text),
                "{\n\t\"camera\":\t{\n\t\t\"width\":\t%d,\n\t\t\"height\":\t%d,\n\t\t\"fps\":\t%d\n\t}\n}",
                values.width, values.height, values.fps);
  return text;
}

// With the mutex held.
bool Replace(const std::string& path, const Values& values, Layout layout) {
  const std::string text = layout == Layout::kStyled ? StyledText(path, values) : PrintedText(values);
  int error = 0;
  if (ReplaceFileContents(path, text, nullptr, &error) == FileReplaceResult::kOk) return true;
  LOGE("failed open camera.json: '%s' not replaced (error %d)", path.c_str(), error);
  return false;
}

// Notes whether path was found too large; true when it is, and was not at its last read: the
// program reads the file at many places, and an oversized one is logged once until a read finds it
// otherwise.
bool NoteRefused(const std::string& path, bool refused) {
  static std::mutex lock;
  static std::set<std::string> noted;
  std::lock_guard<std::mutex> guard(lock);
  if (!refused) {
    // Forgetting the path lets a file that grows too large again be logged again.
    noted.erase(path);
    return false;
  }
  return noted.insert(path).second;
}

}  // namespace

std::string Path() {
  const std::string folder = Win32UserDataDir();
  Win32CreateDirectories(folder);
  return folder + "/" + kFileName;
}

Values Read(const std::string& path) {
  Hold hold;
  if (!hold) return Values{};
  Json::Value root;
  const JsonFileRead read = ReadJsonFile(path, &root, file_limits::kSettingsFileBytes);
  const bool newlyRefused = NoteRefused(path, read == JsonFileRead::kTooLarge);
  switch (read) {
    case JsonFileRead::kAbsent:
      // The caller gets the defaults whether or not this write succeeds.
      if (Missing(path)) Replace(path, Values{}, Layout::kStyled);
      return Values{};
    case JsonFileRead::kTooLarge:
      if (newlyRefused) LOGE("refused json file '%s': larger than a settings file may be", path.c_str());
      return Values{};
    case JsonFileRead::kUnreadable:
      LOGE("failed parse json file '%s'", path.c_str());
      return Values{};
    case JsonFileRead::kOk:
      break;
  }
  if (!root.isObject()) {
    LOGE("failed parse json file '%s': the top level is not an object", path.c_str());
    return Values{};
  }
  // An absent "camera" becomes a null value, from which ReadNumber makes three zeros.
  const Json::Value camera = root.get("camera", Json::Value());
  return Values{ReadNumber(camera, "width"), ReadNumber(camera, "height"), ReadNumber(camera, "fps")};
}

bool Write(const std::string& path, const Values& values, Layout layout) {
  try {
    Hold hold;
    return hold && Replace(path, values, layout);
  } catch (const std::exception& e) {
    LOGE("failed open camera.json: %s", e.what());
    return false;
  }
}

}  // namespace camera_json
