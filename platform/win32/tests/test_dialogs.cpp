// The message box and the folder browser: what their answerers are asked, and what the callers
// get back for each answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/dialogs.h"
#include "win32/messages.h"

namespace {

TEST(Dialogs, AMessageBoxIsAnsweredByItsAnswerer) {
  std::vector<Win32MessageBoxCall> calls;
  Win32SetMessageBoxAnswerer(
      [](const Win32MessageBoxCall& call, void* context) {
        static_cast<std::vector<Win32MessageBoxCall>*>(context)->push_back(call);
        // Not the 1 that an unanswered MB_OK box gives, so it shows that the answerer's value
        // comes back as it is.
        return 7;
      },
      &calls);
  // A made-up handle that is only compared, to see that the owner is passed on.
  HWND owner = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
  EXPECT_EQ(MessageBoxW(owner, L"模块已在使用中", L"error", MB_OK | MB_ICONERROR), 7);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), 7);
  Win32SetMessageBoxAnswerer(nullptr, nullptr);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, owner);
  EXPECT_EQ(calls[0].text, L"模块已在使用中");
  EXPECT_EQ(calls[0].caption, L"error");
  // MB_OK is zero, so only the icon flag remains.
  EXPECT_EQ(calls[0].type, MB_ICONERROR);
  EXPECT_EQ(calls[1].text, L"");
  // Without an answerer the box is written out and answered OK.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

TEST(Dialogs, TheFolderBrowserGivesTheAnswersPathOrNone) {
  // The answers are used up from the front, one for each browse. Taking from an empty list is
  // undefined, so a test needs as many answers as browses before the answerer is removed.
  struct Script {
    std::vector<Win32FolderAnswer> answers;
    std::vector<std::wstring> titles;
  } script;
  using Kind = Win32FolderAnswer::Kind;
  script.answers = {{Kind::kFolder, L"/srv/安装/"},
                    {Kind::kNoPath, L""},
                    {Kind::kCancelled, L""},
                    {Kind::kFolder, L"/" + std::wstring(400, L'x')}};
  Win32SetFolderAnswerer(
      [](const BROWSEINFOW& info, void* context) {
        auto* s = static_cast<Script*>(context);
        s->titles.push_back(info.lpszTitle);
        Win32FolderAnswer answer = s->answers.front();
        s->answers.erase(s->answers.begin());
        return answer;
      },
      &script);
  BROWSEINFOW info{};
  info.lpszTitle = L"选择目录";
  wchar_t path[MAX_PATH];

  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(SHGetPathFromIDListW(item, path));
  EXPECT_STREQ(path, L"/srv/安装/");
  ILFree(item);
  item = SHBrowseForFolderW(&info);
  ASSERT_NE(item, nullptr) << "a choice, but not of a folder of the file system";
  // A choice without a path still gives an item to free, but the conversion fails and empties the
  // buffer, which held the first folder until now.
  EXPECT_FALSE(SHGetPathFromIDListW(item, path));
  EXPECT_STREQ(path, L"");
  ILFree(item);
  // A cancel gives null, so there is no item to free.
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  item = SHBrowseForFolderW(&info);
  EXPECT_TRUE(SHGetPathFromIDListW(item, path));
  // The answer has 401 characters, the slash and 400 letters. It is cut to MAX_PATH - 1, which
  // leaves room for the terminator.
  EXPECT_EQ(std::wstring(path).size(), static_cast<size_t>(MAX_PATH - 1));
  ILFree(item);
  // Freeing null must be harmless.
  ILFree(nullptr);
  // Four titles for four browses: the cancelled one was asked as well.
  EXPECT_EQ(script.titles, std::vector<std::wstring>(4, L"选择目录"));

  // Without an answerer nobody chooses: cancelled.
  Win32SetFolderAnswerer(nullptr, nullptr);
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
}

}  // namespace
