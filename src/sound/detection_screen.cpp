// Stand-in until the detection screen is built: no card.
#include "sound/detection_screen.h"

#include "driver/program.h"

namespace qm {

void RunDetectionScreen(Program& p) {
  p.con.HideCursor();
  p.state.SoundDevice = MusicPlayer::kNoDevice;
  p.state.SoundOn = false;
}

}  // namespace qm
