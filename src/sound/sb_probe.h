#pragma once
// The Sound Blaster probe: which base port answers a DSP reset, and which
// interrupt line the card raises.
#include <cstdint>

namespace qm {

struct Program;

struct SbProbe {
  uint16_t SbBasePort = 0;
  volatile uint8_t SbIrq = 0;
};

bool ResetDsp(Program& p, uint16_t base);
bool FindSbPort(Program& p);
bool FindSbIrq(Program& p);

}  // namespace qm
