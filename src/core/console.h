#pragma once
// The console every other part draws, reads keys and paces itself through:
// cursor and attribute rules of the colour text screen, the BIOS keyboard
// with its two-step extended keys, delays, retrace waits and the break path.
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/machine.h"

namespace qm {

class Console {
 public:
  explicit Console(pc::Machine& machine) : pc_(machine) {}

  void InitConsole();
  void ClrScr();
  void GotoXY(uint8_t x, uint8_t y);
  uint8_t WhereX() const { return x_; }
  uint8_t WhereY() const { return y_; }
  void TextColor(uint8_t color);
  void TextBackground(uint8_t color);
  uint8_t TextAttr() const { return attr_; }

  void Write(std::string_view bytes);
  void WriteChar(uint8_t byte);
  void WriteNumber(unsigned value);
  void WriteLine(std::string_view bytes = {});

  void Delay(uint16_t ms);
  bool KeyPressed();
  uint8_t ReadKey();
  void HideCursor();
  void WaitRetraceStart();
  void WaitRetraceEnd();
  // Delay(ms) and then WaitRetraceStart(), in one sleep: the program wakes
  // once a step instead of twice, at the same moment.
  void DelayThenWaitRetraceStart(uint16_t ms);
  uint8_t KeyboardFlags() const { return pc_.keyboard.Flags(); }
  void SetKeyboardFlags(uint8_t flags) { pc_.keyboard.SetFlags(flags); }
  void DosInputStatus();
  [[noreturn]] void ExitProgram(uint8_t code);

  // Called once just before the process ends on the break path, so that work
  // in progress (an answer file's buffer) reaches the system first.
  void SetBeforeBreakExit(std::function<void()> hook) { before_break_exit_ = std::move(hook); }

  // The PC the program runs on, for the parts that reach past the console to
  // its ports and its video memory.
  pc::Machine& machine() { return pc_; }

 private:
  void PutByte(uint8_t byte);
  void LineFeed();
  void ScrollUp();
  void CheckBreak();
  [[noreturn]] void TakeBreak();

  pc::Machine& pc_;
  uint8_t attr_ = 0x07;
  uint8_t x_ = 1, y_ = 1;
  bool scan_pending_ = false;
  uint8_t pending_scan_ = 0;
  std::function<void()> before_break_exit_;
};

}  // namespace qm
