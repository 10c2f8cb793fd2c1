/*
 * Holds an effect list as two tables, items by name and names by position, and moves it between
 * memory and a JSON file. Access by position goes through the name, so changes must keep both
 * tables in step, under the one lock. Load joins folder and file texts into full paths below the
 * data folder and skips entries that do not pass the checks. Save splits those paths again and
 * merges the result into the file as it is on disk at that moment.
 */
#include "models/CEffectLoaderXML.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/CJsonManager.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "log.h"
#include "models/EffectPackages.h"

namespace {

// Writes up to MAX_PATH characters with the terminator. A smaller field is possible only when the
// caller has already cut the text to fit it.
void CopyField(const std::wstring& text, wchar_t* field) {
  const size_t length = std::min<size_t>(text.size(), MAX_PATH - 1);
  std::wmemcpy(field, text.data(), length);
  field[length] = L'\0';
}

// The size counts the bytes of the buffer, not characters. The buffer starts zeroed, so if nothing
// is written to it the result is empty.
std::string Utf8Cut(const std::wstring& text, int size) {
  std::vector<char> buffer(static_cast<size_t>(size));
  WideToUtf8Buffer(text.c_str(), buffer.data(), size);
  return buffer.data();
}

}  // namespace

CEffectLoaderXML::CEffectLoaderXML() = default;

std::wstring CEffectLoaderXML::ReadListText(const Json::Value& entry, const char* member, int limit) {
  // The object test must come first, because JsonCpp treats isMember on a value such as a number
  // or an array as an error. A member that is not a string reads as empty, just like a missing
  // one.
  if (!entry.isObject() || !entry.isMember(member) || !entry[member].isString()) return {};
  std::vector<wchar_t> buffer(static_cast<size_t>(limit) + 1);
  Utf8ToWideBuffer(entry[member].asCString(), buffer.data(), limit + 1);
  return buffer.data();
}
CEffectLoaderXML::~CEffectLoaderXML() = default;

std::wstring CEffectLoaderXML::DataFolder() {
  std::wstring folder;
  GetAppDataFolder(folder);
  return folder;
}

std::wstring CEffectLoaderXML::ListFile(const wchar_t* file) { return DataFolder() + L"EffectList/" + file; }

// No separator is put between the parts, so middle must bring its own: "Effects\Scenes\" and
// "a.zip" end as "Effects/Scenes/a.zip" after the folder. Only the text behind the folder has its
// backslashes turned. On false, out is left untouched.
bool CEffectLoaderXML::JoinDataPath(const std::wstring& folder, const std::wstring& middle, const std::wstring& file,
                                    wchar_t out[MAX_PATH]) {
  if (!IsSafeListText(middle) || !IsSafeListText(file)) return false;
  std::wstring joined = folder + middle + file;
  std::replace(joined.begin() + static_cast<std::ptrdiff_t>(folder.size()), joined.end(), L'\\', L'/');
  // Refused rather than cut, since a shortened path would name a different file. The longest text
  // that fits has MAX_PATH - 1 characters.
  if (joined.size() >= MAX_PATH) return false;
  CopyField(joined, out);
  return true;
}

void CEffectLoaderXML::Load(const char* key, const wchar_t* file) {
  if (!file) return;
  const std::wstring folder = DataFolder();
  const std::wstring path = ListFile(file);
  CJsonManager json;
  if (!json.Load(path.c_str())) return;
  // Taken only after the file has been parsed, so readers can go on using the old tables during
  // the disk access.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const Json::Value& root = json.GetNode(nullptr);
  const Json::Value& config = root["config"];
  // The cut to 31 characters leaves room for the terminator in the 32 of m_version; CopyField
  // would not stop there by itself.
  std::wstring version = config.isObject() ? ReadListText(config, "version", 31) : std::wstring();
  CopyField(version, m_version);
  const Json::Value& node = json.GetNode(key ? key : "");
  // The version has already been replaced at this point, even when the key turns out to hold no
  // list and the items stay as they were.
  if (!node.isObject() || !node["data"].isArray()) return;
  const Json::Value& data = node["data"];
  int32_t position = 0;
  for (const Json::Value& entry : data) {
    const std::wstring name = ReadListText(entry, "name", 199);
    const std::wstring itemPath = ReadListText(entry, "path", 259);
    EffectItem item{};
    CopyField(name, item.name);
    CopyField(ReadListText(entry, "showName", 199), item.showName);
    if (!IsSafeListText(name) || !JoinDataPath(folder, itemPath, ReadListText(entry, "effect", 199), item.effectPath) ||
        !JoinDataPath(folder, itemPath, ReadListText(entry, "thumbnail", 199), item.thumbnailPath)) {
      std::string utf8;
      WideToUtf8(name.c_str(), utf8);
      LOGW("list item '%s' refused: its paths leave the data folder or do not fit", utf8.c_str());
      continue;
    }
    // A name listed twice keeps the later item, and both positions then lead to it.
    m_items[name] = item;
    // Refused entries use up no position, so the order stays without gaps. Positions beyond the
    // last one read here keep the names of an earlier load.
    m_order[position++] = name;
  }
}

