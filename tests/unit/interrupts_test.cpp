/*
 * Checks how the machine's interrupt controller passes requests to handlers and how the simulated
 * Sound Blaster raises them. A request comes from the test or from a DSP command, waits in the
 * controller, and is taken at a later port access or Step once interrupts are enabled, its line is
 * unmasked and no line of higher priority is in service. The handlers add their line numbers to
 * one shared string, so its order is the order of service. The card tests plug a DSP into the same
 * machine.
 */
#include "pc/interrupts.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "support/headless.h"

namespace {

// A bare machine whose hardware-interrupt vectors 0x08..0x0F each lead to a
// handler that notes its line and ends the interrupt at the controller.
struct Rig {
  qmtest::HeadlessBackend backend;
  pc::Machine m{backend};
  std::string taken;  // the lines whose handlers ran, in order

  // Writing 0 to port 0x21 unmasks the eight lines. A handler ends with 0x20 to port 0x20, without
  // which its line would stay in service and hold off the lines below it. The handlers capture
  // this, so a Rig must stay where it was built.
  Rig() {
    m.Out(0x21, 0x00);
    for (int line = 0; line < 8; ++line) {
      m.SetVector(static_cast<uint8_t>(8 + line), m.AddHandler([this, line] {
        taken += static_cast<char>('0' + line);
        m.Out(0x20, 0x20);
      }));
    }
  }
};

TEST(Interrupts, TakenAtTheNextAccessOnlyWhenEnabledAndUnmasked) {
  Rig r;
  r.m.Cli();
  r.m.pic.Raise(5);
  r.m.In(0x21);
  r.m.Step();
  EXPECT_EQ(r.taken, "") << "never inside a CLI window";
  r.m.Sti();
  EXPECT_EQ(r.taken, "") << "STI alone takes nothing";
  r.m.In(0x21);
  EXPECT_EQ(r.taken, "5");

  r.m.Out(0x21, 0x08);  // line 3 masked
  r.m.pic.Raise(3);
  r.m.Step();
  EXPECT_EQ(r.taken, "5") << "a masked request waits in the controller";
  r.m.Out(0x21, 0x00);
  r.m.Step();
  EXPECT_EQ(r.taken, "53") << "and is taken once the line is unmasked";
}

TEST(Interrupts, PriorityInServiceAndEndOfInterrupt) {
  Rig r;
  r.m.pic.Raise(7);
  r.m.pic.Raise(2);
  r.m.Step();
  r.m.Step();
  EXPECT_EQ(r.taken, "27") << "the lower line first";

  // A handler that does not end its interrupt holds off every lower line.
  r.m.SetVector(0x0B, r.m.AddHandler([&r] { r.taken += 'x'; }));
  r.m.pic.Raise(3);
  r.m.Step();
  r.m.pic.Raise(5);
  r.m.pic.Raise(1);
  r.m.Step();
  r.m.Step();
  EXPECT_EQ(r.taken, "27x1") << "line 1 outranks the line in service, line 5 does not";
  r.m.Out(0x20, 0x20);
  r.m.Step();
  EXPECT_EQ(r.taken, "27x15");
}

TEST(Interrupts, AnUnvectoredLineIsEndedWithoutAHandler) {
  Rig r;
  const pc::InterruptVector gone = r.m.GetVector(0x0C);
  r.m.RemoveHandler(gone);
  r.m.SetVector(0x0D, {});
  r.m.pic.Raise(4);
  r.m.pic.Raise(5);
  r.m.Step();
  r.m.Step();
  r.m.pic.Raise(6);
  r.m.Step();
  EXPECT_EQ(r.taken, "6");
  EXPECT_EQ(r.m.pic.InService(), 0);
}

TEST(Interrupts, SlaveLinesNeverReachTheMaster) {
  Rig r;
  r.m.pic.Raise(10);
  r.m.pic.RaiseAfter(9, 1);
  for (int i = 0; i < 4; ++i) r.m.Step();
  EXPECT_EQ(r.taken, "");
  EXPECT_EQ(r.m.pic.Requests(), 0);
}

TEST(Interrupts, ControllerReadsBackRequestsOrInService) {
  Rig r;
  r.m.Cli();
  r.m.pic.Raise(4);
  EXPECT_EQ(r.m.In(0x20), 0x10) << "the request register by default";
  r.m.Out(0x20, 0x0B);
  EXPECT_EQ(r.m.In(0x20), 0x00) << "the in-service register after OCW3";
  r.m.Out(0x20, 0x0A);
  EXPECT_EQ(r.m.In(0x20), 0x10);
}

struct DspRig : Rig {
  pc::SoundBlasterDsp dsp;
  explicit DspRig(pc::SoundBlasterDsp::Config c) : dsp(m.pic, c) { dsp.PlugInto(m.bus); }
  // The reset pulse is timed in port reads: 1 goes to base+6, the reads let time pass, and 0 ends
  // the pulse. Bit 7 of base+0xE then announces a byte, which must be 0xAA. After ten polls
  // without one the reset counts as failed.
  bool Reset(int pulse_reads) {
    const uint16_t b = dsp.config().base;
    m.Out(b + 6, 1);
    for (int i = 0; i < pulse_reads; ++i) m.In(b + 6);
    m.Out(b + 6, 0);
    for (int i = 0; i < 10; ++i) {
      if ((m.In(b + 0xE) & 0x80) != 0) return m.In(b + 0xA) == 0xAA;
    }
    return false;
  }
};

TEST(SoundBlasterDsp, AnswersAResetWithAFullPulse) {
  struct Case {
    pc::SoundBlasterDsp::Fault fault;
    int pulse_reads;
    bool answers;
  } cases[] = {
      {pc::SoundBlasterDsp::Fault::kNone, 40, true},
      {pc::SoundBlasterDsp::Fault::kNone, 3, true},
      {pc::SoundBlasterDsp::Fault::kNone, 2, false},
      {pc::SoundBlasterDsp::Fault::kWriteBufferStuck, 40, true},
      {pc::SoundBlasterDsp::Fault::kNeverReady, 40, false},
  };
  for (const Case& c : cases) {
    DspRig r({0x240, 5, c.fault});
    EXPECT_EQ(r.Reset(c.pulse_reads), c.answers) << c.pulse_reads << " reads";
    EXPECT_EQ(r.m.In(0x250 + 0xE), 0xFF) << "ports outside the card float";
  }
}

TEST(SoundBlasterDsp, RaisesItsLineOncePerCommandUntilAcknowledged) {
  DspRig r({0x220, 7, pc::SoundBlasterDsp::Fault::kNone, 3});
  ASSERT_TRUE(r.Reset(40));
  EXPECT_EQ(r.m.In(0x22C) & 0x80, 0) << "write buffer free";
  r.m.Cli();
  r.m.Out(0x22C, 0xF2);
  r.m.Out(0x22C, 0xF2);
  EXPECT_EQ(r.dsp.InterruptsRaised(), 1) << "no second request before the acknowledgement";
  for (int i = 0; i < 3; ++i) r.m.Step();
  EXPECT_EQ(r.m.pic.Requests(), 0x80) << "the request arrives after its delay";
  // Reading base+0xE acknowledges the card's interrupt, and the next 0xF2 may raise the line
  // again. That request meets a bit still set in the controller, as CLI has kept the first from
  // being served.
  r.m.In(0x22E);
  r.m.Out(0x22C, 0xF2);
  EXPECT_EQ(r.dsp.InterruptsRaised(), 2);
  for (int i = 0; i < 3; ++i) r.m.Step();
  r.m.Sti();
  for (int i = 0; i < 3; ++i) r.m.Step();
  EXPECT_EQ(r.taken, "7") << "two requests latched before the line was served are one interrupt";
}

}  // namespace
