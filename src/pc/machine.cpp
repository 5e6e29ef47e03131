#include "pc/machine.h"

namespace pc {

Machine::Machine(Backend& backend)
    : backend_(backend),
      pic_ports_(bus.Claim(InterruptController::kCommandPort, InterruptController::kMaskPort, pic)),
      dac_ports_(bus.Claim(Dac::kReadIndexPort, Dac::kDataPort, dac)),
      input_status_port_(
          bus.Claim(InputStatusRegister::kPort, InputStatusRegister::kPort, input_status_)) {
  backend_.Attach(*this);
}

void Machine::Step() {
  pic.Step();
  if (!interrupts_enabled_) return;
  const int line = pic.Next();
  if (line >= 0) TakeInterrupt(line);
}

void Machine::TakeInterrupt(int line) {
  pic.Acknowledge(line);
  // The processor enters the handler with interrupts disabled; its return
  // from the interrupt sets the flag again.
  interrupts_enabled_ = false;
  const bool handled =
      vectors_.Call(static_cast<uint8_t>(InterruptController::kFirstVector + line));
  interrupts_enabled_ = true;
  // Where the vector leads nowhere, the interrupt is ended at the controller,
  // as the BIOS's catch-all handler does, so that it blocks no other line.
  if (!handled) pic.Out(InterruptController::kCommandPort, InterruptController::kNonSpecificEoi);
}

void Machine::Delay(uint32_t ms) {
  if (ms == 0) return;
  SleepUntil(NowNs() + static_cast<int64_t>(ms) * 1'000'000);
}

void Machine::SleepUntil(int64_t deadline_ns) {
  for (;;) {
    WaitWhileHidden();
    if (NowNs() >= deadline_ns) return;
    backend_.SleepUntil(deadline_ns + stopped_ns_);
    if (!Frozen()) return;
  }
}

bool Machine::Frozen() {
  // A pending break lets the program run on to where it takes the break.
  return backend_.ScreenHidden() && !keyboard.BreakPending();
}

bool Machine::WaitWhileHidden() {
  if (!Frozen()) return false;
  const int64_t from = backend_.NowNs();
  backend_.WaitForScreen();
  stopped_ns_ += backend_.NowNs() - from;
  return true;
}

bool Machine::InRetrace(int64_t t_ns) {
  return t_ns % kFrameNs >= kFrameNs - kRetraceNs;
}

int64_t Machine::NextRetraceStart(int64_t t_ns) {
  const int64_t frame_start = t_ns - t_ns % kFrameNs;
  const int64_t start = frame_start + kFrameNs - kRetraceNs;
  return InRetrace(t_ns) ? start + kFrameNs : start;
}

int64_t Machine::NextRetraceEnd(int64_t t_ns) {
  return t_ns - t_ns % kFrameNs + kFrameNs;
}

uint8_t Machine::In(uint16_t port) {
  Step();
  return bus.In(port);
}

void Machine::Out(uint16_t port, uint8_t value) {
  Step();
  bus.Out(port, value);
}

bool Machine::KeyAvailable() {
  WaitWhileHidden();
  backend_.PollInput();
  keyboard.RunService();
  return keyboard.HasKey();
}

bool Machine::WaitKey() {
  WaitWhileHidden();
  keyboard.RunService();
  while (!keyboard.HasKey()) {
    backend_.WaitForKey();
    WaitWhileHidden();
    keyboard.RunService();
    if (keyboard.BreakPending() && !keyboard.HasKey()) return false;
  }
  return true;
}

}  // namespace pc