void CEffectLoaderXML::GetListFilePath(EffectCategory category, wchar_t out[MAX_PATH]) {
  std::wstring path = DataFolder();
  if (const char* name = EffectListName(category)) {
    std::wstring wide;
    Utf8ToWide(name, wide);
    path += L"EffectList/" + wide + L".json";
  }
  CopyField(path, out);
}

// The caller's buffer must hold the whole name and its terminator; Save passes 64 bytes.
void CEffectLoaderXML::GetListKey(EffectCategory category, char* out) {
  if (const char* name = EffectListName(category)) std::strcpy(out, name);
}

void CEffectLoaderXML::Save(EffectCategory category) {
  if (!EffectListName(category)) return;
  wchar_t file[MAX_PATH];
  GetListFilePath(category, file);
  char key[64] = {};
  GetListKey(category, key);
  const std::wstring folder = DataFolder();

  CJsonManager json;
  if (!json.Load(file)) return;
  Json::Value& root = json.GetNode(nullptr);
  // A value under the key that is neither null nor an object is not replaced; the list is then not
  // written.
  if (root.isMember(key) && !root[key].isNull() && !root[key].isObject()) {
    json.Save(file);
    return;
  }
  // Noted before the node is asked for, so that the end can tell a node from the file from one
  // that only came up here.
  const bool hadNode = root.isMember(key);
  Json::Value& node = json.GetNode(key);
  if (node.isMember("data") && !node["data"].isArray()) {
    json.Save(file);
    return;
  }
  // A copy, because node["data"] is replaced below while its old entries are still needed as a
  // base.
  const Json::Value old = node.isMember("data") ? node["data"] : Json::Value(Json::arrayValue);
  Json::Value data(Json::arrayValue);
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Json::ArrayIndex i = 0;
    for (const auto& [position, name] : m_order) {
      auto found = m_items.find(name);
      // A position without an item is passed over and leaves no hole, as i counts the entries
      // written and not the positions.
      if (found == m_items.end()) continue;
      const EffectItem& item = found->second;
      // Starting from the old entry keeps members that are not written here. The match is by place
      // in the array, not by name.
      Json::Value entry = i < old.size() && old[i].isObject() ? old[i] : Json::Value(Json::objectValue);
      entry["name"] = Utf8Cut(item.name, MAX_PATH);
      entry["showName"] = Utf8Cut(item.showName, MAX_PATH);
      // Only a package below the data folder keeps its folder and file. The folder is written as
      // the lists come from the store, with backslashes ("Effects\\Scenes\\"); an item directly in
      // the data folder keeps the empty folder it was listed with, which reads back as that folder.
      std::wstring effectPath = item.effectPath;
      // Both stay empty for a path outside the data folder. Below it, "Effects/Scenes/a.zip" gives
      // the folder "Effects\Scenes\" and the file "a.zip".
      std::wstring relFolder, effectFile;
      if (effectPath.compare(0, folder.size(), folder) == 0) {
        const std::wstring relative = effectPath.substr(folder.size());
        const size_t separator = relative.find_last_of(L"\\/");
        if (separator != std::wstring::npos) {
          // The closing separator is part of the folder text, because Load joins folder and file
          // without adding one.
          relFolder = relative.substr(0, separator) + L"\\";
          std::replace(relFolder.begin(), relFolder.end(), L'/', L'\\');
          effectFile = relative.substr(separator + 1);
        } else {
          effectFile = relative;
        }
      }
      entry["path"] = Utf8Cut(relFolder, MAX_PATH);
      entry["effect"] = Utf8Cut(effectFile, MAX_PATH);
      std::wstring thumbnail;
      // Only the file name is kept, since Load joins the thumbnail to the same folder as the
      // effect.
      GetFileNameFromPath(item.thumbnailPath, thumbnail);
      entry["thumbnail"] = Utf8Cut(thumbnail, MAX_PATH);
      data[i++] = entry;
    }
  }
  // A list that has become empty is written as an empty array, so its old entries go. Where there
  // was no data member and there is nothing to write, none is added.
  if (data.empty() && !old.empty()) {
    node["data"] = Json::Value(Json::arrayValue);
  } else if (!data.empty() || node.isMember("data")) {
    node["data"] = data;
  }
  // Takes back a null member left from asking for the node, so saving an empty list adds no key to
  // the file.
  if (!hadNode && node.isNull()) root.removeMember(key);
  json.Save(file);
}

