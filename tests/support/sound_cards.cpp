/*
 * Claims the machine's ports and passes each access on to a second, private bus where the devices
 * answer, recording it on the way.
 */
#include "support/sound_cards.h"

namespace qmtest {

CardSlots::CardSlots(pc::Machine& machine)
    : machine_(machine),
      pic_behind_(behind_.Claim(0x20, 0x21, machine.pic)),
      pic_tap_(machine.bus.Claim(0x20, 0x21, *this)),
      card_tap_(machine.bus.Claim(0x200, 0x2FF, *this)) {}

pc::SoundBlasterDsp& CardSlots::Plug(pc::SoundBlasterDsp::Config config) {
  cards_.push_back(std::make_unique<pc::SoundBlasterDsp>(machine_.pic, config));
  cards_.back()->PlugInto(behind_);
  return *cards_.back();
}

uint8_t CardSlots::In(uint16_t port) {
  const uint8_t value = behind_.In(port);
  log_.push_back({port, false, value, machine_.InterruptsEnabled()});
  return value;
}

void CardSlots::Out(uint16_t port, uint8_t value) {
  // Logged before forwarding, so the entry holds the interrupt state from before the device
  // reacts; a read has to be answered first to have a value.
  log_.push_back({port, true, value, machine_.InterruptsEnabled()});
  behind_.Out(port, value);
}

}  // namespace qmtest
