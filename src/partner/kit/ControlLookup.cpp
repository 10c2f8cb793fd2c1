/*
 * Logs a failed control lookup once per run for each name and type, using a lock-guarded set that
 * all callers share.
 */
#include "kit/ControlLookup.h"

#include <mutex>
#include <set>
#include <string>

#include "core/TextConvert.h"
#include "log.h"

void ReportControlMismatch(const wchar_t* name, const std::type_info& kind, bool missing) {
  static std::mutex guard;
  static std::set<std::string> reported;
  std::string key;
  WideToUtf8(name, key);
  // The reason is not in the key, so a control reported missing is not logged again as another
  // kind.
  key += std::string("/") + kind.name();
  {
    std::lock_guard<std::mutex> lock(guard);
    if (!reported.insert(key).second) return;
  }
  LOGW("skin control %s: %s", key.c_str(), missing ? "missing" : "of another kind");
}
