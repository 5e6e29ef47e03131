#include "sound/sb_probe.h"

#include <array>

#include "core/program.h"

namespace qm {
namespace {

constexpr uint16_t kDspReset = 0x6;
constexpr uint16_t kDspReadData = 0xA;
constexpr uint16_t kDspWrite = 0xC;  // command out, write-buffer status in
constexpr uint16_t kDspReadStatus = 0xE;
constexpr uint8_t kBit7 = 0x80;

constexpr uint16_t kFirstBase = 0x210;
constexpr uint16_t kLastBase = 0x280;
constexpr uint16_t kBaseStep = 0x10;
constexpr int kResetPulseReads = 40;
constexpr int kResetPolls = 100;
constexpr uint8_t kDspReady = 0xAA;
constexpr uint8_t kRaiseOneInterrupt = 0xF2;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kOpenTestLines = 0x53;  // clears mask bits 2, 3, 5 and 7
constexpr std::array<uint8_t, 4> TestLines = {2, 3, 5, 7};
constexpr uint8_t kFirstIrqVector = 0x08;
constexpr uint32_t kInterruptChecks = 65536;
// The write-buffer wait has no bound of its own on the card this was written
// for; a wedged DSP must not hang the start-up, so after this many reads the
// command is skipped and the checks find nothing.
constexpr uint32_t kWriteBufferReads = 65536;

using Vectors = std::array<pc::InterruptVector, TestLines.size()>;

uint8_t VectorOf(uint8_t line) {
  return static_cast<uint8_t>(kFirstIrqVector + line);
}

bool DspTakesCommand(Program& p) {
  const uint16_t base = p.probe.SbBasePort;
  for (uint32_t reads = 0; reads < kWriteBufferReads; ++reads) {
    if ((p.con.machine().In(base + kDspWrite) & kBit7) == 0) return true;
  }
  return false;
}

// Ends as soon as SbIrqHandler has set SbIrq; with a silent card it gives up after 65536 steps and
// SbIrq is still 0.
void WaitForTestInterrupt(Program& p) {
  for (uint32_t checks = 0; checks < kInterruptChecks; ++checks) {
    p.con.machine().Step();
    if (p.probe.SbIrq != 0) return;
  }
}

void SetTestVectors(pc::Machine& m, const Vectors& handlers) {
  for (std::size_t i = 0; i < TestLines.size(); ++i)
    m.SetVector(VectorOf(TestLines[i]), handlers[i]);
}

}  // namespace

bool ProbeTriesBase(uint16_t base) {
  return base >= kFirstBase && base <= kLastBase && (base - kFirstBase) % kBaseStep == 0;
}

bool ResetDsp(Program& p, uint16_t base) {
  pc::Machine& m = p.con.machine();
  m.Out(base + kDspReset, 1);
  for (int i = 0; i < kResetPulseReads; ++i) m.In(base + kDspReset);
  m.Out(base + kDspReset, 0);
  for (int i = 0; i < kResetPolls; ++i) {
    // The data port is read only once bit 7 of the status says a byte is waiting; a byte other
    // than 0xAA just uses up one poll.
    if ((m.In(base + kDspReadStatus) & kBit7) != 0 && m.In(base + kDspReadData) == kDspReady) {
      return true;
    }
  }
  return false;
}

bool FindSbPort(Program& p) {
  SbProbe& sb = p.probe;
  // One step below the first base, because the loop adds before it tries: 0x200 becomes 0x210.
  // When no base answers, the field ends at 0x290, past kLastBase, and that is what the result
  // tests.
  sb.SbBasePort = kFirstBase - kBaseStep;
  for (;;) {
    sb.SbBasePort = static_cast<uint16_t>(sb.SbBasePort + kBaseStep);
    if (sb.SbBasePort > kLastBase) break;
    if (ResetDsp(p, sb.SbBasePort)) break;
  }
  return sb.SbBasePort <= kLastBase;
}

bool FindSbIrq(Program& p) {
  pc::Machine& m = p.con.machine();
  SbProbe& sb = p.probe;
  Vectors handler_entries;
  for (std::size_t i = 0; i < TestLines.size(); ++i) {
    const uint8_t line = TestLines[i];
    handler_entries[i] = m.AddHandler([&p, line] { SbIrqHandler(p, line); });
  }

  // Must be cleared before the interrupt is asked for: both the wait and the result take any
  // non-zero value as a find.
  sb.SbIrq = 0;
  m.Cli();
  const uint8_t kept_mask = m.In(kPicMask);
  Vectors saved;
  for (std::size_t i = 0; i < TestLines.size(); ++i) saved[i] = m.GetVector(VectorOf(TestLines[i]));
  SetTestVectors(m, handler_entries);
  // The AND can only open lines; the other four mask bits stay as they were.
  m.Out(kPicMask, kept_mask & kOpenTestLines);
  m.Sti();
  if (DspTakesCommand(p)) m.Out(sb.SbBasePort + kDspWrite, kRaiseOneInterrupt);
  WaitForTestInterrupt(p);
  // The old vectors return before RemoveHandler, so no vector is left pointing at a removed entry.
  SetTestVectors(m, saved);
  m.Out(kPicMask, kept_mask);

  for (const pc::InterruptVector entry : handler_entries) m.RemoveHandler(entry);
  return sb.SbIrq != 0;
}

void SbIrqHandler(Program& p, uint8_t line) {
  p.probe.SbIrq = line;
  // The status read acknowledges the interrupt at the card, the write after it at the interrupt
  // controller.
  p.con.machine().In(p.probe.SbBasePort + kDspReadStatus);
  p.con.machine().Out(kPicCommand, kEndOfInterrupt);
}

}  // namespace qm
