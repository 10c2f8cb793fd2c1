// The engine as the effect panels see it in tests: every call goes on to the real engine, and the
// dress slots and the chroma-key calls are also written down, so a test reads what a panel sent.
// Threads: the UI thread, as the panels call it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "RecordingStreams.h"
#include "shadeworks/FaceKitCodes.h"

class EffectCallStreams : public RecordingStreams {
 public:
  struct Call {
    std::string op;
    std::wstring text;
    float value = 0.0f;
  };
  explicit EffectCallStreams(ISorvelStreams* real) : RecordingStreams(real), m_engine(real) {}

  // What each dress slot (a prop item) was given last; every dress call in order.
  std::map<unsigned, std::wstring> slots;
  std::vector<std::pair<unsigned, std::wstring>> dressCalls;
  // The chroma-key and virtual-scene calls in order.
  std::vector<Call> keyCalls;

  void LoadEffectItem(const wchar_t* pathOrName, unsigned kind, unsigned index) override {
    if (kind == ITEM_KIND_PROP) {
      slots[index] = pathOrName ? pathOrName : L"";
      dressCalls.emplace_back(index, slots[index]);
    }
    m_engine->LoadEffectItem(pathOrName, kind, index);
  }
  void SetChromaKeyBackground(const char* path) override {
    keyCalls.push_back({"background", Utf8ToWide(path ? path : ""), 0});
    m_engine->SetChromaKeyBackground(path);
  }
  void SetChromaKeyThreshold(float value) override {
    keyCalls.push_back({"threshold", L"", value});
    m_engine->SetChromaKeyThreshold(value);
  }
  void SetChromaKeyColorMatch(float value) override {
    keyCalls.push_back({"match", L"", value});
    m_engine->SetChromaKeyColorMatch(value);
  }
  void EnableChromaKey(bool on) override {
    keyCalls.push_back({"enable", L"", on ? 1.0f : 0.0f});
    m_engine->EnableChromaKey(on);
  }
  void PlayVirtualScene(const wchar_t* path, unsigned flag, unsigned reserved) override {
    keyCalls.push_back({"play", path ? path : L"", static_cast<float>(flag)});
    m_engine->PlayVirtualScene(path, flag, reserved);
  }
  void StopVirtualScene() override {
    keyCalls.push_back({"stopScene", L"", 0});
    m_engine->StopVirtualScene();
  }
  // The values of the calls named op, in order.
  std::vector<float> Values(const std::string& op) const {
    std::vector<float> values;
    for (const Call& call : keyCalls) {
      if (call.op == op) values.push_back(call.value);
    }
    return values;
  }

 private:
  ISorvelStreams* m_engine;
};
