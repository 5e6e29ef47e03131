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

// The sound card sits in the machine when this machine can play sound; at
// 220 on line 5 unless QM_SBCARD places it elsewhere or takes it out.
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
  if (place.present) place.present = host::AudioOutputAvailable();
  return place;
}

std::unique_ptr<pc::SoundBlasterDsp> PlugInSoundCard(pc::Machine& machine,
                                                     const host::CardPlace& place) {
  if (!place.present) return nullptr;
  pc::SoundBlasterDsp::Config config;
  config.base = place.base;
  config.line = place.line;
  auto dsp = std::make_unique<pc::SoundBlasterDsp>(machine.pic, config);
  dsp->AttachTo(machine.bus);
  return dsp;
}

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
  const auto sound_card = PlugInSoundCard(machine, card_place);
  host::ModPlayer player;
  const int code = qm::RunProgram(machine, player, std::move(args));
  terminal.Restore();
  return code;
}
