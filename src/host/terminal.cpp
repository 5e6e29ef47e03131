/*
 * Draws the machine's text cells on /dev/tty as escape sequences and turns the bytes read there
 * into key presses. Open must succeed first; Restore, which the destructor also runs, undoes its
 * mode changes. The waiting calls pair Present, which sends what changed at most once per frame
 * unless forced, with Pump, which reads input for Decode. The signal handler only sets a flag and
 * writes to a pipe, so that a blocked poll wakes and Pump makes the Break press outside the
 * handler.
 */
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/cp437.h"

namespace host {
namespace {

std::atomic<bool> g_break_signal{false};
int g_wake_pipe[2] = {-1, -1};
termios g_saved_termios{};

// The flag is set before the byte is written, so whoever the byte wakes finds the flag already up.
void OnBreakSignal(int) {
  g_break_signal = true;
  if (g_wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] auto r = write(g_wake_pipe[1], &b, 1);
  }
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A lone ESC byte may be the Esc key or the start of a sequence; after 25 ms without more input it
// counts as the key.
constexpr int64_t kEscapeTimeoutNs = 25'000'000;

}  // namespace

Terminal::Terminal() : start_ns_(MonotonicNs()) {}

Terminal::~Terminal() {
  Restore();
}

bool Terminal::Open() {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (tcgetattr(fd_, &g_saved_termios) != 0) return false;
  termios raw = g_saved_termios;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  // With both at 0 a read returns at once with whatever has arrived, even nothing.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
  // Set as soon as the modes have changed, so Restore still puts them back if the pipe below
  // cannot be made.
  raw_ = true;
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = OnBreakSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  WriteAll("\x1b[?25l");
  return true;
}

void Terminal::Restore() {
  if (!raw_) return;
  if (machine_ != nullptr &&
      (painted_ || machine_->cells != shown_cells_ || machine_->dac.Entries() != shown_dac_)) {
    // No real frame is -1, so the once-per-frame limit cannot hold back the last picture.
    last_present_frame_ = -1;
    Present();
  }
  raw_ = false;
  // The line end moves below the picture's last row; it needs its own CR because output processing
  // is still off here. The flush that follows drops keys not yet read, so they do not reach the
  // shell.
  WriteAll(std::string("\x1b[0m\x1b[") + std::to_string(pc::kRows) + ";1H\r\n\x1b[?25h");
  tcsetattr(fd_, TCSAFLUSH, &g_saved_termios);
}

int64_t Terminal::NowNs() {
  return MonotonicNs() - start_ns_;
}

// Continues after a partial write and retries one cut short by a signal; any other error drops the
// rest of the text.
void Terminal::WriteAll(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd_, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Cursor and pen start as unknown, so the first cell drawn sends both. Neighbouring changed cells
// then need no cursor move, and after column 80 cx is 81, which matches no cell, so the next row
// gets an explicit move whatever the terminal does at its edge.
void Terminal::Render(std::string& out, bool full) {
  int last_fg = -1, last_bg = -1, cx = -1, cy = -1;
  const auto& dac = machine_->dac;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = machine_->cells.Char(x, y);
      const uint8_t attr = machine_->cells.Attr(x, y);
      const bool same = !full && ch == shown_cells_.Char(x, y) && attr == shown_cells_.Attr(x, y);
      if (same) continue;
      if (cx != x || cy != y) out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
      // The attribute's top bit is left out: 0x1E and 0x9E both give foreground 14 on background
      // 1.
      const int fg = attr & 15, bg = (attr >> 4) & 7;
      if (fg != last_fg || bg != last_bg) {
        const pc::Rgb f = dac.ColorRgb24(fg), b = dac.ColorRgb24(bg);
        out += "\x1b[38;2;" + std::to_string(f.r) + ";" + std::to_string(f.g) + ";" +
               std::to_string(f.b) + ";48;2;" + std::to_string(b.r) + ";" + std::to_string(b.g) +
               ";" + std::to_string(b.b) + "m";
        last_fg = fg;
        last_bg = bg;
      }
      const char32_t cp = (ch == 0 || ch == 0xFF) ? U' ' : pc::kCp437ToUnicode[ch];
      pc::AppendUtf8(out, cp);
      cx = x + 1;
      cy = y;
    }
  }
}

void Terminal::Present(bool force_full) {
  if (machine_ == nullptr || fd_ < 0) return;
  const bool dac_changed = machine_->dac.Entries() != shown_dac_;
  const bool cells_changed = machine_->cells != shown_cells_;
  if (!force_full && painted_ && !dac_changed && !cells_changed) return;
  if (!painted_ && !dac_changed && !cells_changed && !force_full) return;
  const int64_t frame = NowNs() / pc::Machine::kFrameNs;
  // The shown copies stay as they were when a frame is skipped, so a later call still finds the
  // difference.
  if (!force_full && frame == last_present_frame_) return;
  // Mode 2026 asks the terminal to hold its display until the closing sequence, so a half-drawn
  // frame is not seen.
  std::string out = "\x1b[?2026h";
  // Colours go out as RGB values while Render compares only attributes, so a DAC change has to
  // redraw every cell.
  Render(out, force_full || dac_changed || !painted_);
  out += "\x1b[?2026l";
  WriteAll(out);
  shown_cells_ = machine_->cells;
  shown_dac_ = machine_->dac.Entries();
  painted_ = true;
  last_present_frame_ = frame;
}

