/*
 * Connects an emulated PC to one caller's line. The waits (SleepUntil, WaitForKey, PollInput and
 * the loops of Begin, ConfirmReader, HoldLastScreen and Finish) go through Pump, which polls line
 * and signals, turns bytes into key strokes, flushes output and checks the time limits. Present
 * sends the changed screen when pacing and backlog allow. Whatever ends the call goes through End,
 * which keeps the first reason and has Break pressed on the program, so that it leaves by its own
 * way out. Attach must come before SleepUntil, and Begin before anything is drawn.
 */
#include "door/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>

#include "host/clock.h"
#include "host/signal_waker.h"

namespace door {
namespace {

// A handler has no backend to reach, so these belong to the process; Pump takes and clears them
// with one exchange, which loses no signal arriving in between.
std::atomic<bool> g_hang_up_signal{false};
std::atomic<bool> g_stop_signal{false};

// The longest the door waits at a time once the call is ending.
constexpr int64_t kEndingWaitNs = 50'000'000;
constexpr int64_t kFullKeyboardPauseNs = 20'000'000;

void OnSignal(int sig) {
  (sig == SIGHUP ? g_hang_up_signal : g_stop_signal) = true;
  // Pump polls the waker's descriptor: a signal landing just before ppoll still ends the wait,
  // where the flag alone would sit unnoticed until the timeout.
  host::SignalWaker::Wake();
}

constexpr uint8_t kNoticeAttr = 0x4F;  // bright white on red

std::string NoticeText(int64_t warning_ns) {
  // Rounded up to whole seconds: 59.2 s reads "60", hence "one minute"; 90 s gives "90 seconds"
  // and 120 s "2 minutes".
  const int64_t seconds = (warning_ns + 999'999'999) / 1'000'000'000;
  std::string when = seconds == 60       ? "one minute"
                     : seconds % 60 == 0 ? std::to_string(seconds / 60) + " minutes"
                                         : std::to_string(seconds) + " seconds";
  // One byte is one screen cell, since View copies the text unchanged into the bottom row; 0xFA is
  // CP437's raised dot.
  return " \xFAQM\xFA Your time online is nearly up: this door closes in " + when + ". ";
}

}  // namespace

// Case is folded first. The kModern names must start the type, the kRich words may stand anywhere,
// so "putty-256color" counts as modern by its ending. A type that matches nothing, the empty one
// included, leaves the sysop's mode as it was.
DoorScreenMode ModeForTerminalType(const std::string& terminal_type, DoorScreenMode ansi_bbs) {
  std::string t;
  for (char c : terminal_type) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr const char* kModern[] = {"xterm", "kitty",  "alacritty", "foot",    "wezterm",
                                            "tmux",  "screen", "rxvt",      "konsole", "vte",
                                            "gnome", "iterm",  "contour",   "ghostty"};
  static constexpr const char* kRich[] = {"256color", "truecolor", "direct", "24bit"};
  bool modern = false;
  for (const char* m : kModern) modern = modern || t.rfind(m, 0) == 0;
  for (const char* r : kRich) modern = modern || t.find(r) != std::string::npos;
  const bool palette = IsPaletteMode(ansi_bbs.output);
  if (modern) {
    ansi_bbs.output = palette ? host::OutputMode::kPaletteOsc : host::OutputMode::kTrueColor;
  } else if (t.rfind("syncterm", 0) == 0) {
    ansi_bbs.output = host::OutputMode::kAnsiBbsPalette;
  }
  return ansi_bbs;
}

// The clock starts here and not in Begin, so time spent on negotiation counts against the call's
// time limit.
DoorBackend::DoorBackend(DoorLink& link, DoorScreenMode mode, DoorTiming timing)
    : link_(link),
      screen_(mode),
      timing_(timing),
      keys_(mode.utf8() ? DoorKeyDecoder::Text::kUtf8 : DoorKeyDecoder::Text::kCp437),
      start_ns_(host::MonotonicNs()) {
  notice_ = NoticeText(timing_.warning_ns);
}

DoorBackend::~DoorBackend() = default;

// A UTF-8 screen settles the question whatever utf8_or_cp437_ says. Begin asks again after
// changing the mode, as the answer may then differ.
DoorKeyDecoder::Text DoorBackend::KeyText() const {
  if (screen_.mode().utf8()) return DoorKeyDecoder::Text::kUtf8;
  return utf8_or_cp437_ ? DoorKeyDecoder::Text::kUtf8OrCp437 : DoorKeyDecoder::Text::kCp437;
}

// The waker is opened before the handlers are installed, because a signal may call Wake at once.
// With SIGPIPE ignored, a write to a closed line fails with an error instead of killing the door.
void DoorBackend::CatchSignals() {
  host::SignalWaker::Open();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

pc::FileService& DoorBackend::Files() {
  if (files_ == nullptr) {
    here_ = std::make_unique<CallerFiles>();
    files_ = here_.get();
  }
  return *files_;
}

int64_t DoorBackend::NowNs() {
  return ClockNs();
}

void DoorBackend::Begin(bool detect, int64_t timeout_ns) {
  link_.Begin();
  if (detect && link_.telnet()) {
    const int64_t until = NowNs() + timeout_ns;
    while (!link_.TerminalTypeSettled() && !link_.HungUp() && ending_ == Ending::kNone &&
           NowNs() < until) {
      Pump(std::clamp<int64_t>(until - NowNs(), 0, 20'000'000));
    }
    // The mode has to be final before Finish and Start are asked for their bytes, and the decoder
    // has to follow it.
    screen_.SetMode(ModeForTerminalType(link_.TerminalType(), screen_.mode()));
    keys_.SetText(KeyText());
  }
  DoorLink::SetClosingBytes(screen_.Finish());
  link_.Send(screen_.Start());
  begun_ns_ = NowNs();
  started_ = true;
  if (link_.HungUp()) End(Ending::kHangUp);
  // The idle time runs from here; left at 0, it would include the negotiation.
  last_input_ns_ = NowNs();
}

// Call it before the first frame: until drawn_ is set, TakeInput notes in heard_ that bytes came
// and throws them away, so the terminal's report never reaches the program as keys.
bool DoorBackend::ConfirmReader(int64_t timeout_ns) {
  link_.Send("\x1b[6n");
  const int64_t until = NowNs() + timeout_ns;
  while (!heard_ && !link_.HungUp() && ending_ == Ending::kNone && NowNs() < until) {
    Pump(std::clamp<int64_t>(until - NowNs(), 0, 50'000'000));
  }
  // The rest of the answer, when the line cut it in two.
  const int64_t tail = NowNs() + 150'000'000;
  while (heard_ && !link_.HungUp() && NowNs() < tail) Pump(tail - NowNs());
  return heard_;
}

pc::TextCells DoorBackend::View() const {
  // The notice is laid over a copy, so the program's own screen stays intact and its bottom row
  // returns when the notice goes.
  pc::TextCells view = machine_->cells;
  if (notice_until_ns_ >= 0) {
    const int len = std::min<int>(static_cast<int>(notice_.size()), pc::kColumns);
    // Columns count from 1: on 80 columns the 69 characters of the one-minute notice start at 5 +
    // 1 = 6 and end at 74.
    const int x0 = (pc::kColumns - len) / 2 + 1;
    for (int i = 0; i < len; ++i) {
      view.Char(x0 + i, pc::kRows) = static_cast<uint8_t>(notice_[static_cast<std::size_t>(i)]);
      view.Attr(x0 + i, pc::kRows) = kNoticeAttr;
    }
  }
  return view;
}

bool DoorBackend::Dirty() const {
  // The shown copy holds the machine's screen without the notice, so the notice's coming and going
  // has to be compared separately.
  return shown_.ScreenChanged(*machine_) || (notice_until_ns_ >= 0) != presented_notice_;
}

void DoorBackend::Present(bool ignore_pacing) {
  if (machine_ == nullptr || !started_ || link_.HungUp() || !Dirty()) return;
  const int64_t now = NowNs();
  if (!ignore_pacing) {
    if (!pacer_.MayPresent(now) || now < next_present_ns_) return;
    if (link_.Backlog() > kBacklogLimit) return;
    // Counted only once the backlog test has passed, so a skipped frame uses up no turn.
    pacer_.Presented(now);
  }
  const std::string out = screen_.Render(View(), machine_->dac);
  // Taken even when Render yields nothing; otherwise Dirty would stay true and the waits would
  // keep finding a frame due.
  shown_.Take(*machine_);
  presented_notice_ = notice_until_ns_ >= 0;
  if (out.empty()) return;
  if (!drawn_) DropTypeAhead();
  link_.Send(out);
  if (timing_.bytes_per_second > 0) {
    // At 4800 bytes a second, a frame of 2400 bytes holds the next one back for half a second.
    next_present_ns_ =
        now + static_cast<int64_t>(out.size()) * 1'000'000'000 / timing_.bytes_per_second;
  }
}

// Later reasons don't replace the first, but still have effects: a SIGTERM during the farewell
// after an idle ending leaves ending() at kIdle, yet sets stopped_ and lets Break through again.
void DoorBackend::End(Ending why) {
  if (why == Ending::kHangUp) link_.NoteHangUp();
  if (why == Ending::kStopped) stopped_ = true;
  if (farewell_ && (why == Ending::kHangUp || why == Ending::kStopped)) farewell_cut_ = true;
  if (ending_ == Ending::kNone) ending_ = why;
  Reassert();
}

void DoorBackend::Reassert() {
  if (ending_ == Ending::kNone || (farewell_ && !farewell_cut_) || machine_ == nullptr) return;
  if (!machine_->keyboard.BreakPending()) machine_->keyboard.PressBreak();
}

// The caller's terminal does its own Caps Lock: letters arrive as they are to
// be read, whatever the lamp chaser left in the flag byte.
void DoorBackend::PressAll(std::vector<pc::KeyStroke>& keys) {
  if (machine_ != nullptr) {
    const bool caps = (machine_->keyboard.Flags() & pc::kbflag::kCapsLock) != 0;
    for (pc::KeyStroke k : keys) {
      // Setting bit 0x20 folds both cases into one range test, and flipping it swaps the case: 'a'
      // (0x61) becomes 'A' (0x41), while '[' gives 0x7B, just past 'z', and is left alone.
      if (caps && (k.ch | 0x20) >= 'a' && (k.ch | 0x20) <= 'z') k.ch ^= 0x20;
      machine_->keyboard.Press(k);
    }
  }
  keys.clear();
}

// Whatever has come by the time the first screen goes out, the rest of it
// included, is dropped with it (a bounded amount: a flood is the keyboard's).
void DoorBackend::DropTypeAhead() {
  for (int reads = 0; reads < 16 && !link_.HungUp(); ++reads) {
    // Read only what is there: an empty terminal line reads as its end.
    pollfd p{link_.in_fd(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    TakeInput();
  }
  // Set after the loop, since TakeInput discards what it reads only while this is false.
  drawn_ = true;
}

void DoorBackend::TakeInput() {
  std::string data;
  const bool open = link_.Receive(data);
  heard_ = heard_ || !data.empty();
  if (!drawn_) data.clear();
  const int64_t now = NowNs();
  // Only keys count as the caller being there: bytes that are none (a NUL,
  // a terminal's report) leave the idle clock running.
  bool typed = false;
  if (!data.empty()) {
    // Keys for a full keyboard would be dropped there: they are dropped
    // here, before any decoding is done for them (a caller who fills the
    // keyboard is typing).
    const bool room = machine_ == nullptr || machine_->keyboard.Count() < pc::Keyboard::kCapacity;
    if (room) {
      typed =
          keys_.Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size(), now, keys_out_);
    } else {
      typed = true;
      input_paused_until_ns_ = now + kFullKeyboardPauseNs;
    }
  }
  // Expire stands first so that the || can't skip it when a key was already typed.
  typed = keys_.Expire(now, keys_out_) || typed;
  if (typed) last_input_ns_ = now;
  if (now - begun_ns_ < kEarlyEnterNs) {
    std::erase_if(keys_out_, [](const pc::KeyStroke& k) { return k.ch == '\r'; });
  }
  PressAll(keys_out_);
  // Comes last, so keys that arrived together with the hang-up are pressed before Break.
  if (!open) End(Ending::kHangUp);
}

void DoorBackend::CheckClock() {
  if (!started_ || holding_) return;
  const int64_t now = NowNs();
  if (notice_until_ns_ >= 0 && now >= notice_until_ns_) notice_until_ns_ = -1;
  if (timing_.time_left_ns > 0) {
    // With 300 s left and a 60 s warning, the notice comes at 240 s and the end at 300 s. With
    // kNoTimeLeftNs the warning moment is negative, so both happen in the same pass.
    if (!warned_ && now >= timing_.time_left_ns - timing_.warning_ns) {
      warned_ = true;
      notice_until_ns_ = now + timing_.notice_shown_ns;
      Beep();
    }
    if (now >= timing_.time_left_ns) End(Ending::kTimeUp);
  }
  if (timing_.idle_ns > 0 && now - last_input_ns_ >= timing_.idle_ns) End(Ending::kIdle);
}

// Negative moments mean "none". The idle and time limits drop out once the call is ending: already
// past, they would make every wait return at once.
int64_t DoorBackend::NextEventNs() const {
  int64_t next = INT64_MAX;
  auto consider = [&next](int64_t t) {
    if (t >= 0) next = std::min(next, t);
  };
  consider(keys_.Deadline());
  consider(input_paused_until_ns_);
  if (ending_ != Ending::kNone) consider(ClockNs() + kEndingWaitNs);
  if (started_) {
    if (timing_.idle_ns > 0 && ending_ == Ending::kNone) consider(last_input_ns_ + timing_.idle_ns);
    if (timing_.time_left_ns > 0 && ending_ == Ending::kNone) {
      consider(warned_ ? timing_.time_left_ns : timing_.time_left_ns - timing_.warning_ns);
    }
    consider(notice_until_ns_);
    if (machine_ != nullptr && !link_.HungUp() && Dirty()) {
      const int64_t now = ClockNs();
      consider(std::max(pc::FramePacer::NextFrameNs(now), next_present_ns_));
    }
  }
  return next;
}

void DoorBackend::Pump(int64_t timeout_ns) {
  // Output waiting for a terminal line's reader is not waited on as
  // writable (the line is), but for its moment.
  const int64_t piece_wait = link_.PieceWaitNs();
  // Polled for writing only with something to send; an idle line is nearly always writable and
  // would end each wait immediately.
  const bool ready_to_write = link_.HasQueued() && piece_wait == 0;
  pollfd fds[3] = {{link_.in_fd(), POLLIN, 0},
                   {host::SignalWaker::fd(), POLLIN, 0},
                   {link_.out_fd(), static_cast<short>(ready_to_write ? POLLOUT : 0), 0}};
  if (piece_wait > 0) timeout_ns = timeout_ns < 0 ? piece_wait : std::min(timeout_ns, piece_wait);
  // poll skips negative descriptors, so a dead line can't keep waking the loop.
  if (link_.HungUp()) fds[0].fd = fds[2].fd = -1;
  if (input_paused_until_ns_ >= 0) {
    const int64_t left = input_paused_until_ns_ - NowNs();
    if (left > 0) {
      fds[0].events = POLLRDHUP;  // a hang-up still ends the pause
      timeout_ns = timeout_ns < 0 ? left : std::min(timeout_ns, left);
    } else {
      input_paused_until_ns_ = -1;
    }
  }
  timespec ts{};
  timespec* wait = nullptr;
  if (timeout_ns >= 0) {
    ts = {timeout_ns / 1'000'000'000, timeout_ns % 1'000'000'000};
    wait = &ts;
  }
  const int r = ppoll(fds, 3, wait, nullptr);
  if (r > 0 && (fds[1].revents & POLLIN) != 0) host::SignalWaker::Drain();
  if (!link_.HungUp()) {
    if (r > 0 && (fds[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      TakeInput();
    } else {
      // TakeInput expires pending keys itself; this does it when no input came.
      if (keys_.Expire(NowNs(), keys_out_)) last_input_ns_ = NowNs();
      PressAll(keys_out_);
    }
    if (r > 0 &&
        ((fds[0].revents & POLLNVAL) != 0 || (fds[2].revents & (POLLERR | POLLHUP)) != 0)) {
      End(Ending::kHangUp);
    }
    link_.Flush();
    if (link_.HungUp()) End(Ending::kHangUp);
  }
  // However the line went (a failed send in the negotiation, say), the call ends.
  if (g_hang_up_signal.exchange(false) || (link_.HungUp() && ending_ == Ending::kNone)) {
    End(Ending::kHangUp);
  }
  if (g_stop_signal.exchange(false)) End(Ending::kStopped);
  // Runs after the input is taken, so a key arriving right at the idle limit still counts.
  CheckClock();
}

void DoorBackend::SleepUntil(int64_t deadline_ns) {
  for (;;) {
    Reassert();
    Present();
    // Once the call is over the program only has its way out to go.
    if (ending_ != Ending::kNone && machine_->keyboard.BreakPending()) return;
    const int64_t now = NowNs();
    if (now >= deadline_ns) break;
    // An event already due (a limit passed during start-up) is no reason to
    // wait: never a negative timeout, which would be a wait without end.
    Pump(std::max<int64_t>(0, std::min(deadline_ns, NextEventNs()) - now));
  }
  // Even with the deadline already past on entry, the line is read once, so a program running late
  // still gets its keys.
  Pump(0);
  Reassert();
}

// Makes a single wait and may return without a key, after a signal or a due frame for instance.
void DoorBackend::WaitForKey() {
  Reassert();
  Present();
  const int64_t next = NextEventNs();
  Pump(next == INT64_MAX ? -1 : std::max<int64_t>(0, next - NowNs()));
  Reassert();
  Present();
}

void DoorBackend::PollInput() {
  Pump(0);
  Reassert();
}

void DoorBackend::HoldLastScreen(int64_t timeout_ns) {
  Present(true);
  // Stops CheckClock, so neither limit can end the call while the screen is held.
  holding_ = true;
  const int64_t typed = last_input_ns_;
  const int64_t until = NowNs() + timeout_ns;
  while (!link_.HungUp() && !stopped_ && last_input_ns_ == typed && NowNs() < until) {
    Pump(std::min<int64_t>(until - NowNs(), 50'000'000));
  }
}

void DoorBackend::Finish(int64_t timeout_ns) {
  const int64_t until = NowNs() + timeout_ns;
  Present(true);
  link_.Send(screen_.Finish());
  // Pump's Flush empties the queue; what the line hasn't taken by the deadline is no longer waited
  // for.
  while (!link_.HungUp() && link_.HasQueued() && NowNs() < until) {
    Pump(std::clamp<int64_t>(until - NowNs(), 0, 50'000'000));
  }
}

}  // namespace door
