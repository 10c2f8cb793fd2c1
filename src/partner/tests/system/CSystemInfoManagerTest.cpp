// The system information manager against the real engine, the real queue (the dump program plays the
// assistant), /proc and real processes started from folders of the test's own.
#include "system/CSystemInfoManager.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "SystemTestSupport.h"
#include "core/CSettings.h"
#include "log.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "picture_probe.h"
#include "protocol/QueueMessages.h"
#include "win32/messages.h"
#include "win32/system_figures.h"
#include "win32/windows.h"

using namespace system_test;

namespace {

// An empty text gives no parts and a separator at the very end adds no empty part, but an empty
// item in the middle is kept: "a,,b" gives three parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// key -> value of a report, and the keys in order.
struct Report {
  // Kept beside the map because the map sorts its keys and merges duplicates; comparing this list
  // also catches a wrong order or a repeated item.
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;
};
// Drops one final newline, splits at commas and then at the first colon of each item, so a value
// may itself contain colons. "MODE:full" becomes MODE and full; an item without a colon becomes a
// key with an empty value. For a repeated key the last value stays.
Report Parse(std::string text) {
  Report report;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  for (const std::string& item : Split(text, ',')) {
    const size_t colon = item.find(':');
    report.keys.push_back(item.substr(0, colon));
    report.values[item.substr(0, colon)] = colon == std::string::npos ? "" : item.substr(colon + 1);
  }
  return report;
}

// Captures the debugger output, where the log of the tests goes.
class DebugCapture {
 public:
  // Sends the log to the debugger output at the most detailed level and hooks that output, so the
  // log lines written from now on collect in text_.
  DebugCapture() {
    LogSetOutput(LOG_OUT_DEBUGGER);
    LogSetLevel(LOG_TRACE);
    Win32SetDebugSink(&DebugCapture::Sink, this);
  }
  // The sink holds a pointer to this object, so it is unhooked before the members are destroyed.
  // The log's output and level stay as the constructor set them.
  ~DebugCapture() { Win32SetDebugSink(nullptr, nullptr); }
  // Returns a copy made under the lock, so the caller can search it while other threads still log.
  std::string Text() {
    std::lock_guard<std::mutex> guard(lock_);
    return text_;
  }

