// One settings setter and one getter on a realistic settings file (every section filled, fifty
// beauty presets), beside writing the same bytes with plain file calls in the same run: as a safe
// replacement writes them (temporary file, flush, rename), and as a bare read and rewrite with and
// without the flush. Then the file's text as the store writes it beside the JSON library's writer.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "core/CSettings.h"
#include "core/StyledJsonWriter.h"
#include "edition.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace {

class BenchSettings : public CSettings {};

std::string g_settingsFile;

template <size_t N>
void SetText(wchar_t (&buffer)[N], const std::wstring& text) {
  std::wmemset(buffer, L'\0', N);
  std::wmemcpy(buffer, text.data(), std::min(text.size(), N - 1));
}

// Fills every section the way a long-time user's file looks.
void FillEverySection(CSettings& store) {
  auto scenes = std::make_unique<BeautificationSceneSettings>();
  std::memset(static_cast<void*>(scenes.get()), 0, sizeof(*scenes));
  scenes->count = BeautificationSceneSettings::kMaxScenes;
  scenes->showMaxNum = 6;
  for (int i = 0; i < scenes->count; ++i) {
    SetText(scenes->sceneInfo[i].sceneName, L"我的美颜方案" + std::to_wstring(i));
    SetText(scenes->sceneInfo[i].scenePath,
            Utf8ToWide(Win32UserDataDir()) + L"/我的美颜方案" + std::to_wstring(i) + L".json");
    SetText(scenes->sceneInfo[i].sceneText, L"柔光 自然 " + std::to_wstring(i));
  }
  SetText(scenes->selectedName, L"我的美颜方案3");
  store.SetBeautificationScene(scenes.get());

  BeautificationSettings beauty{};
  store.GetBeautification(&beauty);
  beauty.widgetCount = 3;
  for (int i = 0; i < 3; ++i) {
    SetText(beauty.widgetInfo[i].widgetName, L"widget_clock_" + std::to_wstring(i));
    beauty.widgetInfo[i].x = 100 * i;
    beauty.widgetInfo[i].y = 50 * i;
  }
  SetText(beauty.filterName, L"暖阳");
  SetText(beauty.scene, L"forest_night");
  store.SetBeautification(&beauty);

  SubtitleSettings subtitle{};
  store.GetSubtitle(&subtitle);
  SetText(subtitle.edittext, L"欢迎来到直播间，点点关注不迷路");
  SetText(subtitle.edittextMultiple, L"第一行\n第二行\n第三行");
  SetText(subtitle.selectedTemplate, L"star_gold");
  store.SetSubtitle(&subtitle);

  GuidanceSettings guidance;
  guidance.count = 3;
  for (int i = 0; i < 3; ++i) {
    guidance.sources[i].type = 19;
    SetText(guidance.sources[i].name, L"连麦嘉宾" + std::to_wstring(i));
    guidance.sources[i].sid = 1000 + i;
    guidance.sources[i].right = 640;
    guidance.sources[i].bottom = 360;
    guidance.sources[i].show = 1;
  }
  store.SetGuidance(&guidance);

  SpecialEffectsGuideSettings versions{};
  auto* texts = reinterpret_cast<wchar_t(*)[kSettingsVersionChars]>(&versions);
  for (int i = 0; i < 16; ++i) SetText(texts[i], L"2.4." + std::to_wstring(i) + L".1180");
  store.SetSpecialEffectsGuides(&versions);

  GuideSettings guides{0x1FFFFFu, {}};
  SetText(guides.VersionNum, L"2.4.0.1180");
  store.SetGuides(&guides);

  // The store has no writer for the virtual scene; a user's file may carry one.
  Json::Value root;
  ReadJsonFile(g_settingsFile, &root, file_limits::kSettingsFileBytes);
  root["virtualScene"]["filePath"] = WideToUtf8(Utf8ToWide(Win32UserDataDir()) + L"/scenes/beach.png");
  root["virtualScene"]["greenValue"] = 120;
  std::ofstream out(g_settingsFile, std::ios::trunc);
  Json::StyledStreamWriter("\t").write(out, root);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_SettingsSetter(benchmark::State& state) {
  BenchSettings store;
  store.LoadSettings();
  int rotation = 0;
  for (auto _ : state) {
    rotation = (rotation + 90) % 360;
    store.SetRotateCamera(&rotation);
  }
  state.counters["file_bytes"] = static_cast<double>(ReadAll(g_settingsFile).size());
}

void BM_SettingsGetter(benchmark::State& state) {
  BenchSettings store;
  store.LoadSettings();
  BeautificationSettings beauty{};
  for (auto _ : state) {
    store.GetBeautification(&beauty);
    benchmark::DoNotOptimize(beauty);
  }
}

// The plain baseline: read the whole file, then write the same bytes over it.
void PlainReadWrite(benchmark::State& state, bool flush) {
  std::string buffer;
  for (auto _ : state) {
    int fd = open(g_settingsFile.c_str(), O_RDONLY | O_CLOEXEC);
    buffer.resize(1 << 20);
    ssize_t n = read(fd, buffer.data(), buffer.size());
    close(fd);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    fd = open(g_settingsFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    benchmark::DoNotOptimize(write(fd, buffer.data(), buffer.size()));
    if (flush) fsync(fd);
    close(fd);
  }
  state.counters["file_bytes"] = static_cast<double>(buffer.size());
}

// The bytes a setter writes, as a safe replacement writes them: a temporary file beside the target,
// flushed to disk, renamed over it. A setter's own work is what it costs beyond this.
void BM_PlainTempFsyncRename(benchmark::State& state) {
  const std::string bytes = ReadAll(g_settingsFile);
  const std::string temp = g_settingsFile + ".bench";
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
    rename(temp.c_str(), g_settingsFile.c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// The settings file's text written by the store's writer and by the JSON library's, on the same tree.
void BM_StyledJsonText(benchmark::State& state) {
  Json::Value root;
  ReadJsonFile(g_settingsFile, &root, file_limits::kSettingsFileBytes);
  for (auto _ : state) {
    std::string text;
    AppendStyledJson(root, &text);
    benchmark::DoNotOptimize(text);
  }
}

void BM_LibraryStyledJsonText(benchmark::State& state) {
  Json::Value root;
  ReadJsonFile(g_settingsFile, &root, file_limits::kSettingsFileBytes);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  for (auto _ : state) {
    std::ostringstream out;
    std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(root, &out);
    benchmark::DoNotOptimize(out.str());
  }
}

void BM_PlainReadWrite(benchmark::State& state) { PlainReadWrite(state, false); }
void BM_PlainReadWriteFsync(benchmark::State& state) { PlainReadWrite(state, true); }

BENCHMARK(BM_SettingsSetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTempFsyncRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadWriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyledJsonText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryStyledJsonText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  LogSetOutput(0);  // the first-run load logs the missing file; the figures are the output here
  // A private data and configuration folder, so the user's own settings are never touched.
  std::string root = (std::filesystem::temp_directory_path() / "partner-settings-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  g_settingsFile = Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json";
  {
    BenchSettings store;
    store.LoadSettings();
    FillEverySection(store);
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
