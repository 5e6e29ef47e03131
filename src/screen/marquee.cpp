// Stand-in until the marquee is built.
#include "screen/marquee.h"

#include "driver/program.h"

namespace qm {

void Marquee(Program& p, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t StepDelay, std::string) {
  do {
    p.con.Delay(StepDelay);
    p.con.WaitRetraceStart();
  } while (!p.con.KeyPressed());
}

}  // namespace qm