// Null when the position has no name or the name has no item. The pointer leads into m_items, so
// it must not be used once the lock is released or the item erased.
const EffectItem* CEffectLoaderXML::ItemAt(int position) const {
  auto named = m_order.find(position);
  if (named == m_order.end()) return nullptr;
  auto found = m_items.find(named->second);
  return found == m_items.end() ? nullptr : &found->second;
}

int CEffectLoaderXML::GetCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Counts items by name, not positions; the two differ when a name stands at two positions.
  return static_cast<int>(m_items.size());
}

int CEffectLoaderXML::FindIndex(const wchar_t* name) const {
  if (!name) return -1;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The map runs in rising order, so a name held twice gives its lowest position.
  for (const auto& [position, held] : m_order) {
    if (held == name) return position;
  }
  return -1;
}

// As in the getters below, out is overwritten in either case: a position without an item empties
// it, so nothing of an earlier call remains.
void CEffectLoaderXML::GetName(int position, std::wstring& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const EffectItem* item = ItemAt(position);
  out = item ? item->name : L"";
}

void CEffectLoaderXML::GetShowName(int position, std::wstring& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const EffectItem* item = ItemAt(position);
  out = item ? item->showName : L"";
}

void CEffectLoaderXML::GetEffectPath(int position, std::wstring& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const EffectItem* item = ItemAt(position);
  out = item ? item->effectPath : L"";
}

void CEffectLoaderXML::GetThumbnail(int position, std::wstring& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const EffectItem* item = ItemAt(position);
  out = item ? item->thumbnailPath : L"";
}

void CEffectLoaderXML::GetEffectPathByName(const std::wstring& name, std::wstring& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto found = m_items.find(name);
  out = found == m_items.end() ? L"" : found->second.effectPath;
}

bool CEffectLoaderXML::GetItemByName(const std::wstring& name, EffectItem& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto found = m_items.find(name);
  if (found == m_items.end()) return false;
  out = found->second;
  return true;
}

bool CEffectLoaderXML::GetItemByIndex(int position, EffectItem& out) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const EffectItem* item = ItemAt(position);
  if (!item) return false;
  out = *item;
  return true;
}

bool CEffectLoaderXML::AddItem(const EffectItem& item) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const std::wstring name = item.name;
  if (m_items.count(name)) return false;
  // The item count is the next free position as long as the positions run from 0 without gaps and
  // no name stands twice: with items at 0, 1 and 2 the new one gets 3.
  const int32_t position = static_cast<int32_t>(m_items.size());
  m_items[name] = item;
  m_order[position] = name;
  return true;
}

void CEffectLoaderXML::SetItem(int position, const wchar_t* name, const EffectItem& item) {
  if (!name) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto held = m_order.find(position);
  // With the same name already there nothing is copied, so changed fields of the item are not
  // taken over. Otherwise the position gets the new name, and the item it named before stays in
  // m_items.
  if (held != m_order.end() && held->second == name) return;
  m_order[position] = name;
  m_items[name] = item;
}

void CEffectLoaderXML::RemoveItem(const std::wstring& name, bool deleteFile) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto found = m_items.find(name);
  if (found != m_items.end()) {
    // Only a file in a package folder of the effects is ever deleted: a list entry may name any
    // file of the data folder (a recording, the settings file), which stays.
    if (deleteFile) DeleteListedFile(found->second.effectPath);
    // Comes after the file deletion, which still reads the path out of this item.
    m_items.erase(found);
  }
  auto at = std::find_if(m_order.begin(), m_order.end(), [&](const auto& entry) { return entry.second == name; });
  if (at == m_order.end()) return;
  // Map keys cannot be changed, so the later names move down one place and the last position is
  // dropped: 0:A 1:B 2:C without B becomes 0:A 1:C.
  for (auto next = std::next(at); next != m_order.end(); ++at, ++next) at->second = next->second;
  m_order.erase(std::prev(m_order.end()));
}

bool CEffectLoaderXML::SwapItems(const std::wstring& first, const std::wstring& second) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto firstAt = m_order.end(), secondAt = m_order.end();
  for (auto it = m_order.begin(); it != m_order.end(); ++it) {
    // The else keeps one position from serving as both, so a name listed once cannot be swapped
    // with itself and gives false. Both places are found before anything changes, so a missing
    // name leaves the order as it was.
    if (firstAt == m_order.end() && it->second == first)
      firstAt = it;
    else if (secondAt == m_order.end() && it->second == second)
      secondAt = it;
    if (firstAt != m_order.end() && secondAt != m_order.end()) break;
  }
  if (firstAt == m_order.end() || secondAt == m_order.end()) return false;
  std::swap(firstAt->second, secondAt->second);
  return true;
}
