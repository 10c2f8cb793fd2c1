// The logging library, exercised through log_probe copies in temporary folders: the probe's folder
// is "beside the executable", where "log.ini" and the "log" folder are looked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"

// Each test turns a list of step strings into a child process and judges the library by what that
// process leaves behind: its stdout, its stderr and the files in a log folder. The fixture puts a
// copy of the probe into its own folder; Run pins the clock, starts the copy, waits for its end
// and reads both streams back; ExpectLines then matches the text line by line. Library state ends
// with the process, but files stay in the folder, so loops whose cases read the daily file empty
// the log folder first. The log folder has to exist before Run wherever a file is expected.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Goes by the running test program and not by the working directory, so the probe and the library
// copies are found wherever the tests are started from.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Milliseconds since the epoch of a local calendar time.
long long LocalMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 2024-03-05 is stored as 124, 2, 5.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With -1 mktime works out itself whether daylight saving time applies; a fixed 0 would shift
  // summer dates by an hour.
  tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm)) * 1000;
}

// A file that can't be opened reads as an empty string, the same as an empty file. Tests that need
// to know that no file was made look at the folder instead.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line ends are dropped: "a\nb\n" gives a and b, an empty text gives no lines, and "\n\n"
// gives two empty ones.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // an unterminated tail shows up as a failure
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line of text matches the pattern at the same position, and there are as many of each.
void ExpectLines(const std::string& text, const std::vector<std::string>& patterns, const char* what) {
  SCOPED_TRACE(what);
  std::vector<std::string> lines = Lines(text);
  // The loop below indexes patterns by line number, so the counts must agree first. ASSERT_EQ
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(lines.size(), patterns.size()) << text;
  // Lines returns "a" and "a\n" alike, so a missing final line end is noticed only here. The guard
  // is needed because back() on an empty string is undefined.
  if (!text.empty()) {
    EXPECT_EQ(text.back(), '\n');
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // regex_match has to cover the whole line, so stray text before or after the expected part
    // fails too.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
        << "line " << i << ": " << lines[i] << "\npattern: " << patterns[i];
  }
}

// Start values of the probe's steps: the calendar clock pinned to 2024-03-05 at noon.
const std::string kNoon = "12:00:\\d\\d:\\d{3} ";
// Without a module step the file takes the executable's name, so this constant depends on the
// probe copy being called log_probe and on the date that Run pins.
const char* kNoonFile = "log_probe_20240305.log";

