#pragma once
// Hardware interrupts: the master 8259 interrupt controller on ports 0x20 and
// 0x21, and the table of interrupt vectors with the handler entries they
// point at.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "pc/io_bus.h"

namespace pc {

class InterruptController : public PortDevice {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kMaskPort = 0x21;
  static constexpr uint8_t kNonSpecificEoi = 0x20;
  static constexpr uint8_t kSpecificEoi = 0x60;
  static constexpr int kLines = 8;
  static constexpr uint8_t kFirstVector = 0x08;
  // After the BIOS start-up: timer, keyboard, cascade and floppy open.
  static constexpr uint8_t kBiosMask = 0xB8;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // A device raises its request line (an edge: one interrupt). Lines 8..15
  // belong to the slave controller, whose lines all stay masked, so nothing
  // raised there ever reaches the master.
  void Raise(int line);
  // The same, as many instruction steps from now.
  void RaiseAfter(int line, uint32_t steps);
  // One instruction step passes: delayed requests that fall due arrive.
  void Step();

  // The line the processor would be interrupted by now, or -1: the highest
  // priority request that is unmasked and outranks every line in service.
  int Next() const;
  // The processor takes the interrupt of that line.
  void Acknowledge(int line);

  uint8_t Mask() const { return mask_; }
  uint8_t Requests() const { return requests_; }
  uint8_t InService() const { return in_service_; }

 private:
  void EndOfInterrupt(uint8_t command);

  uint8_t mask_ = kBiosMask;
  uint8_t requests_ = 0;
  uint8_t in_service_ = 0;
  bool read_in_service_ = false;
  struct Delayed {
    int line;
    uint32_t steps_left;
  };
  std::vector<Delayed> delayed_;
};

// What a vector holds: an opaque handler entry, like the far address of a
// service routine. The zero entry is no handler at all.
struct InterruptVector {
  uint32_t entry = 0;
  bool operator==(const InterruptVector&) const = default;
};

class VectorTable {
 public:
  // Loads a handler and returns its entry, to be put in a vector with Set.
  InterruptVector AddHandler(std::function<void()> body);
  // Unloads it; a vector still holding the entry then leads nowhere.
  void RemoveHandler(InterruptVector handler);

  InterruptVector Get(uint8_t vector) const { return vectors_[vector]; }
  void Set(uint8_t vector, InterruptVector handler) { vectors_[vector] = handler; }

  // Runs the handler the vector points at; false when it leads nowhere.
  bool Call(uint8_t vector);

 private:
  std::array<InterruptVector, 256> vectors_{};
  std::map<uint32_t, std::function<void()>> handlers_;
  uint32_t next_entry_ = 1;
};

}  // namespace pc
