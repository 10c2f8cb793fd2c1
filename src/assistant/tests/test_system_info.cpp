// System figures, file versions and the CPU samplers.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/SystemInfo.h"
#include "tests/AssistantTestEnv.h"
#include "win32/base.h"
#include "win32/file_version.h"

// The version this test program carries, read back from its own file.
LC_FILE_VERSION(2, 1, 0, 35);

namespace {

constexpr uint64_t kOwnVersion = (2ull << 48) | (1ull << 32) | (0ull << 16) | 35ull;

// Spends `ms` of this process's own processor time, however busy the machine is.
void BurnCpu(int ms) {
  auto used = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const int64_t end = used() + ms;
  volatile uint64_t x = 0;
  while (used() < end) x = x + 1;
}

TEST(SystemInfoTest, NamesAndMemoryFiguresAreAnswered) {
  ASSERT_NE(QueryOsName(), nullptr);  // a system outside any known table still has a name
  EXPECT_STRNE(QueryOsName(), "");
  EXPECT_EQ(QueryOsBits(), static_cast<int>(sizeof(void*) * 8));
  ASSERT_NE(QueryCpuBrand(), nullptr);
  EXPECT_LE(std::strlen(QueryCpuBrand()), 48u);
  EXPECT_EQ(QueryCpuBrand(), QueryCpuBrand());  // read once

  uint32_t total = 0, free = 0;
  ASSERT_TRUE(QueryMemoryStatus(total, free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_EQ(QueryInstalledMemory(), total);
  EXPECT_GT(QueryProcessPeakMemory(), 0u);
}

TEST_F(AssistantTestEnv, FileVersionsComeFromTheFileOrAreZero) {
  const std::wstring self = Utf8ToWide(Win32ExecutablePath());
  EXPECT_EQ(QueryFileVersion(self.c_str()), kOwnVersion);
  EXPECT_EQ(FormatFileVersion(kOwnVersion), "2.1.0.35");
  EXPECT_EQ(FormatFileVersion(0), "0.0.0.0");
  EXPECT_EQ(FormatFileVersion(0xFFFF0001FFFE0002ull), "65535.1.65534.2");

  // Missing, not a program, a program without a version, and a cut-off program.
  WriteFile(Path("text"), "just text, no version\n");
  std::string cut = ReadFile(Win32ExecutablePath());
  WriteFile(Path("cut"), cut.substr(0, 4096));
  const std::string noVersion = Win32ExecutableDir() + "/assistant_stub_recorder";
  for (const std::string& path : {Path("missing"), Path("text"), Path("cut"), noVersion, ProgramFolder()}) {
    EXPECT_EQ(QueryFileVersion(Utf8ToWide(path).c_str()), 0u) << path;
  }
  EXPECT_EQ(QueryFileVersion(nullptr), 0u);
}

TEST(CpuSamplerTest, FirstSamplesAreZeroAndTheProcessLoadIsAveragedOverFive) {
  ResetCpuSamplersForTesting();
  EXPECT_EQ(SampleSystemCpu(), 0.0);
  EXPECT_EQ(SampleProcessCpu(), 0.0);

  BurnCpu(60);
  const double system = SampleSystemCpu();
  const double average = SampleProcessCpu();
  float history[5];
  GetProcessCpuHistory(history);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(history[i], 0.0f);
  EXPECT_GT(history[4], 0.0f);
  // Four zeros and the newest sample: a fifth of it.
  EXPECT_FLOAT_EQ(static_cast<float>(average), history[4] / 5.0f);
  EXPECT_GE(system, 0.0);
  EXPECT_LE(system, 100.0);
  float systemHistory[5];
  GetSystemCpuHistory(systemHistory);
  EXPECT_EQ(systemHistory[4], static_cast<float>(system));
}

TEST(CpuSamplerTest, TwoThreadsSamplingKeepTheHistoriesWhole) {
  ResetCpuSamplersForTesting();
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 300; ++i) {
        SampleSystemCpu();
        SampleProcessCpu();
      }
    });
  }
  for (auto& t : threads) t.join();
  float system[5], process[5];
  GetSystemCpuHistory(system);
  GetProcessCpuHistory(process);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::isfinite(system[i]) && system[i] >= 0.0f && system[i] <= 100.0f) << system[i];
    EXPECT_TRUE(std::isfinite(process[i]) && process[i] >= 0.0f) << process[i];
  }
}

}  // namespace
