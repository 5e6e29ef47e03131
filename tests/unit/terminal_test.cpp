#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/app_kind.h"
#include "driver/answer_summary.h"
#include "host/disk_files.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "support/form_scripts.h"
#include "support/model_terminal.h"
#include "support/test_machine.h"
#include "terminal/console_leds.h"

namespace {

// The real front end on a pseudo-terminal: what the program would draw and
// read on a user's terminal, in real time.
class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
    Resize(80, 26);
    // Keep the slave open ourselves so its modes can be looked at afterwards.
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    ASSERT_TRUE(term_.Open(slave_path_.c_str()));
    machine_ = std::make_unique<pc::Machine>(term_);
  }
  void TearDown() override {
    term_.Restore();
    close(slave_);
    close(master_);
  }

  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has written so far.
  std::string Drain() {
    std::string out;
    char buf[8192];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 30) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  static std::size_t Count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }

  int master_ = -1, slave_ = -1;
  std::string slave_path_;
  term::Terminal term_{host::OutputMode::kTrueColor};
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(PtyTerminal, DrawsNothingUntilTheScreenFirstChanges) {
  EXPECT_EQ(Drain(), "\x1b[?25l\x1b[?2004h");  // cursor off, bracketed paste: nothing drawn
  machine_->Delay(30);
  machine_->SetCursorShape(0x2607);
  machine_->Delay(30);
  EXPECT_EQ(Drain(), "");
  machine_->cells.Char(1, 1) = 'Q';
  machine_->Delay(30);
  const std::string first = Drain();
  EXPECT_NE(first.find("\x1b[?2026h\x1b[0m\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find('Q'), std::string::npos);
  EXPECT_NE(first.find("F7 F8 F9 lock keys"), std::string::npos);
}

TEST_F(PtyTerminal, PresentsAtMostOneFramePerRetraceAndTheLastChangeAlways) {
  machine_->cells.Char(1, 1) = 'Q';
  machine_->Delay(20);
  Drain();
  const int64_t start = machine_->NowNs();
  for (int i = 0; i < 80; ++i) {
    machine_->cells.Char(2, 2) = static_cast<uint8_t>('a' + i % 26);
    machine_->Delay(1);
  }
  const int64_t elapsed = machine_->NowNs() - start;
  machine_->cells.Char(3, 3) = '#';
  machine_->WaitRetraceStart();
  machine_->Delay(20);
  const std::string out = Drain();
  const auto frames = static_cast<int64_t>(Count(out, "\x1b[?2026h"));
  EXPECT_LE(frames, elapsed / pc::Machine::kFrameNs + 3);
  EXPECT_GE(frames, 3);
  EXPECT_NE(out.rfind('#'), std::string::npos) << "the last change never reached the terminal";
}

TEST_F(PtyTerminal, KeysArriveAsPcCodesAndALoneEscSoon) {
  Type("\x1b[A\xc3\xa9");
  ASSERT_TRUE(machine_->WaitKey());
  EXPECT_EQ(machine_->keyboard.Pop(), (pc::KeyStroke{0, 72}));
  ASSERT_TRUE(machine_->WaitKey());
  EXPECT_EQ(machine_->keyboard.Pop(), (pc::KeyStroke{130, 0}));
  Type("\x1b");
  const int64_t sent = machine_->NowNs();
  ASSERT_TRUE(machine_->WaitKey());
  const int64_t waited = machine_->NowNs() - sent;
  EXPECT_EQ(machine_->keyboard.Pop(), (pc::KeyStroke{27, 1}));
  EXPECT_GE(waited, host::KeyDecoder::kEscapeTimeoutNs);
  EXPECT_LT(waited, 100'000'000);
}

TEST_F(PtyTerminal, LockKeyTogglesItsBitAndLampButIsNoKey) {
  Type("\x1b[19~");  // F8
  machine_->Delay(20);
  EXPECT_EQ(machine_->keyboard.Flags() & pc::kbflag::kCapsLock, pc::kbflag::kCapsLock);
  EXPECT_EQ(machine_->keyboard.Lamps(), pc::kbflag::kCapsLock);
  EXPECT_FALSE(machine_->keyboard.HasKey());
}

TEST_F(PtyTerminal, BreakKeyAndSignalsTakeTheBreakPath) {
  Type("\x1c");  // Ctrl-backslash
  machine_->Delay(20);
  EXPECT_TRUE(machine_->keyboard.BreakPending());
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    machine_->keyboard.ClearBreak();
    machine_->keyboard.Clear();
    raise(sig);
    machine_->KeyAvailable();
    EXPECT_TRUE(machine_->keyboard.BreakPending()) << "signal " << sig;
  }
}

TEST_F(PtyTerminal, RestoreLeavesTheScreenAndPutsModesBack) {
  termios during{};
  tcgetattr(slave_, &during);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0U);
  machine_->cells.Char(1, 1) = 'Q';
  machine_->cells.Char(2, 1) = 'Z';  // never presented before the end
  term_.Restore();
  const std::string out = Drain();
  EXPECT_NE(out.find('Z'), std::string::npos) << "the last screen was not shown";
  EXPECT_TRUE(out.ends_with("\x1b[?2026l\x1b[0m\x1b[26H\x1b[J\x1b[?2004l\x1b[?25h"))
      << "prompt not below the screen, or modes not put back";
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), static_cast<tcflag_t>(ECHO | ICANON | ISIG));
}

