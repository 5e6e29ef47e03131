// Stand-in until the probe is built.
#include "sound/sb_probe.h"

#include "driver/program.h"

namespace qm {

bool ResetDsp(Program&, uint16_t) {
  return false;
}
bool FindSbPort(Program& p) {
  p.probe.SbBasePort = 0x290;
  return false;
}
bool FindSbIrq(Program& p) {
  p.probe.SbIrq = 0;
  return false;
}

}  // namespace qm