 private:
  // A plain function pointer cannot carry an object, so the capture comes back through the self
  // argument given at registration.
  static void Sink(const char* text, void* self) {
    auto* capture = static_cast<DebugCapture*>(self);
    std::lock_guard<std::mutex> guard(capture->lock_);
    capture->text_ += text;
  }
  std::mutex lock_;
  std::string text_;
};

// Starts each report test from the same settings on the suite's engine, so that the report's
// values can be predicted.
class SystemInfoReportTest : public EngineSuite {
 protected:
  // Each record is read, changed and written back whole, so fields not named here keep their
  // loaded values. LoadSettings has to come first, or it would replace the values set here.
  void SetUp() override {
    EngineSuite::SetUp();
    CSettings::GetInstance()->LoadSettings();
    BeautificationSettings beauty{};
    CSettings::GetInstance()->GetBeautification(&beauty);
    beauty.redToBlue = 1;
    beauty.enableNamaBeautyEffects = 1;
    beauty.faceShape = 4;  // no preset of that number: an empty value
    beauty.cheekThinning = 33;
    beauty.enableWhitenessEffects = 0;
    beauty.contrastValue = 0;
    beauty.gammaValue = 7;
    // With -1 the report must say no filter, even when the caller passes a filter name as found.
    beauty.filterNum = -1;
    beauty.redColorValue = 1;
    beauty.greenColorValue = 2;
    beauty.blueColorValue = 3;
    beauty.virtualDress[0] = L'\0';
    CSettings::GetInstance()->SetBeautification(&beauty);
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.gpuAcceleration1 = 1;
    CSettings::GetInstance()->SetGeneral(&general);
    int rotation = 90;
    CSettings::GetInstance()->SetRotateCamera(&rotation);
    // A test below switches the engine to the custom layout; setting the mode here keeps tests
    // independent of their order.
    s_engine->SetLayoutMode(kNoLayoutMode);
  }
};

TEST_F(SystemInfoReportTest, ItemsInOrderWithTheSettingsOfTheMoment) {
  // Building a report needs the engine but no window, so the manager gets a null one.
  CSystemInfoManager manager(nullptr);
  EXPECT_TRUE(manager.BuildSystemInfo(12, L"1.2.3.4", L"暖阳", true, true).empty()) << "no engine, no report";
  manager.SetStreams(s_engine);
  // The memory figure is a peak that changes while the test runs. Reading it on both sides of the
  // report gives a range in place of a fixed value.
  const int peakBefore = manager.GetProcessMemoryMB();
  const std::string text = manager.BuildSystemInfo(12, L"1.2.3.4", L"暖阳", true, true);
  const int peakAfter = manager.GetProcessMemoryMB();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Items are separated by commas, but none may stand between the last item and the newline.
  EXPECT_EQ(text.find(",\n"), std::string::npos);

  const Report report = Parse(text);
  const std::vector<std::string> keys = {"Kinmate",
                                         "cpu",
                                         "内存",
                                         "显卡",
                                         "显存",
                                         "共享显存",
                                         "系统显存",
                                         "显示器个数",
                                         "opengl",
                                         "USE-GPU",
                                         "namaVersion",
                                         "R90",
                                         "RB",
                                         "RGB",
                                         "BSH",
                                         "C",
                                         "G",
                                         "W",
                                         "美白",
                                         "嫩肤",
                                         "清晰",
                                         "红润",
                                         "美颜版本",
                                         "脸型",
                                         "瘦脸",
                                         "V脸",
                                         "窄脸",
                                         "小脸",
                                         "鹅蛋脸",
                                         "大眼",
                                         "瘦身",
                                         "滤镜",
                                         "myotee",
                                         "MODE",
                                         "video-source",
                                         "camera",
                                         "resolution",
                                         "actual-output",
                                         "actual-fps",
                                         "video-proc-amp-property",
                                         "camera-control-property"};
  EXPECT_EQ(report.keys, keys);

  SIZE output{};
  s_engine->GetOutputSize(&output);
  // Holds only values that follow from SetUp, the arguments or the engine. Items that depend on
  // the machine, such as the graphics card, are checked by key alone. Disabled or zero effects
  // read "no": whitening is off and contrast is 0, while gamma 7 is printed as a number.
  const std::map<std::string, std::string> expected = {
      {"Kinmate", "1.2.3.4"},
      {"cpu", "Kinmate12%"},
      {"opengl", std::to_string(s_engine->GetGLVersion())},
      {"USE-GPU", "yes"},
      {"R90", "yes"},
      {"RB", "Y"},
      {"RGB", "1_2_3"},
      {"C", "no"},
      {"G", "7"},
      {"美白", "no"},
      {"红润", "no"},
      {"美颜版本", "新版"},
      {"脸型", ""},
      {"瘦脸", "33"},
      {"滤镜", "no"},  // filterNum -1 wins over a found name
      {"myotee", "no"},
      {"MODE", "full"},
      {"camera", "null"},
      {"resolution", "null"},
      {"actual-output", std::to_string(output.cx) + "-" + std::to_string(output.cy)},
      {"actual-fps", std::to_string(s_engine->GetOutputFps())}};
  // at() throws for a missing key, so an absent item cannot pass as an empty value.
  for (const auto& [key, value] : expected) EXPECT_EQ(report.values.at(key), value) << key;
  // The peak only grows: the reported one lies between the readings around the report.
  const std::string memory = report.values.at("内存");
  // The find at position 0 is a starts-with test. It must pass before the number is cut out below.
  ASSERT_TRUE(memory.rfind("Kinmate", 0) == 0 && memory.back() == 'M') << memory;
  // Skips the seven letters of "Kinmate"; stoi then stops by itself at the final M, so
  // "Kinmate85M" gives 85.
  const int peak = std::stoi(memory.substr(7));
  EXPECT_GE(peak, peakBefore);
  EXPECT_LE(peak, peakAfter);
  EXPECT_GT(peak, 0);
  EXPECT_EQ(report.values.at("video-proc-amp-property").rfind("brightness-value_", 0), 0u);
  EXPECT_NE(text.find("_fouce-flag_"), std::string::npos);

  // The settings are read at the moment of the report.
  BeautificationSettings beauty{};
  CSettings::GetInstance()->GetBeautification(&beauty);
  // With a filter number other than -1 the name passed as found is reported.
  beauty.filterNum = 2;
  // Switching the effects off must hide the single values too: cheekThinning is still 33, yet its
  // item has to read "no".
  beauty.enableNamaBeautyEffects = 0;
  CSettings::GetInstance()->SetBeautification(&beauty);
  s_engine->SetLayoutMode(LAYOUT_CUSTOM);
  const Report later = Parse(manager.BuildSystemInfo(0, L"1.2.3.4", L"暖阳", true, false));
  EXPECT_EQ(later.values.at("滤镜"), "暖阳");
  EXPECT_EQ(later.values.at("脸型"), "no");
  EXPECT_EQ(later.values.at("瘦脸"), "no");
  EXPECT_EQ(later.values.at("美颜版本"), "旧版");
  EXPECT_EQ(later.values.at("MODE"), "custom");
}

// "video-source" names the sources that run, each after a "_", and "null" while none runs.
TEST_F(SystemInfoReportTest, VideoSourceNamesTheRunningSources) {
  CSystemInfoManager manager(nullptr);
  manager.SetStreams(s_engine);
  // Builds a new report on each call, so the value shows the sources running at that moment.
  auto videoSource = [&] {
    return Parse(manager.BuildSystemInfo(0, L"1", L"", false, true)).values.at("video-source");
  };
  // "null" can only be expected while no source runs, so a camera left active would spoil the
  // first check.
  ASSERT_FALSE(s_engine->IsSourceActive(StreamTypeCamera));
  EXPECT_EQ(videoSource(), "null");
  const std::string picture = Win32UserDataDir() + "/report.png";
  ASSERT_TRUE(picture_test::WriteSolid(Utf8ToWide(picture), 16, 16, picture_test::Bgr{0, 200, 0}));
  ASSERT_TRUE(s_engine->OpenImage(Utf8ToWide(picture).c_str()));
  // Opening a picture need not make the source active at once, so the test waits for the engine to
  // say so; releasing it below is awaited in the same way.
  ASSERT_TRUE(WaitFor([&] { return s_engine->IsSourceActive(StreamTypePicture); }));
  EXPECT_EQ(videoSource(), "_picture");
  s_engine->ReleaseStream(StreamTypePicture);
  ASSERT_TRUE(WaitFor([&] { return !s_engine->IsSourceActive(StreamTypePicture); }));
  EXPECT_EQ(videoSource(), "null");
}

TEST_F(SystemInfoReportTest, ReportsReachTheAssistantWhole) {
  CSystemInfoManager manager(nullptr);
  manager.SetStreams(s_engine);
  // Started before the first send so that it receives everything. Of the four sends below one is
  // dropped, hence three messages.
  QueueDump dump("CastHelper", 3);

  manager.SendSystemInfo(5, L"1.2.3.4", L"暖阳", false, true);
  // Built with the same arguments right after the send, so the two texts may differ only in the
  // memory peak.
  const std::string first = manager.BuildSystemInfo(5, L"1.2.3.4", L"暖阳", false, true);
  // A found filter name of 512 characters skips this report.
  manager.SendSystemInfo(5, L"1.2.3.4", std::wstring(512, L'x').c_str(), true, true);
  // One of 511 characters of three bytes each makes the text longer than a message holds.
  BeautificationSettings beauty{};
  CSettings::GetInstance()->GetBeautification(&beauty);
  beauty.filterNum = 2;
  CSettings::GetInstance()->SetBeautification(&beauty);
  // One character below the dropped length, so this report is sent. In UTF-8 the name alone takes
  // 511 * 3 = 1533 bytes.
  const std::wstring longName(511, L'滤');
  manager.SendSystemInfo(5, L"1.2.3.4", longName.c_str(), true, true);
  manager.SendLensfeedType();
  // The order of the three messages also proves that the report with the 512-character name was
  // skipped and not merely late.
  ASSERT_TRUE(dump.WaitCount(3));
  const auto messages = dump.Messages();

  EXPECT_EQ(messages[0].id, MSG_PARTNER_SYSTEM_INFO);
  // The length in the message header must agree with the bytes that really arrived.
  ASSERT_EQ(messages[0].length, static_cast<int>(messages[0].payload.size()));
  // The same report but for the memory peak, which may have grown since.
  Report sent = Parse(std::string(messages[0].payload.begin(), messages[0].payload.end() - 1));
  Report built = Parse(first);
  // The peak may differ between the two reports, so its value is removed from both; its key is
  // still compared through the key lists.
  sent.values.erase("内存");
  built.values.erase("内存");
  EXPECT_EQ(sent.keys, built.keys);
  EXPECT_EQ(sent.values, built.values);
  EXPECT_EQ(messages[0].payload.back(), 0) << "the text and its terminator";
  // Exactly one zero byte: no padding after the text and no second terminator.
  EXPECT_EQ(std::count(messages[0].payload.begin(), messages[0].payload.end(), 0), 1);

  // The long report is cut at a whole character within the message, terminator included.
  EXPECT_EQ(messages[1].id, MSG_PARTNER_SYSTEM_INFO);
  ASSERT_LE(messages[1].length, kQueuePayloadMax);
  // Backing up to the start of a three-byte character gives away at most two bytes, so a cut
  // report stays within a few bytes of the limit. A shorter one would have lost more text than
  // needed.
  EXPECT_GT(messages[1].length, kQueuePayloadMax - 4);
  EXPECT_EQ(messages[1].payload.back(), 0);
  const std::string cut(messages[1].payload.begin(), messages[1].payload.end() - 1);
  // A character cut in half would not survive the conversion to wide text and back unchanged.
  EXPECT_EQ(WideToUtf8(Utf8ToWide(cut)), cut) << "no character split";
  EXPECT_NE(cut.find("滤镜:滤滤滤"), std::string::npos);

  EXPECT_EQ(messages[2].id, MSG_PARTNER_LENSFEED_TYPE);
  // The lens feed message carries four zero bytes here, in a test that sets no feed beforehand.
  EXPECT_EQ(messages[2].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The status timers on a window of the test's own: each ticks about once a second until killed.
// (What the main window does on each tick is checked through the running program.)
struct TimerWindow {
  // Timer id to the times of its ticks in milliseconds, in order of arrival.
  std::map<UINT_PTR, std::vector<ULONGLONG>> ticks;

  // Records WM_TIMER by the id in wParam and leaves other messages to the default handler. The
  // null check covers messages that arrive before the user data is set.
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<TimerWindow*>(Win32GetWindowUserData(hwnd));
    if (msg != WM_TIMER || !self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self->ticks[wParam].push_back(GetTickCount64());
    return 0;
  }
};

// Handles what is waiting for this thread and returns without blocking, so it can be called inside
// a polling loop. Timer ticks reach TimerWindow only through it.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(StatusTimersTest, TickOnceASecondUntilKilled) {
  TimerWindow state;
  HWND window = Win32CreateMessageTarget(&TimerWindow::Proc, &state);
  ASSERT_NE(window, nullptr);
  CSystemInfoManager manager(window);
  // The ids StartStatusTimers is expected to use; the window sees a timer only by its id, so a
  // renumbered timer would fail here.
  const UINT_PTR ids[] = {4105, 4131, 4132, 4134};
  // Taken before the timers start, so the measured time to the first tick can only be too long,
  // never too short.
  const ULONGLONG started = GetTickCount64();
  manager.StartStatusTimers();
  // The ticks arrive on this very thread, so the condition has to pump. Three ticks per timer give
  // two full intervals to measure besides the first.
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    for (UINT_PTR id : ids)
      if (state.ticks[id].size() < 3) return false;
    return true;
  }));
  manager.KillTimers();
  for (UINT_PTR id : ids) {
    SCOPED_TRACE(id);
    const auto& t = state.ticks[id];
    // A second apart at least (a busy machine may stretch it, never shrink it).
    EXPECT_GE(t[0] - started, 900u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], 900u);
  }

  // Killed: no tick follows, however long the thread pumps.
  state.ticks.clear();
  // Half a second longer than one period, so a timer that was still alive would tick at least once
  // in this time.
  const ULONGLONG until = GetTickCount64() + 1500;
  while (GetTickCount64() < until) {
    Pump();
    Sleep(10);
  }
  EXPECT_TRUE(state.ticks.empty());
  // Destroyed while state still exists, because the window's user data points to it.
  DestroyWindow(window);
}

