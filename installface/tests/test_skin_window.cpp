// The skinned installer window driven by a test installer as a script drives it: pages, controls,
// bound functions and timers, the folder dialog, the page loop, the progress mirror, the window's
// frame handling, the end of the process, and what bad stack input does.
#include <algorithm>
#include <string>
#include <vector>

#include "InstallfaceTest.h"
#include "child_scenario.h"
#include "duilib/CControlUI.h"
#include "edition.h"
#include "win32/windows.h"

namespace installface_test {
namespace {

using DuiLib::CUITestDriver;

constexpr UINT WM_NCHITTEST = 0x0084;

// Follows one installation in the order a script uses: make the window, bind the controls, run the
// page loop, take over the installer's progress, finish. Each part starts from the page that the
// part before it left.
TEST_F(InstallfaceTest, AScriptTakesTheUserFromTheLicenceThroughTheInstallationToTheEnd) {
  HWND skin = InitSkin();
  ASSERT_TRUE(IsWindow(skin));
  EXPECT_FALSE(IsWindowVisible(skin)) << "hidden until the page loop shows it";
  // The window, its timers and the replaced window procedures go on working between calls, so the
  // installer must not unload the plug-in after each one.
  EXPECT_TRUE(Host().PluginKeptLoaded());
  EXPECT_EQ(Host().TellPlugin(NSPIM_UNLOAD), 0u);

  // The script's functions, as .onGUIInit binds them.
  Run("ShowLicense", {L"licenceText", L"licence.txt"});
  // The script names a function by a number written as text. The binding comes before the function
  // is defined, since the number is used only when the control is clicked.
  Run("OnControlBindNSISScript", {L"agreeServiceAgreementBtn", L"21"});
  Run("OnControlBindNSISScript", {L"installBtn", L"22"});
  Host().DefineFunction(21, [&] { Send(L"WM_SETUPAGREESERVICE"); });
  Host().DefineFunction(22, [&] { Send(L"WM_SETUPSTARTINSTALL"); });
  // The user, while the page loop runs: the install button does nothing before the agreement.
  auto driver = std::make_unique<CUITestDriver>(&Skin(skin)->GetPaintManager());
  CUITestDriver& ui = *driver;
  Host().DefineFunction(30, [&] {
    // Stops its own timer first, or a later tick could run the whole sequence again. The call list
    // below expects 30 just once.
    Run("SETUPKillTimer", {L"30"});
    EXPECT_FALSE(ui.IsEnabled(L"installBtn"));
    // The click itself succeeds, but function 22 is not run for it: the call list holds a single
    // 22, from the click after the agreement.
    EXPECT_TRUE(ui.Click(L"installBtn"));
    EXPECT_TRUE(ui.Click(L"agreeServiceAgreementBtn"));
    EXPECT_TRUE(ui.IsEnabled(L"installBtn"));
    // Runs function 22, whose message asks the page loop to end. The loop acts on that only when
    // another message arrives, so without the post below it could go on waiting.
    EXPECT_TRUE(ui.Click(L"installBtn"));
    PostMessageW(skin, WM_NULL, 0, 0);  // the loop's next message
  });
  // Armed before ShowPage, because that call does not return until the loop ends and the clicks
  // have to happen inside it.
  Run("SETUPCreatTimer", {L"30", L"10"});
  Run("ShowPage");
  EXPECT_TRUE(IsWindowVisible(skin));
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 1) << "the progress page";
  EXPECT_EQ(Host().FunctionCalls(), (std::vector<int>{30, 21, 22}));
  EXPECT_EQ(ui.GetText(L"licenceText").substr(0, 6), L"软件许可协议");

