/*
 * Works out the retrace bits from the machine's clock at each read.
 */
#include "pc/input_status.h"

#include "pc/machine.h"

namespace pc {

uint8_t InputStatusRegister::In(uint16_t) {
  return Machine::InRetrace(machine_.NowNs()) ? kInRetrace : 0x00;
}

}  // namespace pc
