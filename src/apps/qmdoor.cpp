// qmdoor: the application generator as a BBS door, for one caller on one node.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/program.h"
#include "host/door_backend.h"
#include "host/door_caller_dir.h"
#include "host/door_link.h"
#include "host/door_options.h"
#include "host/file_size_limit.h"
#include "screen/console.h"
#include "screen/palette_fades.h"
#include "screen/screen_images.h"

namespace {

constexpr int64_t kNegotiationNs = 1'000'000'000;
constexpr int64_t kLastFrameNs = 3'000'000'000;
constexpr uint8_t kFlashGrey = 50;

// A caller dropped for idling or for running out of time still gets the
// farewell screen, brought in as the program brings it in.
void ShowFarewell(pc::Machine& machine) {
  machine.keyboard.ClearBreak();
  machine.keyboard.Clear();
  qm::Console con(machine);
  qm::PaletteFader fader;
  try {
    con.ClrScr();
    machine.dac.SetEntries(pc::Dac::PowerOnPalette());
    qm::CapturePalette(con, fader);
    qm::SetPaletteBlend(con, fader, kFlashGrey, kFlashGrey, kFlashGrey, 63);
    qm::ShowScreen(con, qm::FarewellScreen());
    qm::FlashIn(con, fader, kFlashGrey, kFlashGrey, kFlashGrey, 0);
  } catch (const pc::Halt&) {
    // The caller hung up during the farewell.
  }
}

// What the caller's client said, without the bytes a sysop's terminal would act on.
std::string SafeForLog(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

const char* EndingText(host::DoorBackend::Ending ending, int code) {
  switch (ending) {
    case host::DoorBackend::Ending::kHangUp:
      return "the caller hung up";
    case host::DoorBackend::Ending::kIdle:
      return "the caller was idle too long";
    case host::DoorBackend::Ending::kTimeUp:
      return "the caller's time ran out";
    case host::DoorBackend::Ending::kStopped:
      return "the BBS stopped the door";
    case host::DoorBackend::Ending::kNone:
      break;
  }
  // The program's own way out ends with 0; a break (the caller's Ctrl-C) with 255.
  return code == 255 ? "the caller broke off with Ctrl-C" : "the caller left";
}

void LogReport(int node, const std::string& dir, const qm::AnswerReport& r) {
  const std::string where = dir + "/" + r.path;
  switch (r.status) {
    case qm::AnswerStatus::kComplete:
      std::fprintf(stderr, "qmdoor: node %d: answers saved in %s\n", node, where.c_str());
      break;
    case qm::AnswerStatus::kPartial:
      std::fprintf(stderr, "qmdoor: node %d: answers saved in %s (the form was not finished)\n",
                   node, where.c_str());
      break;
    case qm::AnswerStatus::kFailed:
      std::fprintf(stderr, "qmdoor: node %d: answers to %s NOT saved: %s\n", node, r.form.c_str(),
                   r.reason.c_str());
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::TreatFileSizeLimitAsFullDisk();
  std::string error;
  const auto options = host::ParseDoorOptions({argv + 1, argv + argc}, &error);
  if (!options) {
    std::fprintf(stderr, "qmdoor: %s\n%s", error.c_str(), host::DoorUsage());
    return 2;
  }
  if (options->help) {
    std::fputs(host::DoorUsage(), stdout);
    return 0;
  }
  const auto session = host::ResolveDoorSession(*options, &error);
  if (!session) {
    std::fprintf(stderr, "qmdoor: %s\n", error.c_str());
    return 2;
  }
  const std::string name = host::CallerDirName(session->caller.user_number, session->caller.alias);
  const std::string dir = host::MakeCallerDir(session->answers, name, &error);
  if (dir.empty() || !host::EnterCallerDir(dir, &error)) {
    std::fprintf(stderr, "qmdoor: cannot use the answer directory: %s\n", error.c_str());
    return 2;
  }
  std::fprintf(stderr, "qmdoor: node %d, answers in %s\n", session->caller.node, dir.c_str());

  host::DoorBackend::CatchSignals();
  host::DoorLink link(session->in_fd, session->out_fd, session->telnet);
  host::DoorBackend backend(link, session->mode, session->timing);
  pc::Machine machine(backend);
  backend.Begin(session->detect, kNegotiationNs);
  std::fprintf(stderr, "qmdoor: node %d: terminal \"%s\", %s\n", session->caller.node,
               SafeForLog(link.TerminalType()).c_str(),
               backend.mode().utf8 ? "UTF-8 and 24-bit colour" : "ANSI-BBS");
  qm::NoMusicPlayer no_music;
  qm::RunOptions run;
  run.rename_answer_files_into_place = true;
  run.never_replace_answer_files = true;
  std::vector<qm::AnswerReport> reports;
  run.answer_reports = &reports;
  int code = qm::RunProgram(machine, no_music, options->program_args, run);
  const auto ending = backend.ending();
  if ((ending == host::DoorBackend::Ending::kIdle ||
       ending == host::DoorBackend::Ending::kTimeUp) &&
      !backend.HungUp()) {
    backend.BeginFarewell();
    ShowFarewell(machine);
    code = 0;
  }
  backend.Finish(kLastFrameNs);
  for (const qm::AnswerReport& r : reports) LogReport(session->caller.node, dir, r);
  std::fprintf(stderr, "qmdoor: node %d: %s, exit code %d\n", session->caller.node,
               EndingText(ending, code), code);
  return code;
}