  // The install section, on the installer's second thread, moves the installer's progress bar.
  const size_t paintsBefore = Host().ReceivedBy(Host().InstallerWindow(), WM_PAINT).size();
  Run("StartInstall", {L"installProgress"});
  // Starts with ones, so that the zeros checked below must come from GetWindowRect and not from a
  // call that left the rectangle alone.
  RECT rect{1, 1, 1, 1};
  GetWindowRect(Host().InstallerWindow(), &rect);
  EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0);
  // With an empty rectangle and the tool window style, the installer's own window takes no room on
  // the screen and no button on the taskbar.
  EXPECT_EQ(GetWindowLongPtrW(Host().InstallerWindow(), GWL_EXSTYLE), WS_EX_TOOLWINDOW);
  std::vector<LRESULT> results;
  Host().RunSection([&] {
    // 29999 is one short of the end at 30000, so the bar moves while the tab stays on page 1. The
    // last step is sent by itself further down to show that it alone turns the page.
    for (int position : {0, 12000, 29999}) {
      results.push_back(Host().SetProgress(position));
      results.push_back(Host().SetListItemText(0, L"解压：CastHelper"));
    }
  });
  // Six answers, two for each of the three positions. All are 0, which the skin gives for the
  // progress and for the list text alike.
  EXPECT_EQ(results, std::vector<LRESULT>(6, 0));
  EXPECT_EQ(ui.GetValue(L"installProgress"), 29999);
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 1);
  EXPECT_EQ(Host().SetProgress(30000), 0);
  EXPECT_EQ(ui.GetValue(L"installProgress"), 30000);
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 2) << "the finish page at the end";

  // The installer's own windows never show and never see what the skin took over, even when the
  // installer sizes its window again.
  MoveWindow(Host().InstallerWindow(), 10, 10, 500, 390, TRUE);
  // Asks for a repaint, which would bring WM_PAINT to a visible window as soon as the messages are
  // pumped.
  for (HWND window : {Host().ProgressBar(), Host().ListView()}) InvalidateRect(window, nullptr, TRUE);
  NsisTestHost::Pump();
  for (HWND window : {Host().InstallerWindow(), Host().ProgressBar(), Host().ListView()})
    EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(Host().ReceivedBy(Host().InstallerWindow(), WM_PAINT).size(), paintsBefore);
  // The host records what reaches the installer's own window procedures. An empty list means that
  // the skin answered the message and did not pass it on.
  EXPECT_TRUE(Host().ReceivedBy(Host().ProgressBar(), PBM_SETPOS).empty());
  EXPECT_TRUE(Host().ReceivedBy(Host().ListView(), LVM_SETITEMTEXTW).empty());

  // The driver works on the window's paint manager, so it must go before the window does.
  driver.reset();
  EXPECT_TRUE(Send(L"WM_SETUPFINISHEDINSTALL").empty());
  NsisTestHost::Pump();
  EXPECT_FALSE(IsWindow(skin));
  EXPECT_EQ(RunInt("FindControl", {L"installBtn"}), -1) << "the window is gone, and nothing points at it";
}

