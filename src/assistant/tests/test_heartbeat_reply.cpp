// The heartbeat reply kept between heartbeats: its exact text, and that no change of what it is
// built from is answered with the text kept from before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "httpserver/HeartbeatReply.h"

namespace {

TEST(HeartbeatReplyTest, TextIsCJsonsFormattedPrintOfTheState) {
  HeartbeatReply reply;
  HeartbeatReply::Inputs inputs;
  inputs.partnerVersion = (2ull << 48) | (1ull << 32) | 35ull;
  inputs.assistantState = 2;
  inputs.partnerLayout = 3;
  inputs.streamState = 1;
  inputs.stream3dState = 7;  // outside the table
  inputs.streamError = -5;
  inputs.stream3dError = 12;
  // The info text is split at commas into key:value pairs. Each key gets the prefix "partner_",
  // each value becomes a string, even 3, and spaces are dropped, so "usb cam" prints as "usbcam".
  EXPECT_EQ(reply.Text(inputs, "MODE:3, video-source:usb cam"),
            "{\n\t\"partner_ver\":\t\"2.1.0.35\",\n\t\"assistant_state\":\t\"meeting\",\n\t\"partner_state\":\t3,\n"
            "\t\"stream_state\":\t\"preparing\",\n\t\"stream3d_state\":\t\"unknown\",\n\t\"stream_error\":\t-5,\n"
            "\t\"stream3d_error\":\t12,\n\t\"partner_MODE\":\t\"3\",\n\t\"partner_video-source\":\t\"usbcam\"\n}");
}

TEST(HeartbeatReplyTest, EveryChangeOfItsInputsIsAnsweredAnew) {
  using Change = std::function<void(HeartbeatReply::Inputs&, std::string&)>;
  // The changes build on one another, as the inputs are never reset. "MODE:1" to "MODE:2" keeps
  // the length, and "MODE:2," adds just a comma, so comparing only the length or the parsed mode
  // would miss one of them.
  const std::vector<Change> changes = {
      [](auto& in, auto&) { in.assistantState = 1; },     [](auto& in, auto&) { in.streamState = 2; },
      [](auto& in, auto&) { in.stream3dState = 2; },      [](auto& in, auto&) { in.streamError = 3; },
      [](auto& in, auto&) { in.stream3dError = 4; },      [](auto& in, auto&) { in.partnerLayout = 1; },
      [](auto& in, auto&) { in.partnerVersion = 1; },     [](auto&, auto& info) { info = "MODE:1"; },
      [](auto&, auto& info) { info = "MODE:2"; },         [](auto&, auto& info) { info = "MODE:2,"; },
      [](auto&, auto& info) { info = "video-source:x"; },
  };
  HeartbeatReply kept;
  HeartbeatReply::Inputs inputs;
  std::string info;
  std::string before = kept.Text(inputs, info);
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    changes[i](inputs, info);
    // A new object has no earlier text to fall back on, so its answer is the measure for the kept
    // one.
    const std::string fresh = HeartbeatReply().Text(inputs, info);
    EXPECT_EQ(kept.Text(inputs, info), fresh);
    EXPECT_EQ(kept.Text(inputs, info), fresh);  // kept
    // If a change left the text as it was, a stale answer would pass the checks above unnoticed.
    EXPECT_NE(fresh, before);
    before = fresh;
  }
}

}  // namespace