// The lines after the exit go below the screen while they fit there; more
// of them start higher, over the picture's blank foot, and may scroll away
// its blank head, never a row of the picture itself.
TEST_F(PtyTerminal, ClosingLinesLeaveThePictureWhole) {
  const struct {
    int window_rows, first_art_row, last_art_row, lines;
    int start_row;  // where the first line goes
    bool fits;
  } cases[] = {
      {26, 3, 23, 0, 26, true},  {26, 3, 23, 1, 25, true},  {26, 3, 23, 2, 24, true},
      {26, 3, 23, 4, 24, true},  {26, 3, 23, 5, 24, false}, {30, 3, 23, 4, 26, true},
      {26, 1, 25, 1, 26, false}, {25, 3, 23, 1, 24, true},  {26, 1, 20, 5, 21, true},
  };
  term_.Restore();  // one terminal at a time: each case opens its own
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window_rows << " rows, art " << c.first_art_row << "-"
                                    << c.last_art_row << ", " << c.lines << " lines");
    Resize(80, c.window_rows);
    term::Terminal terminal(host::OutputMode::kTrueColor);
    ASSERT_TRUE(terminal.Open(slave_path_.c_str()));
    pc::Machine machine(terminal);
    for (int y = c.first_art_row; y <= c.last_art_row; ++y) machine.cells.Char(40, y) = '#';
    machine.Delay(20);
    const std::vector<std::string> lines(static_cast<std::size_t>(c.lines), "Answers saved");
    EXPECT_EQ(terminal.ClosingFits(lines), c.fits);
    Drain();
    terminal.Restore(lines);
    const std::string out = Drain();
    const std::string at = "\x1b[" + std::to_string(c.start_row) + "H\x1b[J";
    if (c.start_row <= c.window_rows) {
      EXPECT_NE(out.find(at), std::string::npos) << "not from row " << c.start_row;
    } else {
      EXPECT_NE(out.find("\x1b[25H\r\n"), std::string::npos) << "not below the screen";
    }
  }
}