TEST_F(InstallfaceTest, PageMessagesMoveWithinTheInstallTabLayout) {
  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  // From page 0, back stays at 0, two steps forward reach page 2, a third stays there, and back
  // gives 1. The lower-case row shows that message names are compared without regard to case, and
  // the unknown name leaves the page alone.
  const struct {
    const wchar_t* message;
    int page;
  } steps[] = {{L"WM_SETUPBACK", 0}, {L"WM_SETUPNEXT", 1}, {L"wm_setupnext", 2},
               {L"WM_SETUPNEXT", 2}, {L"WM_SETUPBACK", 1}, {L"WM_SETUPUNKNOWN", 1}};
  for (const auto& step : steps) {
    EXPECT_TRUE(Send(step.message).empty()) << step.message;
    EXPECT_EQ(ui.GetCurSel(L"wizardTab"), step.page) << step.message;
  }
  // What the window answers the sender: -1 without such a tab layout, and for back on the first page.
  const std::wstring other = L"otherTab", tab = L"wizardTab";
  // Sent straight to the window, because the script's call pushes nothing and so hides the answer.
  // The first parameter carries a pointer to the layout's name, so the two strings must live
  // through the calls.
  EXPECT_EQ(SendMessageW(skin, 0x77B, reinterpret_cast<WPARAM>(other.c_str()), 0), -1);
  EXPECT_EQ(SendMessageW(skin, 0x77A, reinterpret_cast<WPARAM>(other.c_str()), 0), -1);
  // The steps above ended on page 1, so the first call goes back to page 0 and answers 0, and the
  // second has nowhere to go and answers -1.
  EXPECT_EQ(SendMessageW(skin, 0x77A, reinterpret_cast<WPARAM>(tab.c_str()), 0), 0);
  EXPECT_EQ(SendMessageW(skin, 0x77A, reinterpret_cast<WPARAM>(tab.c_str()), 0), -1);
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 0);

  EXPECT_TRUE(Send(L"WM_SETUPMIN").empty());
  EXPECT_TRUE(IsIconic(skin));
  // Uninstalling ends the page loop at its next message, as installing does; the guard timer would
  // close the window instead if it did not.
  Host().DefineFunction(99, [&] { Send(L"WM_SETUPCLOSE"); });
  // Twenty seconds are far more than a working loop needs. The timer fires only if the loop fails
  // to end, and it keeps the test from hanging then.
  Run("SETUPCreatTimer", {L"99", L"20000"});
  Send(L"WM_SETUPSTARTUNINSTALL");
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 1);
  // Posted before ShowPage, since nothing after that call runs until it returns. The message waits
  // in the queue and gives the loop its chance to notice the end.
  PostMessageW(skin, WM_NULL, 0, 0);
  Run("ShowPage");
  EXPECT_TRUE(IsWindow(skin));
  EXPECT_TRUE(Host().FunctionCalls().empty());

  // The driver made by Ui must let go of the window before the cancel message destroys it.
  DropUi();
  // Cancel pushes a "0", unlike the page messages above, which push nothing, so a script has to
  // pop one value after it.
  EXPECT_EQ(Send(L"WM_SETUPCANCEL"), std::vector<std::wstring>{L"0"});
  NsisTestHost::Pump();
  EXPECT_FALSE(IsWindow(skin));
}

