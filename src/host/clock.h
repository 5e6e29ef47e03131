#pragma once
// The front ends' clock: monotonic, in nanoseconds from an arbitrary start.
#include <cstdint>

namespace host {

int64_t MonotonicNs();

}  // namespace host
