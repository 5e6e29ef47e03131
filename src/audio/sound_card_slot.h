#pragma once
// The emulated PC's sound-card slot on the real machine: the card sits in it
// exactly when this machine can play sound. Finding that out means starting
// the sound libraries, which takes from a few to over a hundred
// milliseconds; so it is found out when the program first touches the card's
// ports, not before the first picture (and not at all with /N).
#include <cstdint>
#include <memory>

#include "audio/audio_presence.h"
#include "pc/io_bus.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"

namespace audio {

class SoundCardSlot : public pc::PortDevice {
 public:
  // Claims the card's sixteen ports at the place given, until the slot goes.
  SoundCardSlot(pc::Machine& machine, const CardPlace& place);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

 private:
  pc::SoundBlasterDsp* Card();

  pc::Machine& machine_;
  pc::SoundBlasterDsp::Config config_;
  bool looked_ = false;
  std::unique_ptr<pc::SoundBlasterDsp> dsp_;
  pc::PortClaim ports_;
};

}  // namespace audio