TEST_F(InstallfaceTest, ControlDataIsReadAndChangedByName) {
  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  EXPECT_EQ(RunInt("FindControl", {L"installBtn"}), 0);
  EXPECT_EQ(RunInt("FindControl", {L"noSuchControl"}), -1);
  EXPECT_EQ(Run("GetControlData", {L"titleLabel", L"TEXT"}), std::vector<std::wstring>{L"安装向导"});
  // The kind of data is compared without regard to case, but an unknown kind pushes nothing, and
  // neither does an unknown control. A script that pops after such a call takes a value that was
  // not meant for it.
  EXPECT_TRUE(Run("GetControlData", {L"titleLabel", L"width"}).empty());
  EXPECT_TRUE(Run("GetControlData", {L"noSuchControl", L"text"}).empty());

  // An option read both ways: "selected" is 1 when selected, the option-state message 0.
  EXPECT_EQ(Run("GetControlData", {L"agreeServiceAgreementBtn", L"selected"}), std::vector<std::wstring>{L"0"});
  EXPECT_EQ(Send(L"WM_SETUPOPTIONSTATE", L"agreeServiceAgreementBtn"), std::vector<std::wstring>{L"1"});
  ASSERT_TRUE(ui.Click(L"agreeServiceAgreementBtn"));
  EXPECT_EQ(Run("GetControlData", {L"agreeServiceAgreementBtn", L"selected"}), std::vector<std::wstring>{L"1"});
  EXPECT_EQ(Send(L"WM_SETUPOPTIONSTATE", L"agreeServiceAgreementBtn"), std::vector<std::wstring>{L"0"});
  EXPECT_TRUE(Send(L"WM_SETUPOPTIONSTATE", L"noSuchControl").empty());
  EXPECT_EQ(Run("GetControlData", {L"installBtn", L"selected"}), std::vector<std::wstring>{L"0"}) << "not an option";

  // Each row starts from the state the row before it left and lists everything expected
  // afterwards, so a change to the wrong property shows too. An empty text or "error" in any case
  // leaves the text and image alone. Enabling and showing accept only "true" or "false" in any
  // case: "maybe" keeps the control disabled after "FALSE". Kinds that are not known change
  // nothing.
  const struct {
    const wchar_t* data;
    const wchar_t* kind;
    std::wstring text, image;
    bool enabled, visible;
  } steps[] = {
      {L"新的状态", L"text", L"新的状态", L"img/status.png", true, true},
      {L"ERROR", L"text", L"新的状态", L"img/status.png", true, true},
      {L"", L"Text", L"新的状态", L"img/status.png", true, true},
      {L"img/busy.png", L"bkimage", L"新的状态", L"img/busy.png", true, true},
      {L"error", L"changebkimage", L"新的状态", L"img/busy.png", true, true},
      {L"img/done.png", L"ChangeBkImage", L"新的状态", L"img/done.png", true, true},
      {L"FALSE", L"enable", L"新的状态", L"img/done.png", false, true},
      {L"maybe", L"enable", L"新的状态", L"img/done.png", false, true},
      {L"True", L"ENABLE", L"新的状态", L"img/done.png", true, true},
      {L"false", L"visible", L"新的状态", L"img/done.png", true, false},
      {L"yes", L"visible", L"新的状态", L"img/done.png", true, false},
      {L"https://example.com", L"link", L"新的状态", L"img/done.png", true, false},
      {L"x", L"colour", L"新的状态", L"img/done.png", true, false},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(Run("SetControlData", {L"status", step.data, step.kind}).empty());
    DuiLib::CControlUI* status = ui.Find(L"status");
    EXPECT_EQ(status->GetText(), step.text) << step.kind << " " << step.data;
    EXPECT_EQ(status->GetBkImage(), step.image) << step.kind << " " << step.data;
    EXPECT_EQ(status->IsEnabled(), step.enabled) << step.kind << " " << step.data;
    EXPECT_EQ(ui.IsVisible(L"status"), step.visible) << step.kind << " " << step.data;
  }
  EXPECT_TRUE(Run("SetControlData", {L"noSuchControl", L"x", L"text"}).empty());
}

TEST_F(InstallfaceTest, TheLicenceComesFromTheSkinFolderAsText) {
  TempFolder skinFolder;
  // Works on a copy, so that a licence can be added without touching the shared skin folder.
  // Without the recursive option only the files directly in the folder are copied, not its
  // subfolders.
  std::filesystem::copy(WideToUtf8(SkinFolder()), skinFolder.path());
  // The change of letter after 2000 characters makes the place of the cut visible: 2599 characters
  // are 2000 of the first letter and 599 of the second.
  skinFolder.Write("long.txt", std::string(2000, 'a') + std::string(3000, 'b'));
  // The window handle comes back as a number on the stack, so it is widened before it is turned
  // into a handle again.
  const int handle = RunInt("InitSETUPSkinEngine", {Utf8ToWide(skinFolder.path() + "/"), L"install.xml", L"wizardTab"});
  CUITestDriver& ui = Ui(reinterpret_cast<HWND>(static_cast<intptr_t>(handle)));
  Run("ShowLicense", {L"licenceText", L"licence.txt"});
  const std::wstring licence = L"软件许可协议\n第一条：本软件免费。\nSecond line.\n";
  EXPECT_EQ(ui.GetText(L"licenceText"), licence);

  // A missing file or control leaves everything as it was; a long licence is cut to 2599 characters.
  Run("ShowLicense", {L"licenceText", L"missing.txt"});
  // Names a licence that does exist, so the unchanged text is due to the missing control and not
  // to a missing file.
  Run("ShowLicense", {L"noSuchControl", L"long.txt"});
  EXPECT_EQ(ui.GetText(L"licenceText"), licence);
  Run("ShowLicense", {L"licenceText", L"long.txt"});
  EXPECT_EQ(ui.GetText(L"licenceText"), std::wstring(2000, L'a') + std::wstring(599, L'b'));
  // Read back through the script, a text stops at 259 characters.
  EXPECT_EQ(Run("GetControlData", {L"licenceText", L"text"}), std::vector<std::wstring>{std::wstring(259, L'a')});
}

