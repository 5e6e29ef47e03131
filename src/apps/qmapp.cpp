// qmapp: the application generator in the user's terminal.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/program.h"
#include "host/audio_presence.h"
#include "host/file_size_limit.h"
#include "host/mod_player.h"
#include "host/terminal.h"
#include "pc/sound_blaster.h"

namespace {

// The sound card's place: 220 on line 5 unless QM_SBCARD places it elsewhere
// or takes it out.
host::CardPlace SoundCardPlace() {
  host::CardPlace place;
  if (const char* setting = std::getenv("QM_SBCARD")) {
    if (const auto parsed = host::ParseCardPlace(setting)) {
      place = *parsed;
    } else {
      std::fprintf(stderr, "qmapp: QM_SBCARD=%s ignored (use BASE,LINE such as 220,5, or none)\n",
                   setting);
    }
  }
  return place;
}

// The card sits in the machine when this machine can play sound. Finding that
// out means starting the sound libraries, which takes from a few to over a
// hundred milliseconds; so it is found out when the program first touches the
// card's ports, not before the first picture (and not at all with /N).
class SoundCardSlot : public pc::PortDevice {
 public:
  SoundCardSlot(pc::Machine& machine, const host::CardPlace& place) : machine_(machine) {
    config_.base = place.base;
    config_.line = place.line;
    ports_ = machine.bus.Claim(config_.base, static_cast<uint16_t>(config_.base + 0xF), *this);
  }
  uint8_t In(uint16_t port) override { return Card() != nullptr ? dsp_->In(port) : 0xFF; }
  void Out(uint16_t port, uint8_t value) override {
    if (Card() != nullptr) dsp_->Out(port, value);
  }

 private:
  pc::SoundBlasterDsp* Card() {
    if (!looked_) {
      looked_ = true;
      if (host::AudioOutputAvailable()) {
        dsp_ = std::make_unique<pc::SoundBlasterDsp>(machine_.pic, config_);
      }
    }
    return dsp_.get();
  }

  pc::Machine& machine_;
  pc::SoundBlasterDsp::Config config_;
  bool looked_ = false;
  std::unique_ptr<pc::SoundBlasterDsp> dsp_;
  pc::PortClaim ports_;
};

}  // namespace

int main(int argc, char** argv) {
  host::TreatFileSizeLimitAsFullDisk();
  std::vector<std::string> args(argv + 1, argv + argc);
  const host::CardPlace card_place = SoundCardPlace();
  host::Terminal terminal;
  if (!terminal.Open()) {
    std::fprintf(stderr, "qmapp: needs a terminal (could not open /dev/tty)\n");
    return 1;
  }
  pc::Machine machine(terminal);
  std::unique_ptr<SoundCardSlot> sound_card;
  if (card_place.present) sound_card = std::make_unique<SoundCardSlot>(machine, card_place);
  host::ModPlayer player;
  const int code = qm::RunProgram(machine, player, std::move(args));
  terminal.Restore();
  return code;
}
