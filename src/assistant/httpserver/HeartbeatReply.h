// The heartbeat route's reply text: the state of the assistant, its two publishers and the desktop
// application, printed with cJSON's formatted printer. Web pages poll it many times a second while
// the state rarely changes, so the last text is kept with what it was built from and handed out
// again while those inputs stay the same.
// Threads: one caller at a time (the REST handler's calls are serialised).
#pragma once

#include <cstdint>
#include <string>

#include "core/CAssistant.h"

class HeartbeatReply {
 public:
  // What the reply says; the partner values are CPartner's (version, layout, information text).
  struct Inputs {
    int32_t assistantState = 0;
    int32_t streamState = 0;
    int32_t stream3dState = 0;
    int32_t streamError = 0;
    int32_t stream3dError = 0;
    int32_t partnerLayout = 0;
    uint64_t partnerVersion = 0;
    bool operator==(const Inputs&) const = default;
  };

  static Inputs From(const AssistantStatus& status, uint64_t partnerVersion, int32_t partnerLayout);

  // The reply for these inputs; valid until the next call.
  const std::string& Text(const Inputs& inputs, const std::string& partnerInfo);

 private:
  void Build();

  bool built_ = false;
  Inputs inputs_;
  std::string partnerInfo_;
  std::string text_;
};
