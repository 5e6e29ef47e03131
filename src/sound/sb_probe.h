#pragma once
// The Sound Blaster probe: which base port answers a DSP reset, and which
// interrupt line the card raises.
#include <cstdint>

namespace qm {

struct Program;

// Whether FindSbPort looks for a card at this base: 210 to 280 hex, in steps of 10.
bool ProbeTriesBase(uint16_t base);
bool ResetDsp(Program& p, uint16_t base);
bool FindSbPort(Program& p);
bool FindSbIrq(Program& p);
// The shared body of the handler entries for lines 2, 3, 5 and 7.
void SbIrqHandler(Program& p, uint8_t line);

}  // namespace qm
