/*
 * Builds file names from arbitrary text and checks where a path lies. Building replaces unsafe
 * characters one for one, then cuts the name, not the extension, by its UTF-8 size. The check
 * compares normalised paths as text and does not touch the disk.
 */
#include "core/SafeFileName.h"

#include <filesystem>

#include "win32/base.h"

namespace {

constexpr size_t kMaxComponentBytes = 255;

bool IsUnsafe(wchar_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case L'/':
    case L'\\':
    case L':':
    case L'*':
    case L'?':
    case L'"':
    case L'<':
    case L'>':
    case L'|':
      return true;
    default:
      return false;
  }
}

size_t Utf8Length(wchar_t c) {
  auto u = static_cast<uint32_t>(c);
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (u < 0x10000) return 3;
  return 4;
}

std::filesystem::path ToPath(const std::wstring& text) { return std::filesystem::path(WideToUtf8(text)); }

}  // namespace

std::wstring MakeSafeFileName(const std::wstring& name, const std::wstring& extension) {
  std::wstring safe;
  safe.reserve(name.size());
  for (wchar_t c : name) safe.push_back(IsUnsafe(c) ? L'_' : c);
  // Tested before the extension is joined, so an empty name with ".json" gives "_.json", not the
  // bare ".json".
  if (safe.empty() || safe == L"." || safe == L"..") safe.insert(safe.begin(), L'_');

  std::wstring ext;
  for (wchar_t c : extension) ext.push_back(IsUnsafe(c) ? L'_' : c);
  size_t budget = kMaxComponentBytes;
  // Stops at zero because the unsigned budget would otherwise wrap. ".json" leaves 250 bytes,
  // enough for 83 three-byte characters (249); the 84th is dropped whole.
  for (wchar_t c : ext) budget -= budget >= Utf8Length(c) ? Utf8Length(c) : budget;
  size_t used = 0, keep = 0;
  for (; keep < safe.size(); ++keep) {
    size_t n = Utf8Length(safe[keep]);
    if (used + n > budget) break;
    used += n;
  }
  safe.resize(keep);
  std::wstring component = safe + ext;
  if (component.empty() || component == L"." || component == L"..") component = L"_" + ext;
  return component;
}

std::wstring MakeFilePathInFolder(const std::wstring& folder, const std::wstring& name, const std::wstring& extension) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'/') path.push_back(L'/');
  return path + MakeSafeFileName(name, extension);
}

// Normalising first resolves "..": "/a/b/../c.json" becomes "/a/c.json", which lies in "/a" and
// not in "/a/b".
bool IsFileDirectlyInFolder(const std::wstring& path, const std::wstring& folder) {
  if (path.empty() || folder.empty()) return false;
  std::filesystem::path file = ToPath(path).lexically_normal();
  std::filesystem::path dir = ToPath(folder).lexically_normal();
  std::filesystem::path leaf = file.filename();
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  // "a/b/" normalises with an empty last component; compare folders without it.
  std::filesystem::path parent = file.parent_path();
  if (!dir.empty() && dir.filename().empty()) dir = dir.parent_path();
  return parent == dir;
}