// All seven forms filled over the files of an earlier run, then Esc: the
// lines that tell of the seven files and the seven kept ones leave the
// farewell whole in an 80x26 window (fewer of them, over its blank rows),
// and every file is named.
TEST_F(PtyTerminal, TheLinesAfterSevenFormsLeaveTheFarewellWhole) {
  qmtest::ScopedTempDir dir;
  qmtest::KeyScript keys;
  for (int k = 0; k < qm::kAppKinds; ++k) {
    const auto kind = static_cast<qm::AppKind>(k);
    std::ofstream(qmtest::AnswerFileName(kind)) << "an earlier run's\r\n";
    keys.Pick(kind);
    keys.Answers(kind);
  }
  keys.Type("\x1b");
  host::DiskFiles disk(host::DiskFiles::Earlier::kKept);
  qmtest::TestMachine run;
  run.backend.UseFiles(disk);
  std::vector<qm::AnswerReport> reports;
  qm::RunOptions options;
  options.answer_reports = &reports;
  ASSERT_EQ(qmtest::RunScript(run, keys, options), 0);
  ASSERT_EQ(reports.size(), 7U);

  term_.Restore();  // one terminal at a time
  Drain();
  term::Terminal terminal(host::OutputMode::kTrueColor);
  ASSERT_TRUE(terminal.Open(slave_path_.c_str()));
  pc::Machine machine(terminal);
  machine.cells = run.machine.cells;  // the farewell as the run left it
  machine.Delay(20);
  std::vector<std::string> lines = qm::AnswerSummary(reports);
  EXPECT_FALSE(terminal.ClosingFits(lines)) << "seven lines cannot fit";
  lines = qm::CompactAnswerSummary(reports, terminal.Columns());
  ASSERT_TRUE(terminal.ClosingFits(lines));
  terminal.Restore(lines);
  qmtest::ModelTerminal screen(qmtest::ModelTerminal::Dialect::kModern, 80, 26);
  screen.Feed(Drain());

  const int shift = screen.scrolls();
  for (int y = 1; y <= pc::kRows; ++y) {
    const std::string row = pc::Cp437ToUtf8(run.RowText(y));
    if (row.find_first_not_of(' ') == std::string::npos) continue;
    ASSERT_GT(y - shift, 0) << "farewell row " << y << " scrolled away";
    EXPECT_EQ(screen.Text(y - shift), row) << "farewell row " << y;
  }
  std::string shown;
  for (int y = 1; y <= 26; ++y) shown += screen.Text(y) + "\n";
  for (const qm::AnswerReport& report : reports) {
    EXPECT_NE(shown.find(report.path), std::string::npos) << report.path << " not named:\n"
                                                          << shown;
  }
}

// While the window is too small the machine stands still: its clock stops,
// keys wait in the buffer, and once the window fits the whole screen comes back.
TEST_F(PtyTerminal, TooSmallShowsANoticeWaitsAndRedrawsWhenItFits) {
  machine_->cells.Char(1, 1) = 'Q';
  machine_->Delay(20);
  Drain();
  Resize(70, 20);
  raise(SIGWINCH);
  machine_->cells.Char(1, 2) = 'R';
  std::thread user([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Type("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Resize(80, 25);
    raise(SIGWINCH);
  });
  const auto wall = std::chrono::steady_clock::now();
  const int64_t start = machine_->NowNs();
  machine_->Delay(20);
  const int64_t machine_ms = (machine_->NowNs() - start) / 1'000'000;
  const auto wall_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall)
          .count();
  user.join();
  EXPECT_GE(wall_ms, 300) << "the delay waited for the window";
  EXPECT_LT(machine_ms, 100) << "the machine's clock stood still meanwhile";
  EXPECT_TRUE(machine_->keyboard.HasKey()) << "the key typed meanwhile waits in the buffer";
  const std::string out = Drain();
  const std::size_t notice = out.find("Terminal too small: 70x20.");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(out.find("waits", notice), std::string::npos);
  const std::size_t redraw = out.find("\x1b[2J", notice);
  ASSERT_NE(redraw, std::string::npos);
  EXPECT_EQ(out.substr(0, redraw).find('R'), std::string::npos) << "nothing drawn while small";
  EXPECT_NE(out.find('Q', redraw), std::string::npos);
  EXPECT_NE(out.find('R', redraw), std::string::npos);
  EXPECT_EQ(out.find("lock keys", redraw), std::string::npos) << "no room for the lamps on 25 rows";
}

// The console's LED bits are Scroll 1, Num 2, Caps 4; the flag byte's are
// Scroll 0x10, Num 0x20, Caps 0x40, and its other bits light nothing.
TEST(ConsoleLeds, FlagByteLockBitsLightTheirOwnLed) {
  struct Case {
    uint8_t lamps, leds;
  } cases[] = {{0x10, 1}, {0x20, 2}, {0x40, 4}, {0x70, 7}, {0x8F, 0}, {0x00, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(term::ConsoleLeds::LedBits(c.lamps), c.leds) << "lamps " << int{c.lamps};
  }
}

}  // namespace