TEST_F(InstallfaceTest, BoundControlsAndScriptTimersRunTheirFunctions) {
  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  Run("OnControlBindNSISScript", {L"browseBtn", L"5"});
  Run("OnControlBindNSISScript", {L"folderEdit", L"7"});
  // Reads as 0, which stands for no function, so the click further down runs nothing.
  Run("OnControlBindNSISScript", {L"agreeServiceAgreementBtn", L"not a number"});
  ASSERT_TRUE(ui.Click(L"browseBtn"));
  Run("OnControlBindNSISScript", {L"browseBtn", L"6"});  // replaces the first
  ASSERT_TRUE(ui.Click(L"browseBtn"));
  // Each letter typed is a change of its own, so two letters run function 7 twice.
  ASSERT_TRUE(ui.Type(L"folderEdit", L"ab"));
  ASSERT_TRUE(ui.Click(L"agreeServiceAgreementBtn"));  // bound to no function
  ASSERT_TRUE(ui.Click(L"btnClose"));                  // not bound
  // One 5 from the first binding, one 6 from the binding that replaced it, and two 7s from the
  // typing. The last two clicks add nothing.
  EXPECT_EQ(Host().FunctionCalls(), (std::vector<int>{5, 6, 7, 7}));
  EXPECT_GE(ui.CountOf(L"selectchanged"), 1) << "other notifications run nothing";

  // A script timer runs its function on every tick until it is killed.
  Host().ClearFunctionCalls();
  Run("SETUPCreatTimer", {L"8", L"10"});
  auto ticks = [&] {
    const std::vector<int> calls = Host().FunctionCalls();
    return std::count(calls.begin(), calls.end(), 8);
  };
  // Three ticks show that the timer repeats and does not fire just once. The 30000 is only a limit
  // for a slow machine, as the wait ends at the third tick.
  EXPECT_TRUE(ui.PumpUntil([&] { return ticks() >= 3; }, 30000));
  Run("SETUPKillTimer", {L"8"});
  // KillTimer answers false when there is no timer with that id, so it serves here as a question.
  EXPECT_FALSE(KillTimer(skin, 8)) << "no longer armed";
  // No timer without an id or an interval.
  for (const auto& args :
       std::vector<std::vector<std::wstring>>{{L"9", L"0"}, {L"0", L"10"}, {L"x", L"10"}, {L"9", L"-5"}}) {
    Run("SETUPCreatTimer", args);
    // The rows could arm only these two ids, since "x" reads as 0. Both are asked after every row.
    EXPECT_FALSE(KillTimer(skin, 9));
    EXPECT_FALSE(KillTimer(skin, 0));
  }
}

