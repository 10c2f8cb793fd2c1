/*
 * Reads a colour list file into the item and order tables of the base loader and, in step with
 * them, into a vector of colour records. A lookup turns a name into a position through the order
 * table and uses that position as the index into the vector, so the two must advance together.
 */
#include "models/CColorLoaderXML.h"

#include <cstring>
#include <cwchar>

#include "core/CJsonManager.h"
#include "core/TextConvert.h"
#include "log.h"

void CColorLoaderXML::LoadColorList(const wchar_t* file) {
  {
    // The lock is let go again before the file is read, so readers do not wait for the disk;
    // meanwhile they find no colour records.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_colors.clear();
  }
  if (!file) return;
  const std::wstring name = file;
  std::string key;
  // Cuts five characters for ".json": "Tones.json" gives "Tones". A name of five characters or
  // fewer gives an empty key.
  WideToUtf8(name.size() > 5 ? name.substr(0, name.size() - 5).c_str() : L"", key);
  const std::wstring folder = DataFolder();
  const std::wstring path = ListFile(file);
  CJsonManager json;
  if (!json.Load(path.c_str())) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const Json::Value& node = json.GetNode(key.c_str());
  if (!node.isObject() || !node["data"].isArray()) return;
  int32_t position = 0;
  for (const Json::Value& entry : node["data"]) {
    const std::wstring itemName = ReadListText(entry, "name", 199);
    const std::wstring itemPath = ReadListText(entry, "path", 259);
    const std::wstring effect = ReadListText(entry, "effect", 199);
    EffectItem item{};
    wchar_t folderPath[MAX_PATH];
    // Copies at most MAX_PATH - 1 characters; the zeroed item supplies the terminator.
    std::wcsncpy(item.name, itemName.c_str(), MAX_PATH - 1);
    std::wcsncpy(item.showName, ReadListText(entry, "showName", 199).c_str(), MAX_PATH - 1);
    // The effect name is kept apart from its folder and does not pass through JoinDataPath, so it
    // is checked here on its own.
    if (!IsSafeListText(itemName) || !IsSafeListText(effect) || !JoinDataPath(folder, itemPath, L"", folderPath) ||
        !JoinDataPath(folder, L"", ReadListText(entry, "thumbnail", 199), item.thumbnailPath)) {
      std::string utf8;
      WideToUtf8(itemName.c_str(), utf8);
      LOGW("colour item '%s' refused: its paths leave the data folder or do not fit", utf8.c_str());
      continue;
    }
    ColorItem color{};
    const std::string type = entry.isObject() && entry["type"].isString() ? entry["type"].asString() : std::string();
    // Only the texts "0" and "1" give those kinds; a missing type, a JSON number or other text
    // gives 2.
    color.kind = type == "0" ? 0 : type == "1" ? 1 : 2;
    WideToAnsi(folderPath, color.folderPath, MAX_PATH);
    WideToAnsi(effect.c_str(), color.effectFile, MAX_PATH);
    m_colors.push_back(color);
    m_items[itemName] = item;
    // Moves on for accepted entries only: when the second of three is refused, the third gets
    // position 1, which is also its index in m_colors.
    m_order[position++] = itemName;
  }
}

ColorItem CColorLoaderXML::GetColorItem(const wchar_t* name) const {
  const int position = FindIndex(name);
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // FindIndex has released the lock by now, so the position is checked against the vector as it
  // stands; -1 for an unlisted name ends here too.
  if (position < 0 || static_cast<size_t>(position) >= m_colors.size()) return ColorItem{};
  return m_colors[static_cast<size_t>(position)];
}
