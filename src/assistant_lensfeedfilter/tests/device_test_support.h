// Shared pieces of the camera device tests: a captured debugger stream, media types built field by
// field, files copied into a test's own folder, and producers of other runs.
#pragma once

#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dshow/CMediaType.h"
#include "edition.h"
#include "temp_folder.h"
#include "win32/base.h"

// Collects every debugger line (the devices' log lines and debugger texts) while alive.
class DebugCapture {
 public:
  DebugCapture() { Win32SetDebugSink(&DebugCapture::Sink, this); }
  ~DebugCapture() { Win32SetDebugSink(nullptr, nullptr); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& line : m_lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const std::string& line : m_lines) n += line.find(text) != std::string::npos;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
  }

 private:
  static void Sink(const char* text, void* self) {
    auto* capture = static_cast<DebugCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->m_lock);
    capture->m_lines.emplace_back(text);
  }
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

struct TypeFields {
  GUID major = MEDIATYPE_Video;
  GUID subtype = MEDIASUBTYPE_RGB24;
  GUID format = FORMAT_VideoInfo;
  bool fixed = true;
  ULONG block = sizeof(VIDEOINFOHEADER);  // 0: no block
  LONG width = 640;
  LONG height = 480;
  WORD bits = 24;
  REFERENCE_TIME frame = 666666;
};

inline CMediaType MakeType(const TypeFields& fields) {
  CMediaType type;
  type.SetType(&fields.major);
  type.SetSubtype(&fields.subtype);
  type.SetFormatType(&fields.format);
  type.bFixedSizeSamples = fields.fixed;
  if (fields.block) {
    BYTE* block = type.AllocFormatBuffer(fields.block);
    if (fields.block >= sizeof(VIDEOINFOHEADER)) {
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
      vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      vih->bmiHeader.biWidth = fields.width;
      vih->bmiHeader.biHeight = fields.height;
      vih->bmiHeader.biPlanes = 1;
      vih->bmiHeader.biBitCount = fields.bits;
      vih->bmiHeader.biSizeImage = static_cast<DWORD>((fields.height < 0 ? -fields.height : fields.height) *
                                                      ((fields.width * fields.bits + 31) / 32) * 4);
      vih->AvgTimePerFrame = fields.frame;
      type.lSampleSize = vih->bmiHeader.biSizeImage;
    }
  }
  return type;
}

inline void CopyInto(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

inline std::string BinDir() { return Win32ExecutableDir(); }

inline int CountLines(const std::string& path) {
  const std::string text = ReadFile(path);
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Producers of other runs, alive while it lives: copies of the stand-in producer under both
// producers' names, started without a namespace (a user's programs) and in another namespace
// (another test run). They write small frames into their devices' channels; a device must neither
// take them for its own producer nor show their frames.
class OtherRunsProducers {
 public:
  explicit OtherRunsProducers(const std::string& folder) {
    struct Producer {
      const char* name;
      const char* channel;
      const char* width;
      const char* height;
    };
    const Producer producers[] = {{"CastHelper", "SHM_ASSISTANT_LENSFEED_DATA_" EDITION_WORD_UPPER, "18", "32"},
                                  {EDITION_PROGRAM_NAME, "SHM_PARTNER_LENSFEED_DATA_" EDITION_WORD_UPPER, "32", "18"}};
    for (const std::string& space : m_spaces) {
      ScopedEnv env(kWin32NamespaceVariable, space.empty() ? nullptr : space.c_str());
      for (const Producer& p : producers) {
        const std::string path = folder + "/" + (space.empty() ? "user" : space) + "/" + p.name;
        CopyInto(BinDir() + "/lensfeed_stub_producer", path);
        DWORD pid = 0;
        if (HANDLE child = Win32SpawnProcess(path, {p.name, p.channel, p.width, p.height}, -1, -1, &pid))
          m_children.push_back({child, pid});
      }
    }
  }
  // Ended as programs end (SIGTERM), so they leave no channel behind in a namespace not this test's.
  ~OtherRunsProducers() {
    for (const auto& [child, pid] : m_children) kill(static_cast<pid_t>(pid), SIGTERM);  // unreaped: still ours
    for (const auto& [child, pid] : m_children) {
      if (WaitForSingleObject(child, 10000) != WAIT_OBJECT_0) {
        Win32KillChild(child);
        WaitForSingleObject(child, 10000);
      }
      CloseHandle(child);
    }
  }
  OtherRunsProducers(const OtherRunsProducers&) = delete;
  OtherRunsProducers& operator=(const OtherRunsProducers&) = delete;

  // Every one of them started.
  bool running() const { return m_children.size() == 4; }

 private:
  // A user's programs run without a namespace; another test run has one of its own.
  const std::string m_spaces[2] = {std::string(), "other-run-" + std::to_string(GetCurrentProcessId())};
  std::vector<std::pair<HANDLE, DWORD>> m_children;
};

// The pids a stand-in producer wrote into its ".started" file.
inline std::vector<int> StartedPids(const std::string& path) {
  std::vector<int> pids;
  const std::string text = ReadFile(path);
  size_t at = 0;
  while ((at = text.find("started ", at)) != std::string::npos) {
    at += 8;
    pids.push_back(std::atoi(text.c_str() + at));
  }
  return pids;
}
