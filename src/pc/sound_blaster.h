#pragma once
// The DSP of a Sound Blaster card, as far as a driver looking for the card
// sees it: the reset port, the read-data and status ports, the command port,
// and one interrupt on command 0xF2.
#include <cstdint>

#include "pc/interrupts.h"
#include "pc/io_bus.h"

namespace pc {

class SoundBlasterDsp : public PortDevice {
 public:
  static constexpr uint16_t kResetPort = 0x6;
  static constexpr uint16_t kReadDataPort = 0xA;
  static constexpr uint16_t kWritePort = 0xC;  // command in, write-buffer status out
  static constexpr uint16_t kReadStatusPort = 0xE;
  static constexpr uint8_t kReadyByte = 0xAA;
  static constexpr uint8_t kRaiseInterrupt = 0xF2;
  // The reset line must be held for about 3 us: three reads on the ISA bus.
  static constexpr int kMinPulseReads = 3;
  // After the reset ends the DSP needs a moment before the ready byte is
  // there: this many status polls find nothing yet.
  static constexpr int kSettlePolls = 1;

  enum class Fault {
    kNone,
    kNeverReady,        // status always says data is waiting; the byte is never 0xAA
    kWriteBufferStuck,  // answers its reset, but never takes a command
  };

  struct Config {
    uint16_t base = 0x220;
    int line = 5;  // 0..15; lines above 7 are on the slave controller
    Fault fault = Fault::kNone;
    // Instruction steps between command 0xF2 and the interrupt request.
    uint32_t interrupt_delay = 10;
  };

  SoundBlasterDsp(InterruptController& pic, Config config) : pic_(pic), config_(config) {}

  // Plugs the card in: it claims its sixteen ports from its base on, until it goes.
  void PlugInto(IoBus& bus) {
    ports_ = bus.Claim(config_.base, static_cast<uint16_t>(config_.base + 0xF), *this);
  }

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  const Config& config() const { return config_; }
  int InterruptsRaised() const { return interrupts_raised_; }
  int CommandBytes() const { return command_bytes_; }

 private:
  void EndReset();

  InterruptController& pic_;
  Config config_;
  PortClaim ports_;
  bool in_reset_ = false;
  int pulse_reads_ = 0;
  int settle_polls_ = 0;
  bool data_waiting_ = false;
  uint8_t data_ = 0;
  bool interrupt_pending_ = false;  // raised and not yet acknowledged
  int interrupts_raised_ = 0;
  int command_bytes_ = 0;
};

}  // namespace pc
