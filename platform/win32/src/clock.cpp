// Tick counts on the boot clock (system-wide, includes time asleep), sleeping, and calendar time
// with a test offset.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "object.h"

namespace {

// Shifts calendar time only: FillCalendar adds it, while the tick counts and Sleep never read it,
// so moving the date leaves measured intervals alone.
std::atomic<int64_t> g_clockOffsetMs{0};

int64_t BootMs() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void FillCalendar(SYSTEMTIME* out, bool local) {
  if (!out) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + g_clockOffsetMs.load();
  int64_t seconds = ms / 1000;
  int64_t milli = ms % 1000;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ms gives
  // second 0 and milli -1, turned here into second -1 and milli 999.
  if (milli < 0) {
    milli += 1000;
    seconds -= 1;
  }
  time_t t = static_cast<time_t>(seconds);
  tm parts = {};
  if (local) {
    localtime_r(&t, &parts);
  } else {
    gmtime_r(&t, &parts);
  }
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  // A leap second (60) is folded into 59, as Windows never reports one.
  out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(milli);
}

}  // namespace

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(BootMs()); }

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned subtraction of
// two counts still gives the right interval across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(BootMs()); }

long ClockMs() {
  int64_t ms = BootMs();
  return ms > 0 ? static_cast<long>(ms) : 1;  // callers read 0 as "no time taken yet"
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  if (ms == INFINITE) {
    // pause returns after a signal handler has run, hence the loop.
    for (;;) pause();
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // clock_nanosleep rejects a nanosecond field of a full second or more. One carry is enough, as
  // both parts are below a second: 0.7 s plus 500 ms becomes one more second and 0.2 s.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // The deadline is absolute, so resuming after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void GetLocalTime(SYSTEMTIME* out) { FillCalendar(out, true); }

void GetSystemTime(SYSTEMTIME* out) { FillCalendar(out, false); }

void Win32SetClockOffsetForTesting(int64_t offsetMs) { g_clockOffsetMs.store(offsetMs); }