TEST_F(InstallfaceTest, TheFolderDialogsAnswerReachesTheScript) {
  HWND skin = InitSkin();
  using Kind = Win32FolderAnswer::Kind;
  // A slash at the end is taken off, so the script can add its own, but not from "/", which would
  // become empty. A cancelled dialog and a choice without a path both give -1, and the script
  // cannot tell them apart.
  const struct {
    Win32FolderAnswer answer;
    std::wstring pushed;
  } cases[] = {
      {{Kind::kFolder, L"/data/Live Apps/"}, L"/data/Live Apps"},
      {{Kind::kFolder, L"/data/Live Apps"}, L"/data/Live Apps"},
      {{Kind::kFolder, L"/"}, L"/"},
      {{Kind::kCancelled, L""}, L"-1"},
      {{Kind::kNoPath, L""}, L"-1"},
  };
  for (const auto& c : cases) {
    // The answer is set beforehand, because the export returns only after the dialog has been
    // answered.
    Host().AnswerFolderBrowser(c.answer);
    EXPECT_EQ(Run("SelectFolderDialog", {L"选择安装目录"}), std::vector<std::wstring>{c.pushed}) << c.answer.path;
  }
  for (const NsisTestHost::FolderRequest& request : Host().FolderRequests()) {
    EXPECT_EQ(request.owner, skin);
    EXPECT_EQ(request.title, L"选择安装目录");
    EXPECT_EQ(request.flags, 0x245u);
    EXPECT_FALSE(request.hasRoot);
  }
  // Without this count the loop above would pass even if no dialog had been opened.
  EXPECT_EQ(Host().FolderRequests().size(), std::size(cases));
}

TEST_F(InstallfaceTest, AgreementNeedsBothItsControls) {
  // Before any skin, and in a skin without the install button, the script is told in a box.
  Send(L"WM_SETUPAGREESERVICE");
  InitSkin(L"bare.xml");
  Send(L"WM_SETUPAGREESERVICE");
  const std::vector<Win32MessageBoxCall> boxes = Host().MessageBoxes();
  // One box for each of the two messages. The agreement control is looked for first, so without a
  // skin it is the one named and the button is not mentioned as well.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, L"no agreeServiceAgreementBtn");
  EXPECT_EQ(boxes[1].text, L"no installBtn");
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, L"error");
    EXPECT_EQ(box.owner, nullptr);
  }
  // The same skin has no tab layout: page moves change nothing.
  EXPECT_TRUE(Send(L"WM_SETUPNEXT").empty());
}

TEST_F(InstallfaceTest, AUrlIsOpenedOnlyWhenItIsAWebAddress) {
  ScopedEnv system("LIVECOMPANION_SYSTEM_DIR", SystemFolderWith({"explorer"}).c_str());
  InitSkin();
  // The ampersand, the question mark, the blank and the quotes would break a command line that was
  // split again or given to a shell. The record below shows the address arriving whole.
  const std::wstring url = L"http://example.com/live?room=1&name=\"a b\"";
  EXPECT_TRUE(Send(L"WM_SETUPOPENURL", url).empty());
  for (const wchar_t* refused : {L"https://example.com", L"see http://example.com", L"", L"file:///etc/passwd"})
    EXPECT_EQ(Send(L"WM_SETUPOPENURL", refused), std::vector<std::wstring>{L"url error"}) << refused;
  const std::vector<Start> starts = WaitForStarts(system_ / "explorer", 1);
  // One start for the five messages: the four refused addresses add none.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"explorer", WideToUtf8(url)})) << "one argument, as given";
}

