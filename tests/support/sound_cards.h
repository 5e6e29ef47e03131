#pragma once
// Sound cards plugged into a test machine, and a tap that logs every access
// the program makes to the card ports and to the interrupt controller.
#include <memory>
#include <vector>

#include "pc/io_bus.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"

namespace qmtest {

struct PortAccess {
  uint16_t port;
  bool write;
  uint8_t value;
  bool interrupts_enabled;
};

class CardSlots : public pc::PortDevice {
 public:
  // Sits in front of ports 0x20..0x21 and 0x200..0x2FF of the machine; the
  // cards and the controller answer behind the tap, and the controller
  // answers the machine directly again once the slots go.
  explicit CardSlots(pc::Machine& machine);
  pc::SoundBlasterDsp& Plug(pc::SoundBlasterDsp::Config config);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  const std::vector<PortAccess>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  pc::Machine& machine_;
  pc::IoBus behind_;
  pc::PortClaim pic_behind_, pic_tap_, card_tap_;
  std::vector<std::unique_ptr<pc::SoundBlasterDsp>> cards_;
  std::vector<PortAccess> log_;
};

}  // namespace qmtest