void Terminal::Push(uint8_t ch, uint8_t scan) {
  machine_->keyboard.Press({ch, scan});
}

void Terminal::FlushEscape() {
  // Only a lone ESC is flushed; a longer unfinished sequence keeps waiting for its end.
  if (pending_ == "\x1b") {
    Push(27, 0x01);
    pending_.clear();
  }
}

// Handles complete items only and leaves an unfinished tail in pending_ for the next call. If E2
// 94 arrives first, the lead byte asks for three bytes and the loop stops; once 80 follows, the
// three are converted together.
void Terminal::Decode(const uint8_t* data, std::size_t n) {
  pending_.append(reinterpret_cast<const char*>(data), n);
  pending_since_ns_ = NowNs();
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto b = static_cast<uint8_t>(pending_[i]);
    if (b == 0x1b) {
      if (i + 1 >= pending_.size()) break;  // may be the start of a sequence
      if (pending_[i + 1] == '[' || pending_[i + 1] == 'O') {
        std::size_t j = i + 2;
        // Skips the parameters up to a final byte in 0x40 to 0x7E. ESC [ 3 ~ gives params "3" and
        // final '~', hence scan code 83. A sequence found in neither table is swallowed without a
        // key.
        while (j < pending_.size() && (static_cast<uint8_t>(pending_[j]) < 0x40 ||
                                       static_cast<uint8_t>(pending_[j]) > 0x7E)) {
          ++j;
        }
        if (j >= pending_.size()) break;
        const char final = pending_[j];
        const std::string params = pending_.substr(i + 2, j - i - 2);
        static constexpr struct {
          char final;
          uint8_t scan;
        } kArrows[] = {{'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79}};
        for (const auto& a : kArrows) {
          if (final == a.final) Push(0, a.scan);
        }
        if (final == '~') {
          static constexpr struct {
            const char* code;
            uint8_t scan;
          } kTilde[] = {{"1", 71}, {"2", 82}, {"3", 83}, {"4", 79}, {"5", 73}, {"6", 81}};
          for (const auto& t : kTilde) {
            if (params == t.code) Push(0, t.scan);
          }
        }
        i = j + 1;
        continue;
      }
      // Another byte follows the ESC, so Esc is pressed now and that byte is decoded by itself:
      // ESC x becomes two keys.
      Push(27, 0x01);
      ++i;
      continue;
    }
    if (b == 0x7F || b == 0x08) {
      Push(8, 0x0E);
      ++i;
      continue;
    }
    if (b == 0x1C) {  // Ctrl-\ is our Ctrl-Break
      machine_->keyboard.PressBreak();
      ++i;
      continue;
    }
    if (b < 0x80) {
      Push(b, 0);
      ++i;
      continue;
    }
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + len > pending_.size()) break;
    const std::string cp437 = pc::Utf8ToCp437(std::string_view(pending_).substr(i, len));
    for (char c : cp437) Push(static_cast<uint8_t>(c), 0);
    i += len;
  }
  pending_.erase(0, i);
}

void Terminal::Pump(int timeout_ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int r = poll(fds, 2, timeout_ms);
  if (r > 0) {
    // The pipe is emptied before the flag is read below. A signal landing in between leaves its
    // byte behind, so the next poll returns at once.
    if ((fds[1].revents & POLLIN) != 0) {
      char sink[64];
      while (read(g_wake_pipe[0], sink, sizeof sink) > 0) {
      }
    }
    if ((fds[0].revents & POLLIN) != 0) {
      uint8_t buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) Decode(buf, static_cast<std::size_t>(n));
    }
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) g_break_signal = true;
  }
  if (!pending_.empty() && NowNs() - pending_since_ns_ >= kEscapeTimeoutNs) FlushEscape();
  // Several signals since the last call make a single Break.
  if (g_break_signal.exchange(false)) machine_->keyboard.PressBreak();
}

// Each round waits for input or a signal, but no longer than the deadline, the next frame when a
// change is still unsent, or the escape timeout when input is pending. Input does not end the
// sleep early.
void Terminal::SleepUntil(int64_t deadline_ns) {
  for (;;) {
    Present();
    const int64_t now = NowNs();
    if (now >= deadline_ns) break;
    int64_t wait = deadline_ns - now;
    const int64_t next_frame = (now / pc::Machine::kFrameNs + 1) * pc::Machine::kFrameNs;
    if (machine_->cells != shown_cells_ || machine_->dac.Entries() != shown_dac_) {
      wait = std::min(wait, next_frame - now);
    }
    if (!pending_.empty()) wait = std::min(wait, kEscapeTimeoutNs);
    timespec ts{wait / 1'000'000'000, wait % 1'000'000'000};
    pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int r = ppoll(fds, 2, &ts, nullptr);
    if (r > 0) Pump(0);
    if (!pending_.empty() && NowNs() - pending_since_ns_ >= kEscapeTimeoutNs) FlushEscape();
  }
  // Reads input once even when the deadline had already passed on entry.
  Pump(0);
}

void Terminal::WaitForKey() {
  Present();
  const bool dirty = machine_->cells != shown_cells_ || machine_->dac.Entries() != shown_dac_;
  // Waits without limit only when nothing is left to draw or decode. Otherwise it gives up after
  // 15 ms, so this can return with no key pressed.
  Pump(dirty || !pending_.empty() ? 15 : -1);
  Present();
}

void Terminal::PollInput() {
  Pump(0);
}

void Terminal::Beep() {
  WriteAll("\a");
}

}  // namespace host