TEST_F(InstallfaceTest, TheProgressMirrorMovesOnePageForEachEnd) {
  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  Run("StartInstall", {L"installProgress"});
  Run("StartUninstall", {L"installProgress"});  // a second take-over changes nothing
  // Every arrival at 30000 moves one page, from 0 to 1 and from 1 to 2, and on the last page it
  // changes nothing. Positions are held within 0 and 30000, so -5 shows as 0 and 40000 as 30000.
  // The answer is 0 in every row.
  const struct {
    int position;
    LRESULT result;
    int value, page;
  } steps[] = {{100, 0, 100, 0},     {30000, 0, 30000, 1}, {30000, 0, 30000, 2},
               {30000, 0, 30000, 2}, {-5, 0, 0, 2},        {40000, 0, 30000, 2}};
  for (const auto& step : steps) {
    EXPECT_EQ(Host().SetProgress(step.position), step.result) << step.position;
    EXPECT_EQ(ui.GetValue(L"installProgress"), step.value) << step.position;
    EXPECT_EQ(ui.GetCurSel(L"wizardTab"), step.page) << step.position;
  }
  // Other messages still reach the installer's own procedures.
  SendMessageW(Host().ProgressBar(), WM_USER + 7, 1, 2);
  EXPECT_EQ(Host().ReceivedBy(Host().ProgressBar(), WM_USER + 7).size(), 1u);

  // Without the progress control the position is dropped, but the end still moves the page.
  Send(L"WM_SETUPBACK");
  Run("StartInstall", {L"noSuchProgress"});
  EXPECT_EQ(Host().SetProgress(500), 0);
  // Still the value from the last row above: position 500 was meant for a control that does not
  // exist and touches no other one.
  EXPECT_EQ(ui.GetValue(L"installProgress"), 30000);
  EXPECT_EQ(Host().SetProgress(30000), 0);
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 2);
  // Without the skin window the end has no page to move.
  DropUi();
  // The driver is dropped first, since it must not outlive the window it looks into.
  DestroyWindow(skin);
  NsisTestHost::Pump();
  // The skin still answers for the installer's progress bar, now with -1. The check below shows
  // that the position is not handed on to the installer's bar either.
  EXPECT_EQ(Host().SetProgress(30000), -1);
  EXPECT_TRUE(Host().ReceivedBy(Host().ProgressBar(), PBM_SETPOS).empty());
}

