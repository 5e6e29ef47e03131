#pragma once
// Times of marquee steps on the headless machine.
#include <cstdint>
#include <string>

#include "support/test_machine.h"

namespace qmtest {

inline constexpr int64_t kMs = 1'000'000;

// The retrace start at which a step begun at `start` moves its row.
inline int64_t StepEnd(int64_t start, uint16_t delay_ms) {
  return pc::Machine::NextRetraceStart(start + delay_ms * kMs);
}

// The latest retrace start at or before t. The frame log may show a change
// made at a retrace start up to the end of that retrace.
inline int64_t RetraceStartAtOrBefore(int64_t t) {
  using pc::Machine;
  return (t + Machine::kRetraceNs) / Machine::kFrameNs * Machine::kFrameNs - Machine::kRetraceNs;
}

// Queues a key so that a marquee begun now, with nothing typed before, makes
// exactly `steps` steps: the key comes during the last one.
inline void KeyAfterSteps(TestMachine& t, int steps, uint16_t delay_ms, pc::KeyStroke key) {
  int64_t at = t.machine.NowNs();
  for (int i = 0; i < steps; ++i) at = StepEnd(at, delay_ms);
  t.backend.Wait(static_cast<uint32_t>((at - t.machine.NowNs()) / kMs));
  t.backend.Key(key);
}

}  // namespace qmtest
