// The open and save dialogs: what the answerer is asked, and how its answer lands in the caller's
// buffer for one name, several names, a buffer too small and a cancel.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "win32/file_dialog.h"

namespace {

struct Script {
  std::vector<Win32FileDialogAnswer> answers;
  std::vector<Win32FileDialogCall> calls;
};

Win32FileDialogAnswer Answer(const Win32FileDialogCall& call, void* context) {
  auto* s = static_cast<Script*>(context);
  s->calls.push_back(call);
  Win32FileDialogAnswer a = s->answers.front();
  s->answers.erase(s->answers.begin());
  return a;
}

std::vector<std::wstring> SplitNulList(const wchar_t* p) {
  std::vector<std::wstring> parts;
  while (*p) {
    parts.emplace_back(p);
    p += parts.back().size() + 1;
  }
  return parts;
}

TEST(FileDialog, AnswersLandInTheBufferAsTheSystemWritesThem) {
  Script script;
  script.answers = {
      {true, L"/home/u/预设", {L"a.json"}, 1},
      {true, L"/home/u/预设/", {L"a.json", L"b.json", L"c"}, 1},
      {true, L"/srv", {L"x.swf", L"y.png"}, 2},
      {false, L"", {}, 1},
      {true, L"/" + std::wstring(300, L'd'), {L"a.json"}, 1},
  };
  Win32SetFileDialogAnswerer(&Answer, &script);
  std::vector<wchar_t> buffer(520, L'\0');
  const wchar_t filter[] = L"美颜文件(*.json)\0*.json\0";
  const wchar_t twoFilters[] = L"png(*.png)\0*.png\0swf(*.swf)\0*.swf\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrFilter = filter;
  ofn.lpstrTitle = L"生成文件";
  std::wcscpy(buffer.data(), L"key.json");

  // One name: the full path, the folder given its separator.
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(buffer.data(), L"/home/u/预设/a.json");
  EXPECT_STREQ(buffer.data() + ofn.nFileOffset, L"a.json");
  EXPECT_STREQ(buffer.data() + ofn.nFileExtension, L"json");
  ASSERT_EQ(script.calls.size(), 1u);
  EXPECT_TRUE(script.calls[0].save);
  EXPECT_EQ(script.calls[0].initialName, L"key.json");
  EXPECT_EQ(script.calls[0].title, L"生成文件");
  ASSERT_EQ(script.calls[0].filters.size(), 1u);
  EXPECT_EQ(script.calls[0].filters[0].second, L"*.json");

  // Several names with multiple selection: folder, then each name, NUL-separated.
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  buffer[0] = L'\0';
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(SplitNulList(buffer.data()), (std::vector<std::wstring>{L"/home/u/预设/", L"a.json", L"b.json", L"c"}));
  EXPECT_STREQ(buffer.data() + ofn.nFileOffset, L"a.json");
  EXPECT_FALSE(script.calls[1].save);

  // Without multiple selection only the first name comes back; the picked filter is reported.
  ofn.Flags = OFN_EXPLORER;
  ofn.lpstrFilter = twoFilters;
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_STREQ(buffer.data(), L"/srv/x.swf");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(script.calls[2].filters.size(), 2u);

  // Cancel: FALSE and no error.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // An answer longer than the buffer: FALSE, the size needed in the first characters.
  std::vector<wchar_t> small(64, L'\0');
  ofn.lpstrFile = small.data();
  ofn.nMaxFile = static_cast<DWORD>(small.size());
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(static_cast<size_t>(small[0]), 1 + 300 + 1 + 6 + 1);

  // Without an answerer nobody chooses; a bad request is refused before anyone is asked.
  Win32SetFileDialogAnswerer(nullptr, nullptr);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_FALSE(GetOpenFileNameW(nullptr));
  ofn.nMaxFile = 0;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(script.calls.size(), 5u);
}

}  // namespace