TEST_F(InstallfaceTest, TheFramelessWindowAnswersHitTestsFromItsLayout) {
  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  const RECT label = ui.Find(L"titleLabel")->GetPos(), text = ui.Find(L"titleText")->GetPos();
  const RECT button = ui.Find(L"btnMin")->GetPos(), space = ui.Find(L"titleSpace")->GetPos();
  // The message carries screen coordinates packed into its last parameter, while the table is
  // written in window coordinates, so each point is converted first.
  auto hit = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(skin, &p);
    return SendMessageW(skin, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // Near an edge or a corner the normal window answers with a sizing code, 10 to 17. A maximised
  // window cannot be sized, so the same points answer by the layout instead: 2, by which the
  // window can be dragged, or 1 for ordinary content. In the title row the label and the space
  // drag the window, while the text and the button do not.
  const struct {
    int x, y;
    LRESULT normal, maximised;
  } points[] = {
      {2, 2, 13, 2},
      {477, 2, 14, 1},
      {240, 2, 12, 1},
      {2, 357, 16, 1},
      {477, 357, 17, 1},
      {240, 357, 15, 1},
      {2, 200, 10, 1},
      {477, 200, 11, 1},
      {label.left + 20, 20, 2, 2},
      {text.left + 5, 20, 1, 1},
      {button.left + 5, 20, 1, 1},
      {space.left + 5, 20, 2, 2},
      {240, 200, 1, 1},
  };
  for (const auto& p : points) EXPECT_EQ(hit(p.x, p.y), p.normal) << p.x << "," << p.y;
  // Sets only the style bit and does not resize the window, so the points of the table still lie
  // where they did.
  SetWindowLongPtrW(skin, GWL_STYLE, GetWindowLongPtrW(skin, GWL_STYLE) | WS_MAXIMIZE);
  for (const auto& p : points) EXPECT_EQ(hit(p.x, p.y), p.maximised) << p.x << "," << p.y << " maximised";

  // Compares three bits at once: the caption must be gone and both clipping styles must be there.
  EXPECT_EQ(GetWindowLongPtrW(skin, GWL_STYLE) & (WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

TEST_F(InstallfaceTest, ExitingTheSkinEngineEndsTheInstallerAtOnce) {
  InitSkin();
  // The call ends the whole process, so it is made in a child. The text after it is reached only
  // if the process survived, and it then reports the failure.
  ExpectInAChild([&] {
    Host().Call("ExitSETUPSkinEngine");
    return std::string("the process went on after ExitSETUPSkinEngine");
  });
}

TEST_F(InstallfaceTest, BadStackInputNeverCrashesAndReadsByItsRules) {
  // Before the skin engine is made, the calls use their own stack; there is no window to act on.
  EXPECT_EQ(RunInt("FindControl"), -1);
  EXPECT_TRUE(Run("SETUPSendMessage").empty());
  Run("ShowPage");  // no window: returns at once
  // Every export with no stack and no installer services at all.
  for (const char* name : {"InitSETUPSkinEngine",
                           "InitSETUPMessageBox",
                           "FindControl",
                           "ShowLicense",
                           "OnControlBindNSISScript",
                           "GetControlData",
                           "SetControlData",
                           "SETUPCreatTimer",
                           "SETUPKillTimer",
                           "SelectFolderDialog",
                           "ShowPage",
                           "SETUPSendMessage",
                           "StartInstall",
                           "StartUninstall",
                           "CheckOldInstallationPackageOfKinmateRegKey",
                           "UnOldInstallationPackage",
                           "GetOldInstallationPackagePath",
                           "GetCurrentInstallationPackagePath",
                           "CheckCurrentInstallPath",
                           "DeleteKinmateFiles",
                           "UpdateEnvironment",
                           "Check360ProcessExist",
                           "CheckEffectFileExist",
                           "KillAnchorAssistantProcess",
                           "KillGuardAssistantProcess",
                           "KillOtherProcess",
                           "KillADBProcess",
                           "KillAssistantProcess",
                           "DetectionOfDLLOccupiedByProcess",
                           "RegisterFireWall",
                           "RegisterProcessFireWall",
                           "RegisterFilter",
                           "RegisterCertificate",
                           "StartGuardAssistantProcess"}) {
    // ExitSETUPSkinEngine is left out of the list because it would end the test's own process.
    EXPECT_TRUE(Host().CallWithoutStack(name)) << name;
  }
  // Handles whatever the calls above left in the queue, so that it cannot disturb the checks that
  // follow.
  NsisTestHost::Pump();
  // A layout that cannot be built makes no window: 0 is pushed and the window exports find nothing.
  EXPECT_EQ(RunInt("InitSETUPSkinEngine", {SkinFolder(), L"missing.xml", L"wizardTab"}), 0);
  EXPECT_EQ(RunInt("FindControl", {L"installBtn"}), -1);

  HWND skin = InitSkin();
  CUITestDriver& ui = Ui(skin);
  // Texts are cut at 259 characters; a number that is not one reads as 0; a missing argument as "".
  const std::wstring longText(1000, L'x');
  Run("SetControlData", {L"status", longText, L"text"});
  EXPECT_EQ(ui.GetText(L"status"), std::wstring(259, L'x'));
  // Ten letters and 300 blanks are cut to 259 characters, which leaves the name with 249 blanks.
  // Blanks are not trimmed, so no control matches.
  EXPECT_EQ(RunInt("FindControl", {L"installBtn" + std::wstring(300, L' ')}), -1);
  // This handle reads as 0, and the one below is a number that belongs to no window. Both messages
  // are dropped, and the tab still on page 0 at the end of the test shows it.
  EXPECT_TRUE(Run("SETUPSendMessage", {L"not a handle", L"WM_SETUPNEXT", L"", L""}).empty());
  EXPECT_TRUE(Run("SETUPSendMessage", {L"123456", L"WM_SETUPNEXT", L"", L""}).empty());
  // The data and the kind are both missing and read as empty. An empty kind is not a known one, so
  // the text set above stays.
  EXPECT_TRUE(Run("SetControlData", {L"status"}).empty());
  EXPECT_EQ(ui.GetText(L"status"), std::wstring(259, L'x'));
  Run("OnControlBindNSISScript", {L"browseBtn", L"-3"});
  ASSERT_TRUE(ui.Click(L"browseBtn"));
  EXPECT_TRUE(Host().FunctionCalls().empty()) << "no function lies below address 1";
  EXPECT_EQ(ui.GetCurSel(L"wizardTab"), 0);
}

}  // namespace
}  // namespace installface_test