// When the probe can't be started, these start values are what Run returns.
struct ProbeRun {
  int pid = 0;
  std::string console;
  std::string debugger;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captured streams go into a folder of their own, because tests count the entries of the
    // log folder.
    outDir_ = dir_ / "out";
    fs::create_directory(outDir_);
    fs::copy_file(BinDir() / "log_probe", dir_ / "log_probe");
  }

  void MakeLogFolder() { fs::create_directory(dir_ / "log"); }

  // The temporary stream is closed at the end of the statement, so the whole text is in the file
  // before a probe starts. An earlier "log.ini" is replaced.
  void WriteIni(const std::string& text) { std::ofstream(dir_ / "log.ini") << text; }

  std::string DailyFile(const char* name) const { return ReadText(dir_ / "log" / name); }

  // Runs the probe copy with the steps (after pinning the clock) and waits for it.
  ProbeRun Run(const std::vector<std::string>& steps) {
    // The clock step goes first so that the lines of all given steps fall at noon; a later "at="
    // among them moves the clock again. The clock runs on from there, which is why kNoon leaves
    // seconds and milliseconds open.
    std::vector<std::string> args{(dir_ / "log_probe").string(), "at=" + std::to_string(LocalMs(2024, 3, 5, 12, 0, 0))};
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn. The same holds for env and envp below.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The copy finds its libraries (and the two library copies) in the build's bin folder.
    std::vector<std::string> env{"LD_LIBRARY_PATH=" + BinDir().string()};
    for (char** e = environ; *e != nullptr; ++e) {
      // The inherited value is left out so that the child sees a single LD_LIBRARY_PATH, the one
      // put first; 16 is the length of the name with its equals sign.
      if (strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string consolePath = (outDir_ / "console.txt").string();
    std::string debuggerPath = (outDir_ / "debugger.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes: a probe that writes a lot can't block on a full pipe while this
    // process sits in waitpid. O_TRUNC removes the output of an earlier Run in the same test.
    posix_spawn_file_actions_addopen(&actions, 1, consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, debuggerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    ProbeRun run;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    // pid is still 0 here, and waitpid would take that as any child of the process group instead
    // of the probe.
    if (rc != 0) return run;
    int status = 0;
    // The files are read only after the probe has ended, when its output is complete.
    waitpid(pid, &status, 0);
    run.pid = pid;
    run.console = ReadText(consolePath);
    run.debugger = ReadText(debuggerPath);
    // Catches the probe's own verdicts as well: it exits with 3 when a "mutex?=" step finds the
    // wrong state and with 2 for a step it can't carry out. EXPECT lets the caller still get the
    // output.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status << "\n" << run.debugger;
    return run;
  }

  TempFolder folder_;
  // Members are initialised in the order of declaration, so this has to stay below folder_.
  const fs::path dir_ = folder_.path();
  fs::path outDir_;
};

// ---- levels ---------------------------------------------------------------------------------------

TEST_F(LogTest, LevelFilterPassesLinesUpToTheSetLevel) {
  const std::vector<std::string> prefixes{"\\[FATAL\\] ", "\\[ERROR\\] ", "\\[WARN \\] ",
                                          "\\[INFO \\] ", "\\[DEBUG\\] ", "\\[TRACE\\] "};
  struct Case {
    std::vector<std::string> setup;
    int highestPassing;
  };
  // highestPassing is the last level expected to come through. With 2 the lines L0, L1 and L2 are
  // expected; with -1 the loop that builds the list doesn't run at all.
  const Case cases[] = {
      {{}, 5},                               // start value: everything passes
      {{"level=2"}, 2}, {{"level=9"}, 5},    // acts as 5
      {{"level=0"}, 0}, {{"level=-1"}, -1},  // silences everything
  };
  MakeLogFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.empty() ? "start value" : c.setup[0]);
    // Lines left from the case before would otherwise count towards this one.
    fs::remove_all(dir_ / "log");
    MakeLogFolder();
    std::vector<std::string> steps = c.setup;
    // Eight lines are sent, of which -1 and 6 lie outside the levels 0 to 5 and must be missing
    // even when everything passes.
    for (int level : {-1, 0, 1, 2, 3, 4, 5, 6}) steps.push_back(std::to_string(level) + ":L" + std::to_string(level));
    ProbeRun run = Run(steps);
    std::vector<std::string> expected;
    for (int level = 0; level <= c.highestPassing; ++level) {
      expected.push_back(prefixes[level] + kNoon + "L" + std::to_string(level));
    }
    ExpectLines(run.console, expected, "console");
    ExpectLines(run.debugger, expected, "debugger");
    if (expected.empty()) {
      // A silenced run must not even create an empty daily file.
      EXPECT_TRUE(fs::is_empty(dir_ / "log"));
    } else {
      ExpectLines(DailyFile(kNoonFile), expected, "file");
    }
  }
}

TEST_F(LogTest, LevelsOutOfRangeProduceNoOutputAtAll) {
  MakeLogFolder();
  ProbeRun run = Run({"-1:below", "6:above", "-100:far", "1000:far"});
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.debugger, "");
  // The folder was made beforehand, so its being empty shows that no file was opened, not merely
  // that there was no place for one.
  EXPECT_TRUE(fs::is_empty(dir_ / "log"));
}

// ---- "log.ini" ----------------------------------------------------------------------------------

