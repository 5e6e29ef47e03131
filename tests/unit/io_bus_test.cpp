// The I/O bus: claimed ports answer until their claim goes, the newest claim
// of a port answers, and the machine's own devices sit on it.
#include "pc/io_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "support/headless.h"

namespace {

// Answers every read with its own mark and remembers the last write.
struct Latch : pc::PortDevice {
  explicit Latch(uint8_t m) : mark(m) {}
  uint8_t In(uint16_t) override { return mark; }
  void Out(uint16_t, uint8_t value) override { written = value; }
  uint8_t mark;
  // -1 means nothing was written yet; being an int, it can't be mistaken for a byte value.
  int written = -1;
};

TEST(IoBus, ClaimsAnswerUntilTheyGoAndTheNewestAnswersFirst) {
  pc::IoBus bus;
  // The bus keeps using these devices after Claim returns, as the check of above.written shows, so
  // they must outlive their claims.
  Latch below(0xB0), above(0xA0);
  EXPECT_EQ(bus.In(0x300), 0xFF) << "a port nobody claims floats high";
  bus.Out(0x300, 1);

  pc::PortClaim low = bus.Claim(0x300, 0x30F, below);
  EXPECT_EQ(bus.In(0x300), 0xB0);
  EXPECT_EQ(bus.In(0x30F), 0xB0);
  EXPECT_EQ(bus.In(0x310), 0xFF) << "only the claimed range";
  {
    // The claim lives as long as tap, so the end of this block gives port 0x308 back to the older
    // claim.
    pc::PortClaim tap = bus.Claim(0x308, 0x308, above);
    EXPECT_EQ(bus.In(0x308), 0xA0) << "the newer claim sits in front";
    bus.Out(0x308, 7);
    EXPECT_EQ(above.written, 7);
    EXPECT_EQ(below.written, -1);
    EXPECT_EQ(bus.In(0x307), 0xB0);
  }
  EXPECT_EQ(bus.In(0x308), 0xB0) << "the older claim answers again once the newer goes";

  pc::PortClaim moved = std::move(low);
  EXPECT_FALSE(low.Held());
  EXPECT_TRUE(moved.Held());
  EXPECT_EQ(bus.In(0x300), 0xB0) << "a moved claim still holds the ports";
  moved.Release();
  EXPECT_EQ(bus.In(0x300), 0xFF);
  moved.Release();  // a second release is harmless
}

TEST(IoBus, ACardTakenOutLeavesItsPortsFloating) {
  qmtest::HeadlessBackend backend;
  pc::Machine m(backend);
  // The card is on the heap so that it can be destroyed while the machine lives on; its claims go
  // with it.
  auto card = std::make_unique<pc::SoundBlasterDsp>(m.pic, pc::SoundBlasterDsp::Config{0x240});
  card->PlugInto(m.bus);
  EXPECT_EQ(m.In(0x24C), 0x7F) << "the DSP's write-buffer status: ready";
  card.reset();
  EXPECT_EQ(m.In(0x24C), 0xFF);
  EXPECT_EQ(m.In(0x21), pc::InterruptController::kBiosMask) << "the controller stays";
}

TEST(IoBus, TheDacAndTheInputStatusRegisterAnswerOnTheMachinesBus) {
  qmtest::HeadlessBackend backend;
  pc::Machine m(backend);
  // Port 0x3C8 sets the entry to write and 0x3C7 the entry to read. Red, green and blue then pass
  // one after another through 0x3C9, so the order of the accesses matters.
  m.Out(0x3C8, 5);  // DAC entry 5: magenta
  for (uint8_t v : {11, 22, 33}) m.Out(0x3C9, v);
  EXPECT_EQ(m.dac.Entry(5), (pc::Rgb{11, 22, 33}));
  m.Out(0x3C7, 5);
  EXPECT_EQ(m.In(0x3C9), 11);
  EXPECT_EQ(m.In(0x3C9), 22);
  EXPECT_EQ(m.In(0x3C9), 33);

  using M = pc::Machine;
  struct Case {
    int64_t t_ns;
    uint8_t status;
  } cases[] = {
      {0, 0x00},
      {M::kFrameNs - M::kRetraceNs - 1, 0x00},
      {M::kFrameNs - M::kRetraceNs, 0x09},
      {M::kFrameNs - 1, 0x09},
      {M::kFrameNs, 0x00},
  };
  // The retrace fills the last kRetraceNs of a frame, first nanosecond included, and sets bits 0
  // and 3, which make 0x09. The times must rise, as the loop only sleeps forward.
  for (const Case& c : cases) {
    backend.SleepUntil(c.t_ns);
    EXPECT_EQ(m.In(0x3DA), c.status) << "at " << c.t_ns << " ns";
  }
}

}  // namespace
