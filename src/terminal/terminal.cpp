#include "terminal/terminal.h"

#include <algorithm>
#include <cstdlib>

#include "host/clock.h"

namespace term {
namespace {

Terminal* g_open_terminal = nullptr;

void RestoreAtExit() {
  if (g_open_terminal != nullptr) g_open_terminal->Restore();
}

bool InsideTmux() {
  const char* tmux = std::getenv("TMUX");
  return tmux != nullptr && *tmux != '\0';
}

// Whether asking the terminal to resize its window (XTWINOPS 8) can do any
// good: rxvt-unicode does it, xterm when its window operations are allowed,
// most ignore it without a word; st reports it on its error output, and a
// multiplexer's pane or the Linux console has no window to resize.
bool MayAskForWindowSize() {
  const char* term = std::getenv("TERM");
  const std::string_view t = term == nullptr ? std::string_view() : std::string_view(term);
  return !InsideTmux() && t != "st" && !t.starts_with("st-") && !t.starts_with("tmux") &&
         !t.starts_with("screen") && !t.starts_with("linux");
}

constexpr std::string_view kStartModes = "\x1b[?25l\x1b[?2004h";  // cursor off, bracketed paste
constexpr std::string_view kEndModes = "\x1b[?2004l\x1b[?25h";

}  // namespace

Terminal::Terminal() : Terminal(ChooseColorMode(ColorEnvironment())) {
  ask_terminal_ = WorthAskingTerminal(ColorEnvironment());
  renderer_.SetSync(ChooseSyncOutput(ColorEnvironment()));
}

Terminal::Terminal(host::OutputMode mode)
    : renderer_(mode),
      explicit_mode_(IsPaletteMode(mode) ? ExplicitColorMode(ColorEnvironment()) : mode),
      start_ns_(host::MonotonicNs()) {}

Terminal::~Terminal() {
  Restore();
}

void Terminal::Attach(pc::Machine& machine) {
  machine_ = &machine;
  shown_.Take(machine);  // the power-on screen: nothing to draw until it changes
}

int64_t Terminal::NowNs() {
  return host::MonotonicNs() - start_ns_;
}

bool Terminal::Open(const char* tty_path) {
  if (open_) return true;
  if (!tty_.Open(tty_path)) return false;
  open_ = true;
  if (g_open_terminal == nullptr) {
    static const bool registered = std::atexit(RestoreAtExit) == 0;
    (void)registered;
  }
  g_open_terminal = this;
  if (const char* path = std::getenv("QM_KEYLOG"); path != nullptr && *path != '\0') {
    key_log_ = std::fopen(path, "w");
  }
  if (leds_.Open(tty_.fd())) Tty::SetFatalHook(ConsoleLeds::ReleaseFromSignal);
  tty_.Write(kStartModes);
  if (ask_terminal_) AskTerminal();
  LogColors();
  size_ = tty_.Size();
  lamp_row_ = size_.rows > pc::kRows;
  renderer_.SetLampRow(lamp_row_);
  if (size_.columns < pc::kColumns || size_.rows < pc::kRows) {
    // As the PC's console set its text mode, the window is asked for the
    // screen's size (with the lamps' row) once, as the program starts.
    if (MayAskForWindowSize()) {
      tty_.Write("\x1b[8;" + std::to_string(std::max(size_.rows, Renderer::kLampRow)) + ";" +
                 std::to_string(std::max(size_.columns, pc::kColumns)) + "t");
    }
    tty_.Write(renderer_.SizeNotice(size_.columns, size_.rows, InsideTmux()));
    too_small_ = true;
    started_ = true;
  }
  tty_.SetEmergencyRestore(ExitSequence());
  return true;
}

void Terminal::AskTerminal() {
  std::string got;
  tty_.Write(CapabilityQuery());
  const int64_t until = NowNs() + kAskLimitNs;
  TermAnswers answers = ParseTermAnswers(got);
  for (int64_t now = NowNs(); !answers.complete && now < until && !tty_.Gone(); now = NowNs()) {
    tty_.Wait(until - now, got);
    answers = ParseTermAnswers(got);
  }
  const ColorEnv env = ColorEnvironment();
  renderer_.SetMode(ChooseColorMode(env, &answers));
  renderer_.SetSync(ChooseSyncOutput(env, &answers));
  explicit_mode_ = ExplicitColorMode(env, &answers);
  early_input_ = std::move(answers.rest);  // keys typed meanwhile are keys
  answered_ = answers.complete;
}

std::string Terminal::ExitSequence(int closing_row) const {
  std::string s = renderer_.Sync() ? "\x1b[?2026l\x1b[0m" : "\x1b[0m";
  if (!renderer_.Painted() && !too_small_) return s += kEndModes;
  s += renderer_.PaletteReset();
  if (too_small_) {
    s += "\r\n";
  } else if (closing_row <= size_.rows) {
    // Below it is blank or the lamps: the prompt replaces them.
    s += "\x1b[" + std::to_string(closing_row) + "H\x1b[J";
  } else {
    s += "\x1b[" + std::to_string(size_.rows) + "H\r\n";
  }
  return s += kEndModes;
}

int Terminal::RowsOf(const std::vector<std::string>& lines) const {
  const int columns = std::max(size_.columns, 1);
  int rows = 0;
  for (const std::string& line : lines) {
    const int width = static_cast<int>(line.size());
    rows += std::max(1, (width + columns - 1) / columns);
  }
  return rows;
}

namespace {

bool BlankRow(const pc::TextCells& cells, int y) {
  for (int x = 1; x <= pc::kColumns; ++x) {
    const uint8_t ch = cells.Char(x, y);
    const bool blank_glyph = ch == 0 || ch == ' ' || ch == 0xFF;
    if (!blank_glyph || (cells.Attr(x, y) & 0x70) != 0) return false;
  }
  return true;
}

// Blank rows at the head of the picture: scrolling them away loses nothing.
int BlankHead(const pc::TextCells& cells) {
  int top = 0;
  while (top < pc::kRows && BlankRow(cells, top + 1)) ++top;
  return top;
}

}  // namespace

int Terminal::ClosingRow(int rows_needed) const {
  constexpr int kBelow = pc::kRows + 1;
  if (machine_ == nullptr || too_small_) return kBelow;
  int last = pc::kRows;  // the picture's last row that is not blank
  while (last > 0 && BlankRow(machine_->cells, last)) --last;
  // Below the screen when they fit there with the prompt after them, else
  // higher, over the picture's blank foot; what passes the window's foot
  // scrolls the window up.
  return std::min(kBelow, std::max(last + 1, size_.rows - rows_needed));
}

bool Terminal::ClosingFits(const std::vector<std::string>& lines) const {
  if (machine_ == nullptr || too_small_) return true;
  const int rows = RowsOf(lines);
  return ClosingRow(rows) + rows - size_.rows <= BlankHead(machine_->cells);
}

void Terminal::Restore(const std::vector<std::string>& closing_lines) {
  if (!open_) return;
  open_ = false;
  if (g_open_terminal == this) g_open_terminal = nullptr;
  std::string out;
  if (machine_ != nullptr && !too_small_ && (started_ || Changed())) {
    const View view{machine_->cells,           machine_->dac,      machine_->keyboard.Lamps(),
                    !machine_->CursorHidden(), machine_->cursor_x, machine_->cursor_y};
    if (renderer_.mode() == host::OutputMode::kPaletteOsc) {
      // The terminal's own palette comes back below: the last picture keeps
      // its colours by being drawn once more in colours of its own.
      Renderer explicit_colors(explicit_mode_);
      out = explicit_colors.Frame(view);
    } else {
      out = renderer_.Frame(view);
    }
  }
  out += ExitSequence(ClosingRow(RowsOf(closing_lines)));
  for (const std::string& line : closing_lines) out += line + "\r\n";
  leds_.Release();
  tty_.Restore(out);
  if (key_log_ != nullptr) std::fclose(key_log_);
  key_log_ = nullptr;
}

bool Terminal::Changed() const {
  const pc::Machine& m = *machine_;
  if (shown_.ScreenChanged(m)) return true;
  if (!started_) return false;
  if ((lamp_row_ || leds_.Active()) && shown_.LampsChanged(m)) return true;
  return shown_.CursorChanged(m);
}

void Terminal::CheckSize() {
  const bool resumed = tty_.TakeResume();
  if (resumed) {
    tty_.Write(kStartModes);
    leds_.Retake();
  }
  if (!tty_.TakeResize() && !resumed) return;
  const TtySize now = tty_.Size();
  if (!resumed && now.columns == size_.columns && now.rows == size_.rows) return;
  size_ = now;
  if (size_.columns < pc::kColumns || size_.rows < pc::kRows) {
    tty_.Write(renderer_.SizeNotice(size_.columns, size_.rows, InsideTmux()));
    too_small_ = true;
    started_ = true;
  } else {
    too_small_ = false;
    lamp_row_ = size_.rows > pc::kRows;
    renderer_.SetLampRow(lamp_row_);
    renderer_.Invalidate();
    if (started_) {
      // Whatever the frame budget says: the terminal shows nothing of ours now.
      PresentNow();
      pacer_.Presented(NowNs());
    }
  }
  tty_.SetEmergencyRestore(ExitSequence());
}

void Terminal::Present() {
  CheckSize();
  deferred_ = false;
  if (too_small_ || !Changed()) return;
  const int64_t now = NowNs();
  if (!pacer_.MayPresent(now)) {
    deferred_ = true;  // one frame per retrace: this change waits for the next
    return;
  }
  const bool first = !renderer_.Painted();
  PresentNow();
  pacer_.Presented(now);
  if (first) tty_.SetEmergencyRestore(ExitSequence());
}

void Terminal::PresentNow() {
  const pc::Machine& m = *machine_;
  started_ = true;
  const uint8_t lamps = m.keyboard.Lamps();
  renderer_.Frame({m.cells, m.dac, lamps, !m.CursorHidden(), m.cursor_x, m.cursor_y}, frame_);
  tty_.Write(frame_);
  leds_.Show(lamps);
  shown_.Take(m);
}

int64_t Terminal::WaitLimit(int64_t now, int64_t deadline) const {
  int64_t limit = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
  auto cap = [&limit](int64_t v) {
    v = std::max<int64_t>(v, 0);
    if (limit < 0 || v < limit) limit = v;
  };
  if (deferred_) cap(pc::FramePacer::NextFrameNs(now) - now);
  if (decoder_.EscapeDeadline() >= 0) cap(decoder_.EscapeDeadline() - now);
  return limit;
}

bool Terminal::Pump(int64_t timeout_ns) {
  input_.clear();
  input_.swap(early_input_);
  // A look without waiting just after a sleep that saw nothing come would
  // find nothing either: what comes in between is taken by the next wait,
  // as if it had come a moment later. The signals' flags are read below
  // all the same.
  int64_t now = timeout_ns == 0 && quiet_since_ns_ >= 0 ? NowNs() : -1;
  const bool just_slept = now >= 0 && now - quiet_since_ns_ < kQuietAfterSleepNs;
  bool happened = !input_.empty();
  if (input_.empty() && !just_slept) {
    happened = tty_.Wait(timeout_ns, input_);
    now = NowNs();
    quiet_since_ns_ = !happened && timeout_ns > 0 ? now : -1;
  } else if (now < 0) {
    now = NowNs();
  }
  if (!input_.empty()) {
    if (key_log_ != nullptr) {
      std::fprintf(key_log_, "%.3f read", static_cast<double>(now) / 1e6);
      for (const char c : input_) std::fprintf(key_log_, " %02x", static_cast<uint8_t>(c));
      std::fputc('\n', key_log_);
    }
    decoder_.Feed(input_, now, events_);
  }
  decoder_.Expire(now, events_);
  happened = happened || !events_.empty();
  Deliver(events_);
  events_.clear();
  if (tty_.TakeBreak()) {
    LogKey("break", 0, 0);
    machine_->keyboard.PressBreak();
    happened = true;
  }
  if (tty_.Gone() && !hung_up_) {
    hung_up_ = true;  // nobody is left to type: take the break path
    machine_->keyboard.PressBreak();
    happened = true;
  }
  return happened;
}

void Terminal::Deliver(const std::vector<host::KeyEvent>& events) {
  pc::Keyboard& kb = machine_->keyboard;
  for (const host::KeyEvent& e : events) {
    switch (e.kind) {
      case host::KeyEvent::Kind::kKey:
        LogKey("key", e.ch, e.scan);
        kb.Press({e.ch, e.scan});
        break;
      case host::KeyEvent::Kind::kBreak:
        LogKey("break", 0, 0);
        kb.PressBreak();
        break;
      case host::KeyEvent::Kind::kLock:
        LogKey("lock", e.lock_bit, 0);
        kb.ToggleLock(e.lock_bit);
        kb.RunService();  // the BIOS sets the LEDs as it takes a lock key
        break;
    }
  }
}

void Terminal::LogColors() {
  if (key_log_ == nullptr) return;
  std::fprintf(key_log_, "%.3f colours %s%s%s\n", static_cast<double>(NowNs()) / 1e6,
               host::OutputModeName(renderer_.mode()).data(),
               renderer_.Sync() ? ", synchronized" : "",
               !ask_terminal_ ? " (by name)"
               : answered_    ? ""
                              : " (no answer)");
  std::fflush(key_log_);
}

void Terminal::LogKey(const char* what, int a, int b) {
  if (key_log_ == nullptr) return;
  std::fprintf(key_log_, "%.3f %s %d %d\n", static_cast<double>(NowNs()) / 1e6, what, a, b);
  std::fflush(key_log_);
}

void Terminal::SleepUntil(int64_t deadline_ns) {
  // After a wait in which nothing happened the machine is as it was
  // presented: only a deferred frame is left to show.
  bool look = true;
  for (;;) {
    if (look) Present();
    if (too_small_ && !machine_->keyboard.BreakPending()) return;  // the machine stands still
    const int64_t now = NowNs();
    if (now >= deadline_ns) return;
    look = Pump(WaitLimit(now, deadline_ns)) || deferred_;
  }
}

void Terminal::WaitForKey() {
  Present();
  if (machine_->keyboard.BreakPending() || too_small_) return;
  Pump(WaitLimit(NowNs(), -1));
}

bool Terminal::ScreenHidden() {
  CheckSize();
  return too_small_;
}

void Terminal::WaitForScreen() {
  deferred_ = false;  // nothing is drawn until the window is large enough
  while (too_small_ && !machine_->keyboard.BreakPending()) {
    Pump(WaitLimit(NowNs(), -1));
    CheckSize();
  }
}

void Terminal::PollInput() {
  Pump(0);
}

void Terminal::Beep() {
  tty_.Write("\a");
}

}  // namespace term
