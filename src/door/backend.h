#pragma once
// The emulated PC for a BBS caller: its screen goes down the caller's line,
// the caller's bytes become keys, and the call ends the run when the caller
// hangs up, sits idle too long or runs out of time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/caller_files.h"
#include "door/keys.h"
#include "door/link.h"
#include "door/screen.h"
#include "host/clock.h"
#include "pc/machine.h"
#include "pc/presentation.h"

namespace door {

// The call's time when the BBS says none is left: the notice and the farewell
// at once.
constexpr int64_t kNoTimeLeftNs = 1;
// The longest any of the door's times may be (a day): more is held to it.
constexpr int64_t kLongestTimeNs = 86'400'000'000'000;

struct DoorTiming {
  int64_t idle_ns = 300'000'000'000;    // no key for this long drops the caller
  int64_t time_left_ns = 0;             // the call's time from the start; 0: no limit
  int64_t warning_ns = 60'000'000'000;  // the notice comes this long before the end
  int64_t notice_shown_ns = 10'000'000'000;
  // Output cap in bytes a second (0: as fast as the line takes it). Frames
  // that would exceed it are skipped, never queued.
  int64_t bytes_per_second = 0;
};

// The screen mode the caller's terminal type calls for: UTF-8 and 24-bit
// colour for the terminals of today's desktops (their 16 colours and the
// palette when the sysop said the callers' terminals take palette changes),
// ANSI-BBS for the rest, through the palette for SyncTERM.
DoorScreenMode ModeForTerminalType(const std::string& terminal_type, DoorScreenMode ansi_bbs);

class DoorBackend : public pc::Backend {
 public:
  // kStopped: the BBS asked the door to end (SIGTERM, SIGINT) while the
  // caller may still be on the line.
  enum class Ending { kNone, kHangUp, kIdle, kTimeUp, kStopped };
  // Above this much output waiting, frames wait too.
  static constexpr std::size_t kBacklogLimit = 4096;

  DoorBackend(DoorLink& link, DoorScreenMode mode, DoorTiming timing);
  ~DoorBackend() override;
  DoorBackend(const DoorBackend&) = delete;
  DoorBackend& operator=(const DoorBackend&) = delete;

  // SIGHUP becomes a hang-up, SIGTERM and SIGINT a stop; SIGPIPE is ignored.
  static void CatchSignals();

  // Telnet offers and, when detect is set, a wait of at most timeout_ns for
  // the terminal type to choose the screen mode; then the screen is cleared.
  // Keys typed before the first screen is drawn (at the BBS's prompt, say)
  // are dropped: they were not meant for the door. So is an Enter that
  // arrives within kEarlyEnterNs of the screen's clearing: the second Enter
  // of a caller who pressed it twice to start the door, which reaches a door
  // that has just begun to draw. Nobody can have read the door's first
  // screen by then, and nothing before its menu takes an Enter; every other
  // key (a Ctrl-C, say) counts at once.
  void Begin(bool detect, int64_t timeout_ns);
  // The caller's text may be UTF-8 or CP437, as behind a BBS that turns the
  // door's output into UTF-8 for the callers who want it (see DoorKeyDecoder).
  // Before Begin.
  void TakeUtf8OrCp437() {
    utf8_or_cp437_ = true;
    keys_.SetText(KeyText());
  }
  static constexpr int64_t kEarlyEnterNs = 250'000'000;
  // Asks the caller's terminal where its cursor is and waits at most
  // timeout_ns for any byte back: false when nothing came, as when the BBS
  // does not read the line the door was given. What comes back is dropped.
  bool ConfirmReader(int64_t timeout_ns);
  const DoorScreenMode& mode() const { return screen_.mode(); }

  void Attach(pc::Machine& machine) override { machine_ = &machine; }
  int64_t NowNs() override;
  void SleepUntil(int64_t deadline_ns) override;
  void WaitForKey() override;
  void PollInput() override;
  void Beep() override { link_.Send("\a"); }
  // The answer files go to the caller's directory: the current one unless
  // the door's file services are given another.
  pc::FileService& Files() override;
  void UseFiles(pc::FileService& files) { files_ = &files; }

  Ending ending() const { return ending_; }
  // The farewell screen is on its way (after the idle or time limit): the
  // ending is no longer pressed on the program, unless the line goes or the
  // BBS stops the door meanwhile.
  void BeginFarewell() { farewell_ = true; }
  bool HungUp() const { return link_.HungUp(); }
  // Draws the last frame and waits at most timeout_ns for the line to take it.
  void Finish(int64_t timeout_ns);
  // Keeps the last screen on the caller's terminal for timeout_ns, or until
  // the caller types something or hangs up, so that a BBS which redraws its
  // own menu the moment the door ends does not swallow it at once.
  void HoldLastScreen(int64_t timeout_ns);

 private:
  // The door's clock: nanoseconds since the backend began (NowNs).
  int64_t ClockNs() const { return host::MonotonicNs() - start_ns_; }
  void Present(bool ignore_pacing = false);
  bool Dirty() const;
  pc::TextCells View() const;
  void Pump(int64_t timeout_ns);
  void TakeInput();
  void DropTypeAhead();
  void PressAll(std::vector<pc::KeyStroke>& keys);
  void CheckClock();
  void End(Ending why);
  // Once the call is ending, every wait presses Break again, since the
  // program may have cleared it (its start-up does).
  void Reassert();
  int64_t NextEventNs() const;

  DoorLink& link_;
  std::unique_ptr<CallerFiles> here_;  // opened when no others are given
  pc::FileService* files_ = nullptr;
  DoorScreen screen_;
  DoorTiming timing_;
  DoorKeyDecoder::Text KeyText() const;
  DoorKeyDecoder keys_;
  bool utf8_or_cp437_ = false;
  pc::Machine* machine_ = nullptr;
  int64_t start_ns_;
  int64_t begun_ns_ = 0;  // when the screen was first cleared (Begin)
  int64_t last_input_ns_ = 0;
  // Input arrived for a full keyboard: the line is not read again before then,
  // so a caller who floods it costs the door next to nothing.
  int64_t input_paused_until_ns_ = -1;
  pc::FramePacer pacer_;
  int64_t next_present_ns_ = 0;
  int64_t notice_until_ns_ = -1;
  bool warned_ = false;
  Ending ending_ = Ending::kNone;
  bool farewell_ = false;
  bool farewell_cut_ = false;
  bool started_ = false;
  bool drawn_ = false;     // the first screen has been sent
  bool heard_ = false;     // some byte came from the caller's line
  bool holding_ = false;   // the program is done: no idle or time ending now
  bool stopped_ = false;   // the BBS asked the door to end: no more holding the screen
  pc::ShownScreen shown_;  // of the machine's own screen, without the notice
  bool presented_notice_ = false;
  std::string notice_;
  std::vector<pc::KeyStroke> keys_out_;
};

}  // namespace door
