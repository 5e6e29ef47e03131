#pragma once
// The emulated screen as a BBS caller's terminal shows it, through the shared
// screen diff. ANSI-BBS by default: CP437 bytes, the 16 ANSI colours with
// bold for bright foregrounds and blink for bright backgrounds (the usual
// iCE colour mode), 80x25 and not a row more. The modern dialect (UTF-8,
// 24-bit colour or the palette) when the terminal takes it. Only cells whose
// look changed since the last frame are sent, and only the palette entries
// of colours on the screen.
#include <memory>
#include <string>

#include "host/output_mode.h"
#include "host/screen_diff.h"
#include "pc/dac.h"
#include "pc/text_cells.h"

namespace door {

struct DoorScreenMode {
  // ANSI-BBS (nearest colours or the palette), or UTF-8 in 24-bit colour or
  // through the palette. A terminal that takes palette changes (OSC 4) fades
  // through them, a few sequences a step; without it each step is drawn in
  // the nearest colours it has.
  host::OutputMode output = host::OutputMode::kAnsiBbs;
  host::AnsiBbsOptions ansi;
  bool utf8() const { return !IsAnsiBbs(output); }
};

class DoorScreen {
 public:
  explicit DoorScreen(DoorScreenMode mode) { SetMode(mode); }
  const DoorScreenMode& mode() const { return mode_; }
  void SetMode(DoorScreenMode mode);

  // Resets the terminal and clears it; the next Render draws what is not blank.
  std::string Start();
  // The bytes that bring the terminal from what it shows to these cells
  // through this DAC; empty when nothing visible changed.
  std::string Render(const pc::TextCells& cells, const pc::Dac& dac);
  // Plain colours and a visible cursor below the picture; the picture stays.
  std::string Finish() const;
  // Forgets what the terminal shows, so the next Render sends every cell.
  void Invalidate() { diff_->Forget(); }

 private:
  DoorScreenMode mode_;
  std::unique_ptr<host::Encoder> encoder_;
  std::unique_ptr<host::ScreenDiff> diff_;
};

}  // namespace door