// Clock ticks of a process's kernel and user time, from /proc.
unsigned long long ProcessTicks(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  FILETIME kernel{}, user{};
  const bool ok = process && GetProcessTimes(process, nullptr, nullptr, &kernel, &user);
  if (process) CloseHandle(process);
  return ok ? (Win32FileTimeValue(kernel) + Win32FileTimeValue(user)) : 0;
}

// Share of the whole machine in percent: processor time over elapsed time, divided by the number
// of processors and rounded down at each step. 5000000 units are 500 ms; over 1000 ms that is 50,
// and on four processors 12. No elapsed time or a negative result gives 0.
int LoadFormula(int64_t delta100ns, int64_t elapsedMs) {
  if (elapsedMs <= 0) return 0;
  int64_t load = delta100ns * 100 / elapsedMs / 10000 / static_cast<int64_t>(Win32ProcessorCount());
  return load < 0 ? 0 : static_cast<int>(load);
}

// Takes the number out of a status text: "<f 1>助手:07%</f>" with the label 助手 gives 7. The closing
// "%</f>" is five characters, so at least six must follow the head. A text of another form gives
// -100, which cannot be mistaken for the -1 of a first sample.
int LoadOf(const std::wstring& text, const std::wstring& label) {
  const std::wstring head = L"<f 1>" + label + L":";
  if (text.rfind(head, 0) != 0 || text.size() < head.size() + 6 || text.substr(text.size() - 5) != L"%</f>")
    return -100;
  return std::stoi(text.substr(head.size(), text.size() - head.size() - 5));
}

