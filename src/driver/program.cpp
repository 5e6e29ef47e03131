#include "driver/program.h"

#include "core/program.h"
#include "driver/command_line.h"
#include "forms/forms.h"
#include "menu/app_menu.h"
#include "screen/palette_fades.h"
#include "screen/screen_images.h"
#include "sound/detection_screen.h"
#include "sound/music_player.h"
#include "sound/sb_probe.h"

namespace qm {
namespace {

void ShowMenuScreen(Program& p) {
  ShowScreen(p.con, p.kit.menu);
}

void ResetSelection(Program& p) {
  p.state.Selection = 0;
}

void Pause(Program& p, uint16_t ms) {
  p.con.Delay(ms);
}

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kFlashGrey = 50;

void FlashInGrey(Program& p, uint16_t step_delay) {
  FlashIn(p.con, p.palette, kFlashGrey, kFlashGrey, kFlashGrey, step_delay);
}

void StartUp(Program& p) {
  p.con.InitConsole();
  CapturePalette(p.con, p.palette);
  p.state.NoMusic = false;
  p.state.NoDetect = false;
  p.con.HideCursor();
  if (!p.args.empty()) ParseCommandLine(p);
  if (!p.state.NoDetect) {
    RunDetectionScreen(p);
    // A kit without music runs as with /S.
    if (p.state.SoundOn && !p.state.NoMusic && !p.kit.music.empty())
      StartMusic(p, p.kit.music_path);
  }
  Pause(p, p.state.SoundOn ? 1850 : 100);
  ShowScreen(p.con, p.kit.title);
  FlashInGrey(p, 0);
  p.con.ClrScr();
  p.con.ClrScr();
  ShowMenuScreen(p);
  FlashInGrey(p, 0);
  ResetSelection(p);
  ShowMenuScreen(p);
}

void RunChosenForm(Program& p) {
  const auto type = static_cast<std::size_t>(p.state.Selection);
  if (const auto& before = p.kit.types.at(type).picture_before) {
    p.con.ClrScr();
    ShowScreen(p.con, *before);
    FlashInGrey(p, 1);
    p.con.ReadKey();
    FadeOut(p.con, p.palette, 5);
  }
  RunForm(p, type);
}

// One pass: browse until Enter or Esc; returns false on Esc.
bool MenuPass(Program& p) {
  p.state.SavedKbFlags = p.con.KeyboardFlags();
  p.state.LedIndex = 1;
  do {
    p.state.LastKey = MenuStep(p);
    DrawMenu(p);
  } while (p.state.LastKey != kEnter && p.state.LastKey != kEsc);
  if (p.state.LastKey == kEsc) return false;
  // The lamp chaser leaves one lock state on, Caps Lock one step in three; the
  // form gets the keyboard's own, so that its letters arrive as typed.
  p.con.SetKeyboardFlags(p.state.SavedKbFlags);
  FadeOut(p.con, p.palette, 0);
  RunChosenForm(p);
  FadeOut(p.con, p.palette, 0);
  p.con.ClrScr();
  ShowMenuScreen(p);
  FadeIn(p.con, p.palette, 0);
  return true;
}

[[noreturn]] void ExitPath(Program& p) {
  p.con.SetKeyboardFlags(p.state.SavedKbFlags);
  p.con.ClrScr();
  ShowScreen(p.con, p.kit.farewell);
  FlashInGrey(p, 0);
  p.music.StopModule();
  p.con.ExitProgram(0);
}

// The farewell of a run its front end cut short with a break (a door's
// caller who sat idle or ran out of time): the screen is brought in as the
// exit path brings it, from the power-on palette held at grey. A break during
// it (the caller hangs up) ends it where it stands.
void FarewellAfterBreak(pc::Machine& machine, const kit::Picture& farewell) {
  machine.keyboard.ClearBreak();
  machine.keyboard.Clear();
  Console con(machine);
  PaletteFader fader;
  try {
    con.ClrScr();
    machine.dac.SetEntries(pc::Dac::PowerOnPalette());
    CapturePalette(con, fader);
    SetPaletteBlend(con, fader, kFlashGrey, kFlashGrey, kFlashGrey, 63);
    ShowScreen(con, farewell);
    FlashIn(con, fader, kFlashGrey, kFlashGrey, kFlashGrey, 0);
  } catch (const pc::Halt&) {
  }
}

}  // namespace

int RunProgram(pc::Machine& machine, MusicPlayer& player, std::vector<std::string> args,
               const RunOptions& options) {
  Program p(machine, player, std::move(args),
            options.kit != nullptr ? *options.kit : kit::BuiltinKit());
  p.state.AnswerFile.SetReports(options.answer_reports);
  p.con.SetBeforeBreakExit([&p] { p.state.AnswerFile.Flush(); });
  int code = 0;
  try {
    StartUp(p);
    while (MenuPass(p)) {
    }
    ExitPath(p);
  } catch (const pc::Halt& halt) {
    code = halt.code;
  }
  // Whatever ended the run, the answers typed so far reach the file and the
  // music stops before the process goes.
  p.state.AnswerFile.Close();
  if (options.cut_short && options.cut_short()) {
    FarewellAfterBreak(machine, p.kit.farewell);
    code = 0;
  }
  p.music.StopModule();
  return code;
}

bool CardBaseProbed(uint16_t base) {
  return ProbeTriesBase(base);
}

}  // namespace qm
