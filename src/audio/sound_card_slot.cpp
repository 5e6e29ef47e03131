/*
 * Answers the card's port range and forwards accesses to a DSP created on the first one; without
 * audio output, reads give 0xFF and writes are dropped.
 */
#include "audio/sound_card_slot.h"

namespace audio {

SoundCardSlot::SoundCardSlot(pc::Machine& machine, const CardPlace& place) : machine_(machine) {
  config_.base = place.base;
  config_.line = place.line;
  ports_ = machine.bus.Claim(config_.base, static_cast<uint16_t>(config_.base + 0xF), *this);
}

uint8_t SoundCardSlot::In(uint16_t port) {
  return Card() != nullptr ? dsp_->In(port) : 0xFF;
}

void SoundCardSlot::Out(uint16_t port, uint8_t value) {
  if (Card() != nullptr) dsp_->Out(port, value);
}

pc::SoundBlasterDsp* SoundCardSlot::Card() {
  // Set before the probe, so a negative answer is remembered too.
  if (!looked_) {
    looked_ = true;
    if (AudioOutputAvailable()) dsp_ = std::make_unique<pc::SoundBlasterDsp>(machine_.pic, config_);
  }
  return dsp_.get();
}

}  // namespace audio