class StatusTextsTest : public EngineSuite {};

TEST_F(StatusTextsTest, AssistantLoadFollowsProcAndOutputFollowsTheEngine) {
  ProgramFolder folder;
  DWORD pid = 0;
  // The probe is told to spin, so it keeps using processor time that can be measured.
  HANDLE assistant = Win32SpawnProcess(folder.AddProbe("CastHelper"), {"CastHelper", "spin"}, -1, -1, &pid);
  ASSERT_NE(assistant, nullptr);
  // A process without processor time yet gives no sample to compare with.
  ASSERT_TRUE(WaitFor([&] { return ProcessTicks(pid) > 0; }));
  CSystemInfoManager manager(nullptr);
  manager.SetStreams(s_engine);
  int systemLoad = 0, ownLoad = 0;
  wchar_t systemText[100], ownText[100], assistantText[100], outputText[100];
  // Gives the manager its first samples; the figures of this pass are not checked.
  manager.GetStatusTexts(systemLoad, systemText, ownLoad, ownText, assistantText, outputText);

  // The second pass measures the stand-in's time since the first; both passes are bracketed by
  // readings of /proc and of the clock, so the figure has a range it must fall in.
  const unsigned long long before1 = ProcessTicks(pid);
  const ULONGLONG start1 = GetTickCount64();
  manager.GetStatusTexts(systemLoad, systemText, ownLoad, ownText, assistantText, outputText);
  const ULONGLONG end1 = GetTickCount64();
  const unsigned long long after1 = ProcessTicks(pid);
  // In units of 100 ns, counted from after the earlier pass, so the load to be measured is clearly
  // above zero.
  ASSERT_TRUE(WaitFor([&] { return ProcessTicks(pid) >= after1 + 5000000; }));  // half a second of its time
  const unsigned long long before2 = ProcessTicks(pid);
  const ULONGLONG start2 = GetTickCount64();
  manager.GetStatusTexts(systemLoad, systemText, ownLoad, ownText, assistantText, outputText);
  const ULONGLONG end2 = GetTickCount64();
  const unsigned long long after2 = ProcessTicks(pid);

  // The least processor time over the longest possible span: from after the earlier pass to before
  // this one, divided by the time from the earlier pass's start to this one's end. The highest
  // figure takes the opposite ends, so the true load lies between them.
  const int lowest = LoadFormula(static_cast<int64_t>(before2 - after1), static_cast<int64_t>(end2 - start1));
  const int highest = LoadFormula(static_cast<int64_t>(after2 - before1), static_cast<int64_t>(start2 - end1));
  const int load = LoadOf(assistantText, L"助手");
  EXPECT_GE(load, lowest) << WideToUtf8(assistantText);
  EXPECT_LE(load, highest) << WideToUtf8(assistantText);
  // By now an earlier sample exists, so the system load may no longer be the -1 of a first pass.
  EXPECT_GE(LoadOf(systemText, L"系统"), 0) << WideToUtf8(systemText);
  // The number handed back and the number in the text must come from the same measurement.
  EXPECT_EQ(LoadOf(systemText, L"系统"), systemLoad);
  EXPECT_EQ(LoadOf(ownText, L"Kinmate"), ownLoad);
  SIZE output{};
  s_engine->GetOutputSize(&output);
  wchar_t expected[100];
  std::swprintf(expected, 100, L"<f 1>%d*%d FPS:%d</f>", static_cast<int>(output.cx), static_cast<int>(output.cy),
                s_engine->GetOutputFps());
  EXPECT_STREQ(outputText, expected);

  // The stand-in gone, its load reads 0.
  Win32KillChild(assistant);
  // Killing only asks for the end; the wait makes sure the process is gone before its load is read
  // again.
  WaitForSingleObject(assistant, INFINITE);
  CloseHandle(assistant);
  manager.GetStatusTexts(systemLoad, systemText, ownLoad, ownText, assistantText, outputText);
  // Loads are padded to two digits, so nothing reads as 00.
  EXPECT_STREQ(assistantText, L"<f 1>助手:00%</f>");
}

