// qmapp: the application generator in the user's terminal.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_presence.h"
#include "audio/mod_player.h"
#include "audio/module_lookup.h"
#include "audio/sound_card_slot.h"
#include "driver/answer_summary.h"
#include "driver/program.h"
#include "host/file_size_limit.h"
#include "kit/kit_loader.h"
#include "pc/cp437.h"
#include "terminal/terminal.h"

namespace {

// The sound card's place: 220 on line 5 unless QM_SBCARD places it elsewhere
// or takes it out. A setting that cannot be carried out ends the program
// before it starts: a card where the probe never looks would take ports of
// other devices (above 2F0, the VGA's) and the program would go wrong quietly.
std::optional<audio::CardPlace> SoundCardPlace() {
  const char* setting = std::getenv("QM_SBCARD");
  if (setting == nullptr) return audio::CardPlace{};
  const auto parsed = audio::ParseCardPlace(setting);
  if (!parsed) {
    std::fprintf(stderr, "qmapp: QM_SBCARD=%s is not BASE,LINE (such as 220,5) or none\n", setting);
    return std::nullopt;
  }
  if (parsed->present && !qm::CardBaseProbed(parsed->base)) {
    std::fprintf(stderr,
                 "qmapp: QM_SBCARD=%s: the card's base must be one the program looks at, "
                 "210, 220, ... 280\n",
                 setting);
    return std::nullopt;
  }
  return parsed;
}

constexpr int kNoGlyph = '?';

// The words of the command line come in the terminal's UTF-8; the program
// shows them in code page 437, through the same table as typed keys. A
// character code page 437 lacks keeps its place as a question mark (dropped,
// it could turn an invalid switch such as /€N into a valid one). Bytes that
// are no UTF-8 are kept as they are.
std::vector<std::string> ArgumentsInCp437(char** first, char** last) {
  std::vector<std::string> args;
  for (char** arg = first; arg != last; ++arg) {
    const std::string_view word(*arg);
    args.push_back(pc::IsUtf8(word) ? pc::Utf8ToCp437(word, kNoGlyph) : std::string(word));
  }
  return args;
}

constexpr std::string_view kKitOption = "--kit";

// `--kit DIR` names a group's kit; it is the front end's, not a switch of the
// program, so it is taken out of the words the program sees. Returns false
// when DIR is missing.
bool TakeKitOption(std::vector<char*>& words, std::string& dir) {
  for (auto it = words.begin(); it != words.end(); ++it) {
    if (std::string_view(*it) != kKitOption) continue;
    if (it + 1 == words.end()) return false;
    dir = *(it + 1);
    words.erase(it, it + 2);
    return true;
  }
  return true;
}

// The kit `--kit DIR` names, read and checked before the terminal is taken;
// false (with its problems on standard error) when it will not run.
bool LoadKitOption(std::vector<char*>& words, std::optional<kit::Kit>& kit) {
  std::string dir;
  if (!TakeKitOption(words, dir)) {
    std::fprintf(stderr, "qmapp: --kit needs the kit's directory (qmapp --kit DIR)\n");
    return false;
  }
  if (dir.empty()) return true;
  std::string report;
  kit = kit::LoadKitToRun(dir, report);
  if (kit) return true;
  std::fputs(report.c_str(), stderr);
  std::fprintf(stderr, "qmapp: the kit in %s will not run (qmkit check %s)\n", dir.c_str(),
               dir.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  audio::NoSessionBusLaunch();
  host::TreatFileSizeLimitAsFullDisk();
  std::vector<char*> words(argv + 1, argv + argc);
  std::optional<kit::Kit> kit;
  if (!LoadKitOption(words, kit)) return 1;
  std::vector<std::string> args = ArgumentsInCp437(words.data(), words.data() + words.size());
  const std::optional<audio::CardPlace> card = SoundCardPlace();
  if (!card) return 2;
  const audio::CardPlace& card_place = *card;
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string_view(term) == "dumb") {
    std::fprintf(stderr, "qmapp: needs a terminal that can place text (TERM=dumb cannot)\n");
    return 1;
  }
  term::Terminal terminal;
  if (!terminal.Open()) {
    std::fprintf(stderr, "qmapp: needs a terminal (could not open /dev/tty)\n");
    return 1;
  }
  pc::Machine machine(terminal);
  std::unique_ptr<audio::SoundCardSlot> sound_card;
  if (card_place.present) sound_card = std::make_unique<audio::SoundCardSlot>(machine, card_place);
  audio::ModPlayer player(audio::InstalledModuleDirs());
  std::vector<qm::AnswerReport> reports;
  qm::RunOptions options;
  options.answer_reports = &reports;
  if (kit) {
    options.kit = &*kit;
    // The kit names the answer files, and may stand in the directory they
    // go to: a link it left at one of those names leads nowhere.
    terminal.KeepAnswersOffLinks();
  }
  const int code = qm::RunProgram(machine, player, std::move(args), options);
  std::vector<std::string> closing = qm::AnswerSummary(reports);
  if (!terminal.ClosingFits(closing)) {
    closing = qm::CompactAnswerSummary(reports, terminal.Columns());  // the picture stays whole
  }
  terminal.Restore(closing);
  // The music has stopped and its output is silent. The system takes the
  // output back as the process ends; SDL would first let it play out two
  // more buffers of silence, holding up the way out by as much again.
  std::exit(code);
}
