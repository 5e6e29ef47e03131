// Starts the background music and reports on the screen when it can't start.
#include "core/program.h"
#include "screen/pipe_text.h"
#include "sound/music_player.h"

namespace qm {
namespace {

constexpr uint16_t kMixRate = 16000;
constexpr int16_t kOrdinaryPlayback = 0;
constexpr int16_t kPlayOverAndOver = 4;
constexpr uint8_t kFullVolume = 255;

// CP437: 0xFA is the middle dot, 0xFE the small square.
constexpr std::string_view kMissingModuleMessage[] = {
    "|w\xFA|WQM|w\xFA |MERROR |m\xFE |WCant Locate Mod, or Error in MOD File!\r",
    "           |m\xFE |WApplication Generator will Continue Without Music\r",
};
// Followed by the name of the module the kit names (QM_MUSIC.DAT for the
// program's own).
constexpr std::string_view kModuleNameLine = "           |m\xFE |WMusic File is Called |w\xFA ";

constexpr std::string_view kNoMemoryMessage[] = {
    "|w\xFA|WQM|w\xFA |MERROR |m\xFE |WNot Enough DOS Memory to Load Music!\r",
    "           |m\xFE |WIf you are Running from a DOSShell Please Exit\r",
    "           |m\xFE |Wand run Application Generator Again. \r",
    "           |m\xFE |WApplication Generator will Continue Without Music\r",
};

constexpr std::string_view kAlreadyPlayingLine = "\xFAQM\xFA ERROR \xFE Already playing";

template <std::size_t N>
void ShowMessage(Console& con, const std::string_view (&lines)[N]) {
  con.WriteLine();
  con.WriteLine();
  for (std::string_view line : lines) WritePiped(con, line);
}

}  // namespace

void StartMusic(Program& p, const std::string& file_name) {
  ProgramState& s = p.state;
  if (!s.SoundOn) return;
  p.music.DetectOutputs();
  s.MixRate = kMixRate;
  s.PlayerFlag = kOrdinaryPlayback;
  s.StepCount = kPlayOverAndOver;
  p.music.SetChannelVolumes(kFullVolume, kFullVolume, kFullVolume, kFullVolume);
  p.music.PlayModule(s.MusicResult, s.SoundDevice, s.MixRate, s.PlayerFlag, s.StepCount, file_name);
  switch (s.MusicResult) {
    case MusicPlayer::kCannotLoad:
      ShowMessage(p.con, kMissingModuleMessage);
      WritePiped(p.con, kModuleNameLine);
      p.con.Write(p.kit.music);  // a file name: its bars are no colour codes
      s.SoundOn = false;
      p.con.ReadKey();
      break;
    case MusicPlayer::kAlreadyPlaying:
      p.con.WriteLine(kAlreadyPlayingLine);
      break;
    case MusicPlayer::kNoMemory:
      ShowMessage(p.con, kNoMemoryMessage);
      p.con.ReadKey();
      s.SoundOn = false;
      p.con.ReadKey();
      break;
    default:
      break;
  }
}

}  // namespace qm