TEST(StatusTextsFirstPassTest, FirstSamplesOfAFreshProcess) {
  // A process's first samples have nothing to compare with: the probe is such a process.
  ProgramFolder folder;
  const std::string out = folder / "status.txt";
  // The probe writes its texts to this file as its standard output. The test's own descriptor is
  // closed after the start, as the child has its copy.
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  HANDLE probe = Win32SpawnProcess(folder.AddProbe("QuintarCam"), {"QuintarCam", "status"}, fd, -1);
  close(fd);
  ASSERT_NE(probe, nullptr);
  // The file is complete only when the probe has ended, so it is read after this wait.
  ASSERT_EQ(WaitForSingleObject(probe, INFINITE), WAIT_OBJECT_0);
  CloseHandle(probe);
  // The system load reads -1 without an earlier sample, while the program's and the assistant's
  // loads read 00.
  EXPECT_EQ(ReadText(out), "<f 1>系统:-1%</f>\n<f 1>Kinmate:00%</f>\n<f 1>助手:00%</f>\n<f 1>0*0 FPS:0</f>\n");
}

// A program of the given name, asleep, in a folder of the test's own.
class StandIn {
 public:
  // The process name is what the manager searches for, so the probe is installed under the given
  // name. The sleeping process stays alive until End.
  StandIn(ProgramFolder& folder, const std::string& name) {
    child_ = Win32SpawnProcess(folder.AddProbe(name), {name, "sleep"}, -1, -1, &pid_);
  }
  ~StandIn() { End(); }
  // Kills, waits and closes in that order, so the process is really gone on return and its name is
  // free for the next one. The null handle makes a second call, as from the destructor, do
  // nothing.
  void End() {
    if (!child_) return;
    Win32KillChild(child_);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
    child_ = nullptr;
  }
  DWORD pid() const { return pid_; }
  // The nice value of the process: 0 is normal, and a lower number means a higher priority.
  int Nice() const {
    errno = 0;
    return getpriority(PRIO_PROCESS, pid_);
  }

