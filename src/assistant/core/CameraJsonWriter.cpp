/*
 * Builds the camera's width, height and rate as JSON text in memory, then swaps it in for the old
 * file under the named mutex. The text is finished before the lock is taken, so the other program
 * waits only for the file replacement.
 */
#include "core/CameraJsonWriter.h"

#include <cjson/cJSON.h>

#include <exception>
#include <memory>

#include "core/AssistantPaths.h"
#include "locks/CMutexLock.h"
#include "log.h"
#include "win32/file_replace.h"

namespace assist {

bool WriteCameraJson(int32_t width, int32_t height, int32_t fps) {
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_CreateObject(), cJSON_Delete);
  cJSON* camera = cJSON_AddObjectToObject(root.get(), "camera");
  cJSON_AddNumberToObject(camera, "width", width);
  cJSON_AddNumberToObject(camera, "height", height);
  cJSON_AddNumberToObject(camera, "fps", fps);
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(root.get()), cJSON_free);
  // A root object that could not be allocated also ends here, because cJSON_Print returns null for
  // a null item.
  if (!text) {
    LOGE("failed open camera.json");
    return false;
  }
  try {
    CMutexLock lock(L"json_manager_mutex");
    lock.Lock();
    const FileReplaceResult result = ReplaceFileContents(assist::DataFolder() + "/camera.json", text.get());
    lock.Unlock();
    if (result == FileReplaceResult::kOk) return true;
    LOGE("failed open camera.json");
  } catch (const std::exception& e) {
    LOGE("failed open camera.json: %s", e.what());
  }
  return false;
}

}  // namespace assist
