/*
 * Loads a regular file under the caller's size cap and parses its JSON into a jsoncpp tree,
 * emptying the output before any work so that a failure leaves a null value, not old data.
 */
#include "win32/json_read.h"

#include <exception>
#include <memory>

#include "win32/file_read.h"

bool ParseJsonText(std::string_view text, Json::Value* root, JsonSyntax syntax) {
  if (!root) return false;
  *root = Json::Value();
  try {
    Json::CharReaderBuilder builder;
    // Goes before the depth limit: strictMode writes its own stackLimit, which would otherwise
    // replace ours.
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

JsonFileRead ReadJsonFile(const std::string& path, Json::Value* root, uint64_t maxBytes, JsonSyntax syntax) {
  if (root) *root = Json::Value();
  std::string text;
  switch (ReadRegularFile(path, &text, maxBytes)) {
    case RegularFileRead::kAbsent:
      return JsonFileRead::kAbsent;
    case RegularFileRead::kFailed:
      return JsonFileRead::kUnreadable;
    case RegularFileRead::kTooLarge:
      return JsonFileRead::kTooLarge;
    case RegularFileRead::kOk:
      break;
  }
  // Malformed JSON and a null root both end as kUnreadable, the same as a failed read; a missing
  // file stays distinct as kAbsent.
  return ParseJsonText(text, root, syntax) ? JsonFileRead::kOk : JsonFileRead::kUnreadable;
}
