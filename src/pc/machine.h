#pragma once
// The emulated PC the program runs on: one text screen, the DAC, the retrace
// clock, the machine clock, the BIOS keyboard, the I/O bus with its interrupt
// controller, the interrupt vectors and the processor's interrupt flag. The outside
// world (a terminal, or a headless test rig) sits behind a Backend.
#include <cstdint>
#include <functional>
#include <utility>

#include "pc/dac.h"
#include "pc/files.h"
#include "pc/input_status.h"
#include "pc/interrupts.h"
#include "pc/io_bus.h"
#include "pc/keyboard.h"
#include "pc/text_cells.h"

namespace pc {

// Thrown by PowerOff: the process-level end of a run, carrying the exit code.
struct Halt {
  int code;
};

class Machine;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void Attach(Machine& machine) = 0;
  // The backend's clock in nanoseconds since it started. The machine clock
  // is this clock less the time the screen was hidden.
  virtual int64_t NowNs() = 0;
  // Blocks until the backend's clock reaches the deadline, or until the
  // screen is hidden while no break is pending. The display is presented first; input that arrives
  // meanwhile reaches the keyboard.
  virtual void SleepUntil(int64_t deadline_ns) = 0;
  // Blocks until the keyboard holds a key or a break is pending.
  virtual void WaitForKey() = 0;
  // Takes in input that has already arrived, without blocking.
  virtual void PollInput() = 0;
  virtual void Beep() {}
  // The user cannot see the screen (a terminal window too small for it).
  virtual bool ScreenHidden() { return false; }
  // Blocks while the screen is hidden and no break is pending; keys that
  // arrive meanwhile wait in the keyboard buffer. Shows the whole screen again.
  virtual void WaitForScreen() {}
  // The file services the program keeps its files with.
  virtual FileService& Files() = 0;
};

class Machine {
 public:
  // VGA 80x25 text: 70.086 frames a second; the vertical retrace is the last
  // two scan lines' worth of each frame.
  static constexpr int64_t kFrameNs = 14'268'184;
  static constexpr int64_t kRetraceNs = 63'555;

  explicit Machine(Backend& backend);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  TextCells cells;
  Dac dac;  // on the bus at 0x3C7..0x3C9
  Keyboard keyboard;
  IoBus bus;
  InterruptController pic;  // on the bus at 0x20..0x21

  Backend& backend() { return backend_; }
  FileService& files() { return backend_.Files(); }
  // The machine clock: it stands still while the screen is hidden, so that
  // no pause, fade or scroll step passes unseen.
  int64_t NowNs() { return backend_.NowNs() - stopped_ns_; }

  void Delay(uint32_t ms);
  static bool InRetrace(int64_t t_ns);
  static int64_t NextRetraceStart(int64_t t_ns);
  static int64_t NextRetraceEnd(int64_t t_ns);
  void WaitRetraceStart() { SleepUntil(NextRetraceStart(NowNs())); }
  void WaitRetraceEnd() { SleepUntil(NextRetraceEnd(NowNs())); }
  // Delay(ms) and then WaitRetraceStart() in one sleep, waking at the same moment.
  void DelayThenWaitRetraceStart(uint32_t ms) {
    SleepUntil(NextRetraceStart(NowNs() + static_cast<int64_t>(ms) * 1'000'000));
  }

  // Port access. Each access is an instruction step: a pending interrupt that
  // may be taken is taken just before it.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // One instruction step without a port access (a loop that polls memory):
  // delayed interrupt requests fall due, and a pending interrupt on an
  // unmasked line is taken when the interrupt flag is set.
  void Step();
  void Cli() { interrupts_enabled_ = false; }
  void Sti() { interrupts_enabled_ = true; }
  bool InterruptsEnabled() const { return interrupts_enabled_; }

  // The DOS services for interrupt vectors (INT 21h functions 35h and 25h).
  InterruptVector GetVector(uint8_t vector) const { return vectors_.Get(vector); }
  void SetVector(uint8_t vector, InterruptVector handler) { vectors_.Set(vector, handler); }
  // Loads a routine that a vector can point at; RemoveHandler unloads it.
  InterruptVector AddHandler(std::function<void()> body) {
    return vectors_.AddHandler(std::move(body));
  }
  void RemoveHandler(InterruptVector handler) { vectors_.RemoveHandler(handler); }

  // The BIOS keyboard service: takes in what arrived and brings the lamps in line.
  bool KeyAvailable();
  // Blocks until a key is there (returns false instead when a break is pending).
  bool WaitKey();

  // INT 10h function 01h: bit 5 of the start line hides the cursor.
  void SetCursorShape(uint16_t cx) { cursor_shape_ = cx; }
  bool CursorHidden() const { return (cursor_shape_ & 0x2000) != 0; }
  uint16_t CursorShape() const { return cursor_shape_; }
  int cursor_x = 1, cursor_y = 1;  // where the hardware cursor would blink

  void Beep() { backend_.Beep(); }
  // While nobody can see the screen (a window too small for it) the machine
  // stands still: this blocks until it is seen again or a break is pending.
  // Returns whether it stood still.
  bool WaitWhileHidden();
  [[noreturn]] void PowerOff(int code) { throw Halt{code}; }

 private:
  void TakeInterrupt(int line);
  // Blocks until the machine clock reaches the deadline (machine time).
  void SleepUntil(int64_t deadline_ns);
  // While the screen is hidden the machine stands still: no time passes for it.
  bool Frozen();

  Backend& backend_;
  InputStatusRegister input_status_{*this};  // on the bus at 0x3DA
  PortClaim pic_ports_, dac_ports_, input_status_port_;
  int64_t stopped_ns_ = 0;  // backend time spent with the screen hidden
  uint16_t cursor_shape_ = 0x0607;
  VectorTable vectors_;
  bool interrupts_enabled_ = true;
};

}  // namespace pc
