/*
 * Tracks interrupt requests as one bit a line, and runs the handlers that vectors lead to. A
 * request waits in requests_ until Next offers its line; Acknowledge then moves the bit to
 * in_service_, where it holds back that line and those of higher number until an end-of-interrupt
 * command clears it. The controller and the vector table do not call each other, so the code that
 * uses them has to join the two.
 */
#include "pc/interrupts.h"

#include <algorithm>

namespace pc {

uint8_t InterruptController::In(uint16_t port) {
  if (port == kMaskPort) return mask_;
  return read_in_service_ ? in_service_ : requests_;
}

void InterruptController::Out(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    mask_ = value;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3: which register port 0x20 reads back
    // Bit 1 must be set for the choice to change: 0x0B selects the in-service register, 0x0A the
    // requests.
    if ((value & 0x02) != 0) read_in_service_ = (value & 0x01) != 0;
    return;
  }
  if ((value & 0x18) == 0x00) EndOfInterrupt(value);  // OCW2
  // Initialisation words (bit 4 set) are not modelled: the BIOS set-up stays.
}

void InterruptController::EndOfInterrupt(uint8_t command) {
  if ((command & 0xE0) == kNonSpecificEoi) {
    for (int line = 0; line < kLines; ++line) {
      if ((in_service_ & (1u << line)) != 0) {
        in_service_ = static_cast<uint8_t>(in_service_ & ~(1u << line));
        return;
      }
    }
  } else if ((command & 0xE0) == kSpecificEoi) {
    in_service_ = static_cast<uint8_t>(in_service_ & ~(1u << (command & 7)));
  }
}

void InterruptController::Raise(int line) {
  if (line < 0 || line >= kLines) return;
  requests_ = static_cast<uint8_t>(requests_ | (1u << line));
}

void InterruptController::RaiseAfter(int line, uint32_t steps) {
  if (steps == 0) {
    Raise(line);
  } else {
    delayed_.push_back({line, steps});
  }
}

void InterruptController::Step() {
  if (delayed_.empty()) return;
  for (Delayed& d : delayed_) {
    // RaiseAfter raises a delay of 0 at once, so steps_left starts at 1 or more and cannot wrap
    // below zero here.
    if (--d.steps_left == 0) Raise(d.line);
  }
  std::erase_if(delayed_, [](const Delayed& d) { return d.steps_left == 0; });
}

int InterruptController::Next() const {
  for (int line = 0; line < kLines; ++line) {
    const unsigned bit = 1u << line;
    // Tested before the request, so a line in service cannot interrupt itself either.
    if ((in_service_ & bit) != 0) return -1;  // nothing below it may interrupt
    if ((requests_ & bit) != 0 && (mask_ & bit) == 0) return line;
  }
  return -1;
}

void InterruptController::Acknowledge(int line) {
  const unsigned bit = 1u << line;
  requests_ = static_cast<uint8_t>(requests_ & ~bit);
  in_service_ = static_cast<uint8_t>(in_service_ | bit);
}

InterruptVector VectorTable::AddHandler(std::function<void()> body) {
  // Numbers start at 1, which keeps entry 0 free to mean no handler.
  const InterruptVector handler{next_entry_++};
  handlers_[handler.entry] = std::move(body);
  return handler;
}

void VectorTable::RemoveHandler(InterruptVector handler) {
  handlers_.erase(handler.entry);
}

bool VectorTable::Call(uint8_t vector) {
  const auto it = handlers_.find(vectors_[vector].entry);
  if (it == handlers_.end()) return false;
  // Runs a copy, because erasing the map entry would destroy the function during its own call.
  const std::function<void()> body = it->second;  // the handler may unload itself
  body();
  return true;
}

}  // namespace pc
