/*
 * Widens seconds before scaling, so 64 bits hold the monotonic nanosecond count.
 */
#include "host/clock.h"

#include <ctime>

namespace host {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace host
