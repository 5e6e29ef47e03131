#include "door/screen.h"

#include "host/ansi_bbs_encoder.h"
#include "host/modern_encoder.h"

namespace door {

void DoorScreen::SetMode(DoorScreenMode mode) {
  mode_ = mode;
  if (IsAnsiBbs(mode.output)) {
    encoder_ = std::make_unique<host::AnsiBbsEncoder>(mode.output, mode.ansi);
  } else {
    encoder_ = std::make_unique<host::ModernEncoder>(mode.output);
  }
  diff_ = std::make_unique<host::ScreenDiff>(*encoder_, host::ScreenDiff::PaletteScope::kInUse);
}

std::string DoorScreen::Start() {
  diff_->Forget();
  std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
  if (mode_.ansi.ice && IsAnsiBbs(mode_.output)) out += "\x1b[?33h";
  // A BBS terminal clears to black; other terminals to whatever their default
  // is, and a palette to whatever it held.
  diff_->Cleared(host::kUnknownColor, host::kUnknownColor,
                 mode_.output == host::OutputMode::kAnsiBbs ? 0 : host::kUnknownColor);
  return out;
}

std::string DoorScreen::Render(const pc::TextCells& cells, const pc::Dac& dac) {
  std::string out;
  diff_->Render(cells, dac, out);
  return out;
}

std::string DoorScreen::Finish() const {
  return "\x1b[0m\x1b[" + std::to_string(pc::kRows) + ";1H\x1b[?25h";
}

}  // namespace door
