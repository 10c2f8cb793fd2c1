// The main window's routing table: a message or timer reaches the one handler its owner added, with
// the handled flag its row gives, and nothing of an owner that was forgotten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/CMessageRoutes.h"

namespace {

using Then = CMessageRoutes::Then;

struct Calls {
  std::vector<std::string> seen;
  CMessageRoutes::MessageHandler Message(const std::string& name) {
    return
        [this, name](WPARAM w, LPARAM l) { seen.push_back(name + " " + std::to_string(w) + "," + std::to_string(l)); };
  }
  CMessageRoutes::TimerHandler Timer(const std::string& name) {
    return [this, name] { seen.push_back(name); };
  }
};

TEST(CMessageRoutes, EachIdReachesItsOneHandlerWithTheHandledFlagOfItsRow) {
  CMessageRoutes routes;
  Calls calls;
  const int window = 0, panel = 0;
  ASSERT_TRUE(routes.AddMessage(0x401, &window, calls.Message("camera"), Then::Handled));
  ASSERT_TRUE(routes.AddMessage(0x402, &panel, calls.Message("volume")));
  ASSERT_TRUE(routes.AddTimer(4101, &panel, calls.Timer("tick")));
  // A second handler for a routed id is refused; the first one stays.
  EXPECT_FALSE(routes.AddMessage(0x401, &panel, calls.Message("other")));
  EXPECT_FALSE(routes.AddTimer(4101, &window, calls.Timer("other tick")));

  struct Case {
    UINT id;
    bool routed;
    BOOL handled;
  } cases[] = {{0x401, true, TRUE}, {0x402, true, FALSE}, {0x403, false, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BOOL handled = FALSE;
    EXPECT_EQ(routes.Dispatch(c.id, 7, 9, handled), c.routed);
    EXPECT_EQ(handled, c.handled);
  }
  EXPECT_TRUE(routes.Tick(4101));
  EXPECT_FALSE(routes.Tick(4102));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"camera 7,9", "volume 7,9", "tick"}));
}

TEST(CMessageRoutes, AForgottenOwnerGetsNothingMoreAndOthersKeepTheirRows) {
  CMessageRoutes routes;
  Calls calls;
  const int window = 0, board = 0;
  routes.AddMessage(0x413, &board, calls.Message("board"));
  routes.AddTimer(4150, &board, calls.Timer("board tick"));
  routes.AddMessage(0x411, &window, calls.Message("exit"));
  routes.Forget(&board);
  BOOL handled = FALSE;
  EXPECT_FALSE(routes.Dispatch(0x413, 0, 0, handled));
  EXPECT_FALSE(routes.Tick(4150));
  EXPECT_TRUE(routes.Dispatch(0x411, 0, 0, handled));
  // The id is free again for the owner that comes next.
  EXPECT_TRUE(routes.AddMessage(0x413, &window, calls.Message("again")));
  EXPECT_TRUE(routes.Dispatch(0x413, 1, 0, handled));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"exit 0,0", "again 1,0"}));
}

TEST(CMessageRoutes, AHandlerMayForgetItsOwnRowsAddRowsAndDispatchAgainWhileItRuns) {
  CMessageRoutes routes;
  std::vector<std::string> seen;
  const int window = 0, board = 0;
  // Forgetting its own rows must not end the handler that runs: what it captured stays alive.
  routes.AddMessage(0x413, &board, [&, text = std::string(64, 'x')](WPARAM, LPARAM) {
    routes.Forget(&board);
    BOOL inner = FALSE;
    for (UINT id = 0x500; id < 0x540; ++id)
      routes.AddMessage(id, &window, [&](WPARAM, LPARAM) { seen.push_back("added"); });
    routes.Dispatch(0x500, 0, 0, inner);
    seen.push_back(text.substr(0, 3));
  });
  BOOL handled = FALSE;
  EXPECT_TRUE(routes.Dispatch(0x413, 0, 0, handled));
  EXPECT_FALSE(routes.HasMessage(0x413));
  EXPECT_EQ(seen, (std::vector<std::string>{"added", "xxx"}));
}

}  // namespace