 private:
  HANDLE child_ = nullptr;
  DWORD pid_ = 0;
};

// This thread, and every process it starts, loses the right to raise priorities, as a user's
// program runs without it.
void DropNiceRight() {
  // Removes the right from the bounding set first; otherwise a program started by root would get
  // it back when it is executed.
  prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
  // Version 3 spreads the rights over two sets of 32 bits, which is why data has two entries.
  // Process id 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
  for (auto& set : data) {
    // Picks the set that holds the right: CAP_SYS_NICE is 23, so 23 / 32 is entry 0 and the bit is
    // 1 << 23.
    if (CAP_SYS_NICE / 32 != &set - data) continue;
    const uint32_t bit = 1u << (CAP_SYS_NICE % 32);
    set.effective &= ~bit;
    // Leaving the permitted set is what makes the loss final, because the thread could otherwise
    // switch the right on again. Nothing restores it, so tests that run later on this thread lack
    // it as well.
    set.permitted &= ~bit;
    set.inheritable &= ~bit;
  }
  ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

TEST(ProcessPriorityTest, RaisedWhereAllowedAndRefusalIsReported) {
  ProgramFolder folder;
  DebugCapture log;
  {
    // With the right (the test runs as the machine's administrator): the high class. The stand-in
    // sleeps, so its raised priority starves nothing.
    StandIn program(folder, "QuintarCam");
    // Checked first, because a failed start would leave the id at 0.
    ASSERT_NE(program.pid(), 0u);
    CSystemInfoManager manager(nullptr);
    EXPECT_TRUE(manager.SetpProcessPriority(L"QuintarCam"));
    // The high priority class appears as nice value -10 in the system.
    EXPECT_EQ(program.Nice(), -10);
    EXPECT_NE(log.Text().find("设置rozo进程优先级成功"), std::string::npos);
  }
  // Without it, as a user's program runs: refused, the priority stays.
  DropNiceRight();
  StandIn program(folder, "QuintarCam");
  CSystemInfoManager manager(nullptr);
  EXPECT_FALSE(manager.SetpProcessPriority(L"QuintarCam"));
  EXPECT_EQ(program.Nice(), 0);
  EXPECT_NE(log.Text().find("设置rozo进程优先级失败"), std::string::npos);
  // A name that matches no running process is reported as a failure too.
  EXPECT_FALSE(manager.SetpProcessPriority(L"NoSuchProgram"));
}

TEST(ProcessPriorityTest, HandleCacheFollowsARestartedProcess) {
  ProgramFolder folder;
  CSystemInfoManager manager(nullptr);
  HANDLE first = nullptr;
  {
    StandIn program(folder, "CastHelper");
    // The manager keeps the handle in its cache and closes it itself, so the test must not close
    // it.
    first = manager.OpenProcessByName(L"CastHelper.exe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.OpenProcessByName(L"CastHelper.exe"), first) << "kept while it runs";
    EXPECT_EQ(GetProcessId(first), program.pid());
  }
  // The cached handle still exists, but its process has ended, so the lookup must not hand it out.
  EXPECT_EQ(manager.OpenProcessByName(L"CastHelper.exe"), nullptr);
  StandIn restarted(folder, "CastHelper");
  HANDLE second = manager.OpenProcessByName(L"CastHelper.exe");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetProcessId(second), restarted.pid());
  // The system may give the new handle the same value as the closed one; then first is valid again
  // and nothing can be said about it.
  if (second != first) {
    // The ended process's handle was closed when its entry was replaced.
    EXPECT_EQ(GetProcessId(first), 0u);
  }
}

TEST(GuardProgramTest, StartedBesideTheExecutableWithTheAssistantAndItsHeartbeat) {
  struct Case {
    const char* program;
    bool guardPresent;
    int exitCode;
  };
  // Another program name still finds the guard beside itself, never in the current folder.
  for (const Case& c : {Case{"QuintarCam", true, 0}, Case{"Renamed", true, 0}, Case{"QuintarCam", false, 1}}) {
    SCOPED_TRACE(std::string(c.program) + (c.guardPresent ? " with guard" : " without guard"));
    // A new folder for each case, so the guard and the argument file of one case cannot be found
    // by the next.
    ProgramFolder folder;
    if (c.guardPresent) folder.AddProbe("QuintarDaemon");
    // The probe itself starts the guard and reports the result through its exit code: 0 when the
    // guard was started, 1 when there is none beside it.
    HANDLE probe = Win32SpawnProcess(folder.AddProbe(c.program), {c.program, "guard", "CastHelper"}, -1, -1);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(WaitForSingleObject(probe, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(Win32ChildExitCode(probe, &code));
    CloseHandle(probe);
    EXPECT_EQ(code, static_cast<DWORD>(c.exitCode));
    if (!c.guardPresent) continue;
    const std::string args = folder / "guard-args.txt";
    // The guard is a process of its own and may write its arguments after the probe has ended, so
    // the file is awaited.
    ASSERT_TRUE(WaitFor([&] { return access(args.c_str(), F_OK) == 0; }));
    // One argument per line: the assistant's full path in the same folder, then the heartbeat
    // address.
    EXPECT_EQ(ReadText(args), (folder / "CastHelper") + "\nhttp://127.0.0.1:26731/quintar/assist/heartbeat\n");
  }
}

// The disk watch judges the disk the recordings go to: their folder once it exists, the data folder
// before.
TEST(DiskSpaceTest, TheRecordingsFolderIsJudged) {
  const std::string data = Win32UserDataDir();
  const std::string videos = data + "/Records/Videos";
  // The first round needs the recordings folder to be missing. The second round creates it, so the
  // order of the two folders in the loop matters.
  std::filesystem::remove_all(data + "/Records");
  CSystemInfoManager manager(nullptr);
  for (const std::string& folder : {data, videos}) {
    SCOPED_TRACE(folder);
    Win32CreateDirectories(folder);
    // Shifting by 20 turns megabytes into bytes, so 300 and 4096 must come back unchanged. Figures
    // are set only for the folder that should be judged in this round.
    Win32SetDiskFiguresForTesting(folder, uint64_t{300} << 20, uint64_t{4096} << 20);
    uint64_t total = 0, free = 0;
    manager.GetDiskSpaceMB(total, free);
    EXPECT_EQ(free, 300u);
    EXPECT_EQ(total, 4096u);
  }
  // Takes the set figures away again, so that later tests do not see them.
  Win32SetDiskFiguresForTesting("", 0, 0);
}

class RecordPathsTest : public EngineSuite {};

TEST_F(RecordPathsTest, PresetsAndFoldersFollowTheOutput) {
  CSystemInfoManager manager(nullptr);
  manager.SetStreams(s_engine);
  struct Case {
    int width, height, fps;
    // Higher resolution gets the higher video rate in these cases; the audio rate is the same for
    // both.
    uint64_t videoBitRate, audioBitRate;
    // The key interval is twelve seconds of frames: 30 * 12 = 360 and 15 * 12 = 180. The thumbnail
    // is 80 wide and keeps the output's shape: 80 * 480 / 640 = 60, and 80 * 1280 / 720 = 142
    // after rounding down.
    int keyInterval, thumbnailHeight;
    const char* snapshotFolder;
    // The landscape snapshot keeps the output's size, while the portrait one is three quarters of
    // it: 720x1280 becomes 540x960.
    int snapshotWidth, snapshotHeight;
  };
  // The engine's outputs are its size classes at 15 or 30 frames a second.
  const Case cases[] = {
      {640, 480, 30, 1500000, 128000, 360, 60, "/Records/ImagesH/", 640, 480},
      {720, 1280, 15, 2000000, 128000, 180, 142, "/Records/ImagesV/", 540, 960},
  };
  const std::string data = Win32UserDataDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    s_engine->ApplyCameraConfig(L"", c.width, c.height, c.fps);
    // The new output need not be in force when the call returns. The paths and presets follow the
    // engine's current size and rate, so both must match first.
    ASSERT_TRUE(WaitFor([&] {
      SIZE size{};
      s_engine->GetOutputSize(&size);
      return size.cx == c.width && size.cy == c.height && s_engine->GetOutputFps() == c.fps;
    })) <<
        [&] {
          // Runs only when the wait fails and adds the output the engine really had to the
          // message.
          SIZE size{};
          s_engine->GetOutputSize(&size);
          return std::to_string(size.cx) + "x" + std::to_string(size.cy) + "@" +
                 std::to_string(s_engine->GetOutputFps());
        }();
    wchar_t video[1024] = {}, thumbnail[1024] = {};
    int width = 0, height = 0, thumbnailWidth = 0, thumbnailHeight = 0, keyInterval = 0;
    // The rates are passed in with values: the video rate of 20000 must be replaced by the preset,
    // and the audio rate must end at 128000.
    uint64_t videoBitRate = 20000, audioBitRate = 128000;
    manager.GetRecordParams(video, thumbnail, width, height, thumbnailWidth, thumbnailHeight, videoBitRate,
                            audioBitRate, keyInterval);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(thumbnailWidth, 80);
    EXPECT_EQ(thumbnailHeight, c.thumbnailHeight);
    EXPECT_EQ(videoBitRate, c.videoBitRate);
    EXPECT_EQ(audioBitRate, c.audioBitRate);
    EXPECT_EQ(keyInterval, c.keyInterval);
    const std::string videoPath = WideToUtf8(video);
    EXPECT_EQ(videoPath.rfind(data + "/Records/Videos/", 0), 0u) << videoPath;
    EXPECT_EQ(videoPath.substr(videoPath.size() - 4), ".flv");
    // Video and thumbnail share one base name, so the picture can be found from the video's path.
    EXPECT_EQ(WideToUtf8(thumbnail), videoPath.substr(0, videoPath.size() - 4) + ".jpg");
    // Asking for the parameters also creates the folder, so a recorder can open the file at once.
    EXPECT_EQ(access((data + "/Records/Videos").c_str(), F_OK), 0);

    wchar_t snapshot[1024] = {};
    // Reuses width and height, which now receive the snapshot's size in place of the recording's.
    manager.GetSnapshotPath(snapshot, width, height);
    EXPECT_EQ(WideToUtf8(snapshot).rfind(data + c.snapshotFolder, 0), 0u) << WideToUtf8(snapshot);
    EXPECT_EQ(access((data + c.snapshotFolder).c_str(), F_OK), 0);
    EXPECT_EQ(width, c.snapshotWidth);
    EXPECT_EQ(height, c.snapshotHeight);
  }
  EXPECT_EQ(manager.GetLayoutPoints(2)[1].x, 159) << "any other orientation gives the landscape list";
  EXPECT_EQ(manager.GetLayoutPoints(1)[0].y, 500);
}

}  // namespace
