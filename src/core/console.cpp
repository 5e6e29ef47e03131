/*
 * Turns bytes into character and attribute cells in the machine's video memory and keeps its own
 * cursor, which is copied to the machine after each move. InitConsole takes over the cursor and
 * colours found there, so it comes before any drawing. Calls that write, wait or read a key also
 * check for a pending break, which ends the program inside that call.
 */
#include "core/console.h"

#include <string>

namespace qm {

void Console::InitConsole() {
  x_ = static_cast<uint8_t>(pc_.cursor_x);
  y_ = static_cast<uint8_t>(pc_.cursor_y);
  // The top bit, which makes text blink, is dropped from the colours taken over.
  attr_ = pc_.cells.Attr(x_, y_) & 0x7F;
  pc_.keyboard.ClearBreak();
}

void Console::ClrScr() {
  pc_.cells.Fill(0x20, attr_);
  x_ = y_ = 1;
  pc_.cursor_x = pc_.cursor_y = 1;
}

void Console::GotoXY(uint8_t x, uint8_t y) {
  if (x < 1 || x > pc::kColumns || y < 1 || y > pc::kRows) return;
  x_ = x;
  y_ = y;
  pc_.cursor_x = x;
  pc_.cursor_y = y;
}

void Console::TextColor(uint8_t color) {
  if (color <= 15) {
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | color);
  } else {
    // Colours above 15 blink: with attribute 0x17, colour 20 gives 0x10 | 4 | 0x80 = 0x94.
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | (color & 15) | 0x80);
  }
}

void Console::TextBackground(uint8_t color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 7) << 4));
}

void Console::ScrollUp() {
  auto& b = pc_.cells.Bytes();
  constexpr int kRowBytes = pc::kColumns * 2;
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  std::copy(b.begin() + kRowBytes, b.end(), b.begin());
  for (int x = 1; x <= pc::kColumns; ++x) {
    pc_.cells.Char(x, pc::kRows) = 0x20;
    pc_.cells.Attr(x, pc::kRows) = attr_;
  }
}

void Console::LineFeed() {
  if (y_ == pc::kRows) {
    ScrollUp();
  } else {
    ++y_;
  }
}

void Console::PutByte(uint8_t byte) {
  switch (byte) {
    case 7:
      pc_.Beep();
      break;
    case 8:
      if (x_ > 1) --x_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      x_ = 1;
      break;
    default:
      pc_.cells.Char(x_, y_) = byte;
      pc_.cells.Attr(x_, y_) = attr_;
      // The wrap comes at once, not with the next character, so a byte written in the bottom right
      // corner scrolls the screen.
      if (x_ == pc::kColumns) {
        x_ = 1;
        LineFeed();
      } else {
        ++x_;
      }
      break;
  }
  pc_.cursor_x = x_;
  pc_.cursor_y = y_;
}

void Console::Write(std::string_view bytes) {
  for (char c : bytes) PutByte(static_cast<uint8_t>(c));
  CheckBreak();
}

void Console::WriteChar(uint8_t byte) {
  PutByte(byte);
  CheckBreak();
}

void Console::WriteNumber(unsigned value) {
  Write(std::to_string(value));
}

void Console::WriteLine(std::string_view bytes) {
  for (char c : bytes) PutByte(static_cast<uint8_t>(c));
  PutByte(13);
  PutByte(10);
  CheckBreak();
}

void Console::Delay(uint16_t ms) {
  pc_.Delay(ms);
  CheckBreak();
}

bool Console::KeyPressed() {
  return scan_pending_ || pc_.KeyAvailable();
}

uint8_t Console::ReadKey() {
  if (scan_pending_) {
    scan_pending_ = false;
    CheckBreak();
    return pending_scan_;
  }
  // TakeBreak does not return, so Pop is reached only after WaitKey has reported success.
  if (!pc_.WaitKey()) TakeBreak();
  const pc::KeyStroke key = pc_.keyboard.Pop();
  CheckBreak();
  // An extended key takes two calls: this one returns 0 and the next returns the scan code, with
  // KeyPressed true in between.
  if (key.ch == 0) {
    scan_pending_ = true;
    pending_scan_ = key.scan;
  }
  return key.ch;
}

void Console::HideCursor() {
  pc_.SetCursorShape(0x2607);
}

void Console::WaitRetraceStart() {
  pc_.WaitRetraceStart();
  CheckBreak();
}

void Console::DelayThenWaitRetraceStart(uint16_t ms) {
  pc_.DelayThenWaitRetraceStart(ms);
  CheckBreak();
}

void Console::WaitRetraceEnd() {
  pc_.WaitRetraceEnd();
  CheckBreak();
}

void Console::DosInputStatus() {
  if (pc_.KeyAvailable() && pc_.keyboard.Peek().ch == 3) {
    pc_.keyboard.Pop();
    TakeBreak();
  }
  CheckBreak();
}

void Console::ExitProgram(uint8_t code) {
  // The machine stands still while its screen cannot be seen, so the last
  // screen (the list of switches, the farewell) is seen before the program
  // ends; a break meanwhile ends it as a break does.
  if (pc_.WaitWhileHidden()) CheckBreak();
  pc_.PowerOff(code);
}

void Console::CheckBreak() {
  if (pc_.keyboard.BreakPending()) TakeBreak();
}

void Console::TakeBreak() {
  pc_.keyboard.ClearBreak();
  pc_.keyboard.Clear();
  scan_pending_ = false;
  // PutByte is used instead of Write, which would check for a break again from inside the break
  // path.
  for (char c : std::string_view("^C\r\n")) PutByte(static_cast<uint8_t>(c));
  // PowerOff does not return, so buffered work has to be handed over here.
  if (before_break_exit_) before_break_exit_();
  pc_.PowerOff(255);
}

}  // namespace qm
