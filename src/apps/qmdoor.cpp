// qmdoor: the application generator as a BBS door, for one caller on one node.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/answer_report.h"
#include "door/answer_hook.h"
#include "door/backend.h"
#include "door/caller_dir.h"
#include "door/caller_files.h"
#include "door/link.h"
#include "door/log.h"
#include "door/options.h"
#include "door/settings.h"
#include "driver/program.h"
#include "host/file_size_limit.h"
#include "kit/kit_loader.h"
#include "sysop/caller_record.h"

namespace {

constexpr int64_t kNegotiationNs = 1'000'000'000;
constexpr int64_t kLastFrameNs = 3'000'000'000;
constexpr int64_t kConfirmReaderNs = 4'000'000'000;

// What the caller's client said, without the bytes a sysop's terminal would act on.
std::string SafeForLog(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

const char* EndingText(door::DoorBackend::Ending ending, int code) {
  switch (ending) {
    case door::DoorBackend::Ending::kHangUp:
      return "the caller hung up";
    case door::DoorBackend::Ending::kIdle:
      return "the caller was idle too long";
    case door::DoorBackend::Ending::kTimeUp:
      return "the caller's time ran out";
    case door::DoorBackend::Ending::kStopped:
      return "the BBS stopped the door";
    case door::DoorBackend::Ending::kNone:
      break;
  }
  // The program's own way out ends with 0; a break (the caller's Ctrl-C) with 255.
  return code == 255 ? "the caller broke off with Ctrl-C" : "the caller left";
}

void LogReport(const std::string& dir, const qm::AnswerReport& r) {
  const std::string where = dir + "/" + r.path;
  switch (r.status) {
    case qm::AnswerStatus::kComplete:
      door::DoorLog::Line("answers saved in %s", where.c_str());
      break;
    case qm::AnswerStatus::kPartial:
      door::DoorLog::Line("answers saved in %s (the form was not finished)", where.c_str());
      break;
    case qm::AnswerStatus::kFailed:
      door::DoorLog::Line("answers to %s NOT saved: %s", r.form.c_str(), r.reason.c_str());
      break;
  }
}

const char* StatusText(qm::AnswerStatus status) {
  switch (status) {
    case qm::AnswerStatus::kComplete:
      return "complete";
    case qm::AnswerStatus::kPartial:
      return "partial";
    case qm::AnswerStatus::kFailed:
      break;
  }
  return "failed";
}

// The sysop's program for every answer file of the call, started as the door
// leaves; the door's working directory is the caller's directory.
void StartAnswerHooks(const door::AnswerHook& hook, const door::DropFile& drop,
                      const std::string& dir, const std::vector<qm::AnswerReport>& reports) {
  char absolute[PATH_MAX];
  if (realpath(dir.c_str(), absolute) == nullptr) absolute[0] = '\0';
  const door::HookCaller caller{drop.alias, drop.user_number, absolute, drop.node};
  std::vector<door::HookFile> files;
  for (const qm::AnswerReport& r : reports) {
    const std::string path = r.path.starts_with("/") ? r.path : caller.dir + "/" + r.path;
    files.push_back({path, r.form, StatusText(r.status), r.reason});
  }
  if (files.empty()) return;
  if (door::StartAnswerHooks(hook, caller, files)) {
    door::DoorLog::Line("--on-answer started for %zu answer file(s)", files.size());
  } else {
    door::DoorLog::Line("--on-answer could not be started");
  }
}

// A caller of the BBS keeps one directory across calls; an anonymous call
// gets a new one of its own.
std::string CallerDir(const door::DoorSession& session, unsigned dir_mode, std::string* error) {
  if (!session.anonymous) {
    const std::string name = door::CallerDirName(session.caller.user_number, session.caller.alias);
    return door::MakeCallerDir(session.answers, name, error, dir_mode);
  }
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return door::MakeNewCallerDir(session.answers, door::AnonymousCallDirName(now, getpid()), error,
                                dir_mode);
}

// The log, before anything can go wrong with the call: where the sysop said,
// or syslog, or a file in the answer directory. When none opens, the reason
// goes to standard error, the only place left.
bool OpenLog(const door::DoorOptions& o) {
  std::string error;
  if (o.log.empty() && !door::DoorLog::SyslogListens()) {
    door::MakeAnswerDir(o.answers, o.dir_mode, &error);  // Open says why it failed
  }
  if (door::DoorLog::Open(o.log, o.answers, o.file_mode, &error)) return true;
  door::DoorLog::Line("%s", error.c_str());
  return false;
}

// A BBS that runs the door on a pseudo-terminal it does not read (ENiGMA½'s
// io type socket, started without --connect) would leave the caller before a
// dead screen: the door says so and ends instead.
int NobodyReads(const door::DoorBackend& backend) {
  if (backend.HungUp()) {
    door::DoorLog::Line("the caller hung up, exit code 255");
    return 255;
  }
  door::DoorLog::Line(
      "nothing came back from the caller's terminal on standard input in %lld s: the BBS "
      "does not read this line (for ENiGMA's io type socket, start the door with --connect "
      "127.0.0.1:{srvPort}; for io type stdio, with --stdio), exit code 2",
      static_cast<long long>(kConfirmReaderNs / 1'000'000'000));
  return 2;
}

// What a door killed mid-form left in this caller's directory is given the
// next free name, as its own answers would have been, and told like them.
void KeepLeftovers(door::CallerFiles& files, const std::string& dir,
                   std::vector<qm::AnswerReport>& reports) {
  for (const door::CallerFiles::Leftover& left : files.KeepLeftovers()) {
    if (left.kept_as.empty()) {
      door::DoorLog::Line("answers left by process %ld in %s/%s could not be kept: %s", left.pid,
                          dir.c_str(), left.temporary.c_str(), std::strerror(left.error));
      continue;
    }
    door::DoorLog::Line("answers left by process %ld, which ended mid-form, kept in %s/%s",
                        left.pid, dir.c_str(), left.kept_as.c_str());
    reports.push_back({left.name, left.kept_as, qm::AnswerStatus::kPartial, "", ""});
  }
}

// The group's kit, read before the caller sees anything: a kit that will not
// run ends the door at once, each of its problems in the log.
bool LoadDoorKit(const std::string& dir, std::optional<kit::Kit>& kit) {
  if (dir.empty()) return true;
  std::string report;
  kit = kit::LoadKitToRun(dir, report);
  if (kit) return true;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    door::DoorLog::Line("kit: %s", SafeForLog(report.substr(at, end - at)).c_str());
    at = end == std::string::npos ? report.size() : end + 1;
  }
  door::DoorLog::Line("the kit in %s will not run (qmkit check)", SafeForLog(dir).c_str());
  return false;
}

// What the door has settled before it touches the caller's line.
struct Call {
  door::DoorOptions options;
  door::DoorSession session;
  std::optional<kit::Kit> kit;
  std::string dir;  // the caller's directory
  std::optional<door::AnswerHook> hook;
  std::unique_ptr<door::CallerFiles> files;
};

// The options, the log, the kit, the session, the caller's directory and its
// files, and the --on-answer program: -1 when the call can go on, otherwise
// the exit code.
int Prepare(int argc, char** argv, Call& call) {
  std::string error;
  auto options = door::LoadDoorOptions({argv + 1, argv + argc}, QM_DOOR_CONFIG, &error);
  if (!options) {
    door::DoorLog::Line("%s", error.c_str());
    std::fputs(door::DoorUsage(), stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(door::DoorUsage(), stdout);
    return 0;
  }
  call.options = std::move(*options);
  const door::DoorOptions& o = call.options;
  // The modes the door gives its files are theirs whatever the BBS's umask.
  umask(static_cast<mode_t>(~(o.file_mode | o.dir_mode) & 0777));
  if (!OpenLog(o)) return 2;
  if (!o.config.empty()) door::DoorLog::Line("settings from %s", o.config.c_str());
  if (!LoadDoorKit(o.kit, call.kit)) return 2;
  auto session = door::ResolveDoorSession(o, &error);
  if (!session) {
    door::DoorLog::Line("%s", error.c_str());
    return 2;
  }
  call.session = std::move(*session);
  door::DoorLog::NameLinesOnStderr(!call.session.bbs_names_stderr_lines);
  door::DoorLog::SetNode(call.session.caller.node);
  for (const std::string& note : call.session.notes) door::DoorLog::Line("%s", note.c_str());
  call.dir = CallerDir(call.session, o.dir_mode, &error);
  if (!call.dir.empty() && !o.on_answer.empty()) {
    const std::string log =
        o.on_answer_log.empty() ? call.session.answers + "/on-answer.log" : o.on_answer_log;
    call.hook = door::PrepareAnswerHook(o.on_answer, o.on_answer_timeout_seconds, log, &error);
    if (!call.hook) {
      door::DoorLog::Line("%s", error.c_str());
      return 2;
    }
  }
  if (!call.dir.empty()) call.files = door::CallerFiles::Open(call.dir, &error);
  if (call.files == nullptr) {
    door::DoorLog::Line("cannot use the answer directory: %s", error.c_str());
    return 2;
  }
  call.files->SetNewFileMode(o.file_mode);
  door::DoorLog::Line("answers in %s", call.dir.c_str());
  return -1;
}

// The call itself: the program over the caller's line, then the last
// screen, the reports and the --on-answer program.
int Run(Call& call) {
  const door::DoorSession& session = call.session;
  const sysop::CallerRecord record{session.caller.user_number, session.caller.alias};
  sysop::WriteCallerRecord(call.files->dir_fd(), record);

  door::DoorBackend::CatchSignals();
  door::DoorLink link(session.in_fd, session.out_fd, session.telnet);
  door::DoorBackend backend(link, session.mode, session.timing);
  backend.UseFiles(*call.files);
  if (session.keys_utf8_or_cp437) backend.TakeUtf8OrCp437();
  pc::Machine machine(backend);
  backend.Begin(session.detect, kNegotiationNs);
  if (session.confirm_reader && !backend.ConfirmReader(kConfirmReaderNs)) {
    return NobodyReads(backend);
  }
  door::DoorLog::Line("terminal \"%s\", %s", SafeForLog(link.TerminalType()).c_str(),
                      backend.mode().utf8() ? "UTF-8 and 24-bit colour" : "ANSI-BBS");
  pc::NoMusicPlayer no_music;
  qm::RunOptions run;
  std::vector<qm::AnswerReport> reports;
  KeepLeftovers(*call.files, call.dir, reports);
  run.answer_reports = &reports;
  if (call.kit) run.kit = &*call.kit;
  // A caller dropped for idling or for running out of time still gets the farewell.
  run.cut_short = [&backend] {
    const auto ending = backend.ending();
    if ((ending != door::DoorBackend::Ending::kIdle &&
         ending != door::DoorBackend::Ending::kTimeUp) ||
        backend.HungUp()) {
      return false;
    }
    backend.BeginFarewell();
    return true;
  };
  const int code = qm::RunProgram(machine, no_music, call.options.program_args, run);
  const auto ending = backend.ending();
  // The BBS redraws its own screen the moment the door ends; a caller still on
  // the line gets a moment to see the last one, unless the BBS stopped the door.
  if (!backend.HungUp() && backend.ending() != door::DoorBackend::Ending::kStopped) {
    backend.HoldLastScreen(session.farewell_hold_ns);
  }
  backend.Finish(kLastFrameNs);
  // The note may not have fitted at the start (a full disk); answers that did
  // fit leave room for it now.
  sysop::WriteCallerRecord(call.files->dir_fd(), record);
  for (const qm::AnswerReport& r : reports) LogReport(call.dir, r);
  door::DoorLog::Line("%s, exit code %d", EndingText(ending, code), code);
  if (call.hook) StartAnswerHooks(*call.hook, session.caller, call.dir, reports);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  host::TreatFileSizeLimitAsFullDisk();
  Call call;
  const int code = Prepare(argc, argv, call);
  return code >= 0 ? code : Run(call);
}