TEST_F(LogTest, FirstLineUsesStartValuesAndLogIniGovernsFromTheSecond) {
  const std::string kFull = "\\[INFO \\] 2024-03-05 " + kNoon + "pid=\\d+,tid=\\d+ probe\\.cpp\\[7\\]\\|Probe::Step\\|";
  const std::string kFileFunc = "probe\\.cpp\\[7\\]\\|Probe::Step\\|";
  struct Case {
    const char* name;
    const char* ini;  // null: no "log.ini"
    std::vector<std::string> steps;
    std::vector<std::string> expected;
  };
  // In the first case the level 4 line "first" still passes under the start value 5. From then on
  // the missing level key means 3, so "second" (4) and "third" (5) are dropped while "fourth" (3)
  // and "fifth" (2) pass. The other cases follow the same pattern: the first line shows the host's
  // or start values, the later ones what "log.ini" says.
  const Case cases[] = {
      {"no keys: level 3, level and time",
       "[LOG]\n",
       {"4:first", "4:second", "5:third", "3:fourth", "2:fifth"},
       {"\\[DEBUG\\] " + kNoon + "first", "\\[INFO \\] " + kNoon + "fourth", "\\[WARN \\] " + kNoon + "fifth"}},
      {"empty file",
       "",
       {"5:first", "5:second", "3:third"},
       {"\\[TRACE\\] " + kNoon + "first", "\\[INFO \\] " + kNoon + "third"}},
      {"replaces what the host set",
       "[LOG]\n",
       {"mask=63", "level=5", "3:first", "4:second", "3:third"},
       {kFull + "first", "\\[INFO \\] " + kNoon + "third"}},
      {"level 9 acts as 5",
       "[LOG]\nlevel=9\n",
       {"5:first", "5:second", "6:never"},
       {"\\[TRACE\\] " + kNoon + "first", "\\[TRACE\\] " + kNoon + "second"}},
      {"level -1 silences",
       "[LOG]\nlevel=-1\n",
       {"0:first", "0:second", "3:third"},
       {"\\[FATAL\\] " + kNoon + "first"}},
      {"fileline and function",
       "[LOG]\nlevel=1\nmask=FILELINE|FUNCTION\n",
       {"3:first", "1:second", "2:third"},
       {"\\[INFO \\] " + kNoon + "first", "\\[ERROR\\] " + kNoon + kFileFunc + "second"}},
      {"mask words in any case, blank separator",
       "[LOG]\nmask=function fileLine\n",
       {"3:a", "3:b"},
       {"\\[INFO \\] " + kNoon + "a", "\\[INFO \\] " + kNoon + kFileFunc + "b"}},
      {"mask words with other separators",
       "[LOG]\nmask=Level,FileLine;function\n",
       {"3:a", "3:b"},
       {"\\[INFO \\] " + kNoon + "a", "\\[INFO \\] " + kNoon + kFileFunc + "b"}},
      {"only fileline",
       "[LOG]\nmask=fileline\n",
       {"3:a", "3:b"},
       {"\\[INFO \\] " + kNoon + "a", "\\[INFO \\] " + kNoon + "probe\\.cpp\\[7\\]\\|b"}},
      {"other words give level and time",
       "[LOG]\nmask=DATE|PROCESS|PID|TID|TAG\n",
       {"mask=0", "3:a", "3:b"},
       {"a", "\\[INFO \\] " + kNoon + "b"}},
      {"no log.ini: the host's values stay",
       nullptr,
       {"mask=2", "level=3", "3:a", "4:dropped", "3:b"},
       {"2024-03-05 a", "2024-03-05 b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "log");
    // Removing a file that isn't there is no error, so this also works for the first case. The
    // case with a null ini relies on it.
    fs::remove(dir_ / "log.ini");
    MakeLogFolder();
    if (c.ini != nullptr) WriteIni(c.ini);
    ProbeRun run = Run(c.steps);
    ExpectLines(DailyFile(kNoonFile), c.expected, "file");
    // All three outputs must carry the same bytes, so matching the patterns against the file is
    // enough.
    EXPECT_EQ(run.console, DailyFile(kNoonFile));
    EXPECT_EQ(run.debugger, DailyFile(kNoonFile));
  }
}

// ---- layout ----------------------------------------------------------------------------------------

TEST_F(LogTest, LineLayoutFollowsMaskAndTag) {
  struct Case {
    std::vector<std::string> steps;
    std::string expected;
  };
  const Case cases[] = {
      {{"tag=X", "3:msg"}, "\\[INFO \\] " + kNoon + "\\(X\\)msg"},
      {{"tag=", "3:msg"}, "\\[INFO \\] " + kNoon + "msg"},
      {{"mask=63", "tag=Cam", "2:msg"},
       "\\[WARN \\] 2024-03-05 " + kNoon + "\\(Cam\\)pid=(\\d+),tid=\\d+ probe\\.cpp\\[7\\]\\|Probe::Step\\|msg"},
      {{"mask=2", "1:msg"}, "2024-03-05 msg"},
      {{"mask=0", "tag=T", "1:msg"}, "\\(T\\)msg"},
      {{"mask=32", "1:msg"}, "pid=(\\d+),tid=\\d+ msg"},
      // A tag is kept to 31 characters.
      {{"tag=" + std::string(40, 't'), "3:msg"}, "\\[INFO \\] " + kNoon + "\\(" + std::string(31, 't') + "\\)msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // No log folder is made in this test; the layout is judged by the console alone.
    ProbeRun run = Run(c.steps);
    ExpectLines(run.console, {c.expected}, "console");
    std::smatch match;
    // Takes off the line end, which the patterns don't include. For an empty console size() - 1
    // wraps to the largest value and substr still gives an empty string.
    std::string line = run.console.substr(0, run.console.size() - 1);
    // Only patterns with the pid group have more than one match entry; the brackets around tags
    // are escaped and form no group. The captured number must be that of the spawned process.
    if (std::regex_match(line, match, std::regex(c.expected)) && match.size() > 1) {
      EXPECT_EQ(match[1].str(), std::to_string(run.pid));
    }
  }
}

TEST_F(LogTest, OverlongTextsAreCutNeverOverflowed) {
  MakeLogFolder();
  const std::string longMessage(5000, 'm');
  std::string accented;
  for (int i = 0; i < 1500; ++i) accented += "\xC3\xA9";  // two bytes each
  ProbeRun run = Run({"3:" + longMessage, "3:" + accented});
  std::vector<std::string> lines = Lines(DailyFile(kNoonFile));
  ASSERT_EQ(lines.size(), 2u);
  // 2047 characters with the line end; the message is what is cut.
  EXPECT_EQ(lines[0].size() + 1, 2047u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[INFO \\] " + kNoon + "m+")));
  // A cut never leaves half a character behind.
  std::string tail = lines[1].substr(lines[1].find(' ', 9) + 1);
  // The level and time take 21 bytes, which leaves 2046 - 21 = 2025 for the message. That is odd,
  // so a plain byte cut would split the last two-byte character; an even tail shows it was dropped
  // whole.
  EXPECT_EQ(tail.size() % 2, 0u);
  EXPECT_EQ(tail, accented.substr(0, tail.size()));
  // Guards against a cut that drops far more than the one broken character.
  EXPECT_GT(tail.size(), 2000u);
  EXPECT_EQ(run.console, DailyFile(kNoonFile));
}

TEST_F(LogTest, OverlongDirectoryOrModuleNameDropsOnlyTheFile) {
  fs::path other = dir_ / "other";
  fs::create_directories(other / "log");
  const std::string longName(300, 'n');
  // One case makes the folder part too long, the other the file name. Both must still reach the
  // console and the debugger.
  for (const std::vector<std::string>& steps :
       {std::vector<std::string>{"dir=" + other.string() + "/" + longName, "3:msg"},
        std::vector<std::string>{"dir=" + other.string(), "module=" + longName, "3:msg"}}) {
    ProbeRun run = Run(steps);
    ExpectLines(run.console, {"\\[INFO \\] " + kNoon + "msg"}, "console");
    ExpectLines(run.debugger, {"\\[INFO \\] " + kNoon + "msg"}, "debugger");
    // Also rules out a file written under a shortened module name.
    EXPECT_TRUE(fs::is_empty(other / "log"));
  }
}

// ---- outputs and files ---------------------------------------------------------------------------

TEST_F(LogTest, OutputBitsChooseConsoleFileAndDebugger) {
  const std::string line = "\\[INFO \\] " + kNoon + "msg";
  // 1 is the console, 2 the file and 4 the debugger; 0 and 7 cover none and all of them. For an
  // output that is off the expected list is empty, so a single stray line fails.
  for (unsigned outputs : {0u, 1u, 2u, 4u, 7u}) {
    SCOPED_TRACE(outputs);
    fs::remove_all(dir_ / "log");
    MakeLogFolder();
    ProbeRun run = Run({"out=" + std::to_string(outputs), "3:msg"});
    ExpectLines(run.console, (outputs & 1) ? std::vector<std::string>{line} : std::vector<std::string>{}, "console");
    ExpectLines(run.debugger, (outputs & 4) ? std::vector<std::string>{line} : std::vector<std::string>{}, "debugger");
    if (outputs & 2) {
      ExpectLines(DailyFile(kNoonFile), {line}, "file");
    } else {
      EXPECT_TRUE(fs::is_empty(dir_ / "log"));
    }
  }
}

TEST_F(LogTest, WithoutLogFolderNoFileButConsoleAndDebuggerGoOn) {
  // Two lines, so that output is also seen to continue after the first one found no folder.
  ProbeRun run = Run({"3:one", "1:two"});
  const std::vector<std::string> expected{"\\[INFO \\] " + kNoon + "one", "\\[ERROR\\] " + kNoon + "two"};
  ExpectLines(run.console, expected, "console");
  ExpectLines(run.debugger, expected, "debugger");
  // The library never makes folders.
  EXPECT_FALSE(fs::exists(dir_ / "log"));
}

TEST_F(LogTest, DirectoryAndModuleNameNameTheDailyFile) {
  fs::path other = dir_ / "other";
  fs::create_directories(other / "log");
  // The default folder exists too, so a file put there by mistake could be made and would be
  // noticed.
  MakeLogFolder();
  Run({"dir=" + other.string(), "module=Cam", "3:here"});
  ExpectLines(ReadText(other / "log" / "Cam_20240305.log"), {"\\[INFO \\] " + kNoon + "here"}, "file");
  EXPECT_TRUE(fs::is_empty(dir_ / "log"));
  // Exactly one entry means that no second file appeared under the executable's name.
  EXPECT_EQ(std::distance(fs::directory_iterator(other / "log"), fs::directory_iterator{}), 1);
}

TEST_F(LogTest, LinesOnEitherSideOfMidnightLandInFilesOfTheirOwnDate) {
  MakeLogFolder();
  // These steps run after Run's own pin to noon, so the clock first goes back to one second before
  // midnight and then on to one second after it.
  Run({"at=" + std::to_string(LocalMs(2023, 12, 31, 23, 59, 59)), "3:before",
       "at=" + std::to_string(LocalMs(2024, 1, 1, 0, 0, 1)), "3:after", "3:later"});
  ExpectLines(DailyFile("log_probe_20231231.log"), {"\\[INFO \\] 23:59:59:\\d{3} before"}, "old day");
  ExpectLines(DailyFile("log_probe_20240101.log"),
              {"\\[INFO \\] 00:00:0\\d:\\d{3} after", "\\[INFO \\] 00:00:0\\d:\\d{3} later"}, "new day");
  // Three lines, two files: "later" joins "after" in the file of the new day.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "log"), fs::directory_iterator{}), 2);
}

// ---- copies in one process, threads ---------------------------------------------------------------

TEST_F(LogTest, TwoLibraryCopiesFilterByTheirOwnLevelAndShareTheFile) {
  MakeLogFolder();
  WriteIni("[LOG]\nlevel=5\n");
  // Copy a starts at level 2, so "a-info" (3) is dropped and "a-warn" (2) passes; b starts at 4,
  // so "b-trace" (5) is dropped and "b-debug" (4) passes. The probe's own copy has the start value
  // 5 and lets "own-trace" through.
  ProbeRun run = Run({"a.level=2", "b.level=4", "a:3:a-info", "a:2:a-warn", "b:5:b-trace", "b:4:b-debug", "5:own-trace",
                      "a:3:a-info-again"});
  // Each copy reads "log.ini" on its own first line: a's second INFO line passes at level 5.
  const std::vector<std::string> expected{"\\[WARN \\] " + kNoon + "a-warn", "\\[DEBUG\\] " + kNoon + "b-debug",
                                          "\\[TRACE\\] " + kNoon + "own-trace",
                                          "\\[INFO \\] " + kNoon + "a-info-again"};
  ExpectLines(DailyFile(kNoonFile), expected, "file");
  EXPECT_EQ(run.console, DailyFile(kNoonFile));
  // Three copies of the library wrote, yet there is one daily file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "log"), fs::directory_iterator{}), 1);
}

TEST_F(LogTest, ConcurrentLinesFromSeveralCopiesLandWhole) {
  MakeLogFolder();
  const int kThreads = 6, kLines = 300;
  // The two level steps load copies a and b, since the probe spreads its threads only over copies
  // already loaded. Six threads over three copies make two each, and 6 * 300 = 1800 lines in all.
  ProbeRun run = Run({"a.level=5", "b.level=5", "threads=" + std::to_string(kThreads) + "," + std::to_string(kLines)});
  const std::regex pattern("\\[INFO \\] " + kNoon + "thread (\\d+) line (\\d+) y{120} end");
  for (const std::string& text : {DailyFile(kNoonFile), run.console, run.debugger}) {
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The order between threads is left open. 1800 lines that give 1800 different pairs of thread
    // and line number mean that none was lost and none written twice.
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
      seen.emplace(std::stoi(match[1]), std::stoi(match[2]));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  }
}

// The mutex is made on the first line that passes and is named after the executable and the pid;
// when LogCloseMutex returns it is closed, and the next line makes it again.
TEST_F(LogTest, MutexLivesFromTheFirstLineUntilClosed) {
  MakeLogFolder();
  // "6:dropped" is out of range and must not bring the mutex into being. The probe stops at the
  // first "mutex?=" step that doesn't hold, and Run reports its exit code.
  Run({"mutex?=0", "6:dropped", "mutex?=0", "3:first", "mutex?=1", "close", "mutex?=0", "3:second", "mutex?=1"});
  ExpectLines(DailyFile(kNoonFile), {"\\[INFO \\] " + kNoon + "first", "\\[INFO \\] " + kNoon + "second"}, "file");
}

}  // namespace
