/*
 * Plays the card's side of a driver's search as a small state machine. Setting bit 0 at the reset
 * port starts a pulse, reads of that port measure it, and clearing the bit ends it and queues the
 * ready byte. Command 0xF2 requests an interrupt, and a status read lets the next one be raised.
 */
#include "pc/sound_blaster.h"

namespace pc {
namespace {

constexpr uint8_t kFloating = 0xFF;
constexpr uint8_t kStatusIdle = 0x7F;

}  // namespace

uint8_t SoundBlasterDsp::In(uint16_t port) {
  switch (port - config_.base) {
    case kResetPort:
      if (in_reset_) ++pulse_reads_;
      return kFloating;
    case kReadDataPort:
      if (config_.fault == Fault::kNeverReady) return 0x00;
      data_waiting_ = false;
      return data_;
    case kWritePort:
      return config_.fault == Fault::kWriteBufferStuck ? kFloating : kStatusIdle;
    case kReadStatusPort:
      interrupt_pending_ = false;  // reading here acknowledges the 8-bit interrupt
      if (config_.fault == Fault::kNeverReady) return kFloating;
      // With one settle poll, the first status read after a good reset gives 0x7F (bit 7 clear, no
      // data) and the second 0xFF.
      if (settle_polls_ > 0) {
        --settle_polls_;
        return kStatusIdle;
      }
      return data_waiting_ ? kFloating : kStatusIdle;
    default:
      return kFloating;
  }
}

void SoundBlasterDsp::Out(uint16_t port, uint8_t value) {
  switch (port - config_.base) {
    case kResetPort:
      if ((value & 1) != 0) {
        in_reset_ = true;
        pulse_reads_ = 0;
        data_waiting_ = false;
        interrupt_pending_ = false;
      } else if (in_reset_) {
        EndReset();
      }
      break;
    case kWritePort:
      ++command_bytes_;
      if (config_.fault == Fault::kWriteBufferStuck || in_reset_) break;
      // A repeated 0xF2 before a status read is counted as a byte but raises nothing.
      if (value == kRaiseInterrupt && !interrupt_pending_) {
        interrupt_pending_ = true;
        ++interrupts_raised_;
        pic_.RaiseAfter(config_.line, config_.interrupt_delay);
      }
      break;
    default:
      break;
  }
}

void SoundBlasterDsp::EndReset() {
  in_reset_ = false;
  if (pulse_reads_ < kMinPulseReads) return;  // too short a pulse: no reset
  data_ = kReadyByte;
  data_waiting_ = true;
  settle_polls_ = kSettlePolls;
}

}  // namespace pc
