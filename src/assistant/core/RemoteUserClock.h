// The clock of the remote co-hosts' pictures: each stored picture is stamped in seconds since 1970,
// and a user whose pictures stopped more than 60 s ago is dropped (purged) at the next successful
// draw of any user. Any thread; the offset only moves under tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

class CRemoteUserClock {
 public:
  static constexpr int64_t kSilentUserLimitSeconds = 60;

  int64_t Now() const { return static_cast<int64_t>(time(nullptr)) + offset_.load(std::memory_order_relaxed); }
  // Tests only: moves this clock forward, so silent users come due without waiting.
  void AdvanceForTesting(int64_t seconds) { offset_.fetch_add(seconds, std::memory_order_relaxed); }

  // Erases every user whose `updated` stamp lies more than the limit before now. The caller holds
  // the lock that guards `users`.
  template <typename UserMap>
  void PurgeSilentUsers(UserMap& users) const {
    const int64_t now = Now();
    for (auto it = users.begin(); it != users.end();) {
      if (now - it->second.updated > kSilentUserLimitSeconds)
        it = users.erase(it);
      else
        ++it;
    }
  }

 private:
  std::atomic<int64_t> offset_{0};
};
