#pragma once
// VGA input status register 1 at port 0x3DA: bits 0 and 3 read as set while
// the display is in its vertical retrace, clear while it draws the frame.
#include <cstdint>

#include "pc/io_bus.h"

namespace pc {

class Machine;

class InputStatusRegister : public PortDevice {
 public:
  static constexpr uint16_t kPort = 0x3DA;
  static constexpr uint8_t kInRetrace = 0x09;

  explicit InputStatusRegister(Machine& machine) : machine_(machine) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t, uint8_t) override {}  // the register is read-only

 private:
  Machine& machine_;
};

}  // namespace pc
