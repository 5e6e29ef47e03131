#pragma once
// The real front end: the emulated screen drawn on the user's terminal, keys
// decoded from it, real time, and the terminal put back as it was at the end.
// With QM_KEYLOG=FILE it logs the bytes it reads and the keys it hands to the
// keyboard, with their times (for the end-to-end tests).
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk_files.h"
#include "host/key_decoder.h"
#include "pc/machine.h"
#include "pc/presentation.h"
#include "terminal/color_mode.h"
#include "terminal/console_leds.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace term {

class Terminal : public pc::Backend {
 public:
  // The colour mode comes from the environment, and where that does not
  // decide it, from the terminal's answers as it is opened (see ChooseColorMode).
  Terminal();
  explicit Terminal(host::OutputMode mode);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // False when there is no terminal to run on. Tests hand in a pty's path.
  bool Open(const char* tty_path = "/dev/tty");
  // Shows the last frame, then puts the terminal back: modes, colours,
  // palette, cursor, LEDs. The last screen stays, the prompt comes below it,
  // after the closing lines when there are any. Lines that would not fit
  // below the screen begin higher, over the blank rows at the foot of the
  // last picture, and may scroll away the blank rows at its head.
  void Restore(const std::vector<std::string>& closing_lines = {});
  // Whether these closing lines leave the last picture whole in the window.
  bool ClosingFits(const std::vector<std::string>& lines) const;
  int Columns() const { return size_.columns; }

  void Attach(pc::Machine& machine) override;
  int64_t NowNs() override;
  void SleepUntil(int64_t deadline_ns) override;
  void WaitForKey() override;
  void PollInput() override;
  void Beep() override;
  // The answer files go to the disk, in the current directory; the one a
  // form replaces is kept as NAME.BAK.
  pc::FileService& Files() override { return files_; }
  // For a kit's run: an answer file's name that is a symbolic link is not
  // written through (host::DiskFiles::SetFollowLinks).
  void KeepAnswersOffLinks() { files_.SetFollowLinks(false); }
  // A window smaller than the screen hides it: the notice says what size is
  // needed, and the machine waits until the window is large enough.
  bool ScreenHidden() override;
  void WaitForScreen() override;

 private:
  // Presents a frame when something changed and this retrace frame has none yet.
  void Present();
  void PresentNow();
  bool Changed() const;
  void CheckSize();
  // Waits for input at most timeout_ns (-1: until something happens), then
  // hands what arrived to the keyboard. A look (0) within kQuietAfterSleepNs
  // of a sleep that timed out makes no call: the program looks for keys
  // right after each marquee step's sleep. False when nothing happened:
  // no input, no key, no signal.
  bool Pump(int64_t timeout_ns);
  static constexpr int64_t kQuietAfterSleepNs = 1'000'000;
  void Deliver(const std::vector<host::KeyEvent>& events);
  // How long the next wait may last so that a deferred frame or a held Esc is not late.
  int64_t WaitLimit(int64_t now, int64_t deadline) const;
  // Ends the frame and leaves the cursor at the start of row closing_row,
  // where the closing lines and then the prompt go (one below the screen
  // unless told otherwise).
  std::string ExitSequence(int closing_row = pc::kRows + 1) const;
  // The rows these lines take in the window, and the row the first goes on.
  int RowsOf(const std::vector<std::string>& lines) const;
  int ClosingRow(int rows_needed) const;
  // Asks the terminal what it can do, and takes the colour mode from its
  // answers. Waits for the answers at most this long.
  static constexpr int64_t kAskLimitNs = 100'000'000;
  void AskTerminal();
  void LogKey(const char* what, int a, int b);
  void LogColors();

  pc::Machine* machine_ = nullptr;
  Tty tty_;
  host::DiskFiles files_{host::DiskFiles::Earlier::kKept};
  Renderer renderer_;
  host::OutputMode explicit_mode_;  // for the last picture when the palette is given back
  bool ask_terminal_ = false;
  bool answered_ = false;    // the terminal answered when asked
  std::string early_input_;  // what arrived with the terminal's answers
  host::KeyDecoder decoder_;
  ConsoleLeds leds_;
  std::FILE* key_log_ = nullptr;
  int64_t start_ns_ = 0;
  bool open_ = false;
  bool started_ = false;    // the program has changed the screen: we draw from now on
  bool deferred_ = false;   // a change waits for the next retrace frame
  bool too_small_ = false;  // the size notice is up
  bool lamp_row_ = false;
  bool hung_up_ = false;
  TtySize size_;
  pc::ShownScreen shown_;  // what the terminal shows (until the first frame: the power-on screen)
  pc::FramePacer pacer_;
  std::vector<host::KeyEvent> events_;
  std::string input_;
  std::string frame_;            // kept from frame to frame, so that a frame allocates nothing
  int64_t quiet_since_ns_ = -1;  // when the last sleep timed out, if nothing was looked for since
};

}  // namespace term
