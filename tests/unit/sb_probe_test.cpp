/*
 * Runs the search for a sound card's base port and interrupt line on a simulated machine, and
 * checks both the answers and the port traffic behind them. ProbeRig installs marker handlers and
 * an interrupt mask; a test then plugs in cards, lets FindSbPort settle the base and calls
 * FindSbIrq, which works from that base. The slots log port accesses across both searches, so a
 * test that studies the second one clears the log in between.
 */
#include "sound/sb_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using Config = pc::SoundBlasterDsp::Config;
using Fault = pc::SoundBlasterDsp::Fault;
using qmtest::PortAccess;

constexpr std::array<uint16_t, 8> kAllBases = {0x210, 0x220, 0x230, 0x240,
                                               0x250, 0x260, 0x270, 0x280};

// A test machine with cards in its slots and, in every hardware-interrupt
// vector, a handler of another program that notes its line.
struct ProbeRig {
  qmtest::TestMachine t;
  std::string others_taken;
  std::array<pc::InterruptVector, 8> vectors_before{};

  explicit ProbeRig(uint8_t mask = 0xB8) {
    t.machine.pic.Out(0x21, mask);
    for (int line = 0; line < 8; ++line) {
      const auto vector = static_cast<uint8_t>(8 + line);
      // The handler keeps a pointer to this rig, so the rig must stay where it was built. It ends
      // its interrupt itself with 0x20 to port 0x20; otherwise the line would stay in service and
      // the InService check would fail.
      t.machine.SetVector(vector, t.machine.AddHandler([this, line] {
        others_taken += static_cast<char>('0' + line);
        t.machine.Out(0x20, 0x20);
      }));
      // Taken after the marker handler is in place, so a probe that leaves its own handler behind
      // shows up as a difference.
      vectors_before[line] = t.machine.GetVector(vector);
    }
  }
  qm::Program& p() { return t.program; }
  qm::SbProbe& probe() { return t.program.probe; }

  void ExpectMaskAndVectorsAsBefore(uint8_t mask, const std::string& what) {
    EXPECT_EQ(t.machine.pic.Mask(), mask) << what;
    for (int line = 0; line < 8; ++line) {
      EXPECT_EQ(t.machine.GetVector(static_cast<uint8_t>(8 + line)), vectors_before[line])
          << what << ": vector of line " << line;
    }
    EXPECT_EQ(t.machine.pic.InService(), 0) << what << ": an interrupt was left unended";
    EXPECT_TRUE(t.machine.InterruptsEnabled()) << what;
  }
};

int Count(const std::vector<PortAccess>& log, uint16_t port, bool write) {
  int n = 0;
  for (const PortAccess& a : log) n += a.port == port && a.write == write;
  return n;
}

TEST(FindSbPort, TriesEachBaseOnceInOrderUntilOneAnswers) {
  struct Case {
    const char* name;
    std::vector<Config> cards;
    bool found;
    // After a failed search this is 0x290, one step of 0x10 past the last candidate 0x280, so
    // success has to be read from the return value and not from the base.
    uint16_t base;
    int bases_tried;
  } cases[] = {
      {"card at 210", {{0x210}}, true, 0x210, 1},
      {"card at 220", {{0x220}}, true, 0x220, 2},
      {"card at 280", {{0x280}}, true, 0x280, 8},
      {"card at 200", {{0x200}}, false, 0x290, 8},
      {"card at 290", {{0x290}}, false, 0x290, 8},
      {"no card", {}, false, 0x290, 8},
      {"220 never offers AA, 240 does", {{0x220, 5, Fault::kNeverReady}, {0x240}}, true, 0x240, 4},
      {"cards at 230 and 250", {{0x230}, {0x250}}, true, 0x230, 3},
      {"write buffer stuck at 260", {{0x260, 5, Fault::kWriteBufferStuck}}, true, 0x260, 6},
  };
  for (const Case& c : cases) {
    ProbeRig r;
    for (const Config& card : c.cards) r.t.slots.Plug(card);
    EXPECT_EQ(qm::FindSbPort(r.p()), c.found) << c.name;
    EXPECT_EQ(r.probe().SbBasePort, c.base) << c.name;

    std::vector<uint16_t> tried;
    for (const PortAccess& a : r.t.slots.Log()) {
      const uint16_t base = a.port & 0xFFF0;
      // A base is added when it differs from the one before it: 22E, 22E, 22A give one entry,
      // while a return to an earlier base gives a second one and fails the comparison below.
      if (tried.empty() || tried.back() != base) tried.push_back(base);
      const uint16_t offset = a.port & 0xF;
      // Offset 0xC is not among these: the port search sends no command, which is why the card
      // with the stuck write buffer at 260 is still found.
      EXPECT_TRUE(offset == 0x6 || offset == 0xA || offset == 0xE)
          << c.name << ": touched port " << std::hex << a.port;
    }
    EXPECT_EQ(tried, std::vector<uint16_t>(kAllBases.begin(), kAllBases.begin() + c.bases_tried))
        << c.name;
    for (const uint16_t base : tried) {
      EXPECT_EQ(Count(r.t.slots.Log(), base + 0x6, true), 2) << c.name << ": start and end";
      EXPECT_EQ(Count(r.t.slots.Log(), base + 0x6, false), 40) << c.name << ": pulse reads";
      // A base that fails uses up all 100 polls; the one that answers stops early, so its count is
      // left open.
      if (base != c.base) {
        EXPECT_EQ(Count(r.t.slots.Log(), base + 0xE, false), 100) << c.name << ": polls";
      }
    }
  }
}

TEST(ResetDsp, PulsesThenPollsForTheReadyByte) {
  ProbeRig r;
  r.t.slots.Plug({0x240});
  ASSERT_TRUE(qm::ResetDsp(r.p(), 0x240));
  const auto& log = r.t.slots.Log();
  // 45 is 1 write to start the pulse, 40 reads, 1 write to end it, 2 status polls and 1 data read.
  ASSERT_EQ(log.size(), 45u);
  EXPECT_TRUE(log[0].write && log[0].port == 0x246 && log[0].value == 1);
  for (int i = 1; i <= 40; ++i) EXPECT_FALSE(log[i].write || log[i].port != 0x246) << i;
  EXPECT_TRUE(log[41].write && log[41].port == 0x246 && log[41].value == 0);
  // The card is not ready on the first poll; the second finds the byte.
  EXPECT_EQ(log[42].port, 0x24E);
  EXPECT_EQ(log[43].port, 0x24E);
  EXPECT_EQ(log[44].port, 0x24A);
  EXPECT_EQ(log[44].value, 0xAA);
  EXPECT_FALSE(qm::ResetDsp(r.p(), 0x250));
}

TEST(FindSbIrq, FindsTheLineOfTheCardOnlyAmongTheFourTested) {
  struct Case {
    int line;
    uint8_t want_irq;
    std::string others_taken;  // the card's interrupt went to another program's handler
  } cases[] = {
      {2, 2, ""},  {3, 3, ""}, {5, 5, ""}, {7, 7, ""}, {10, 0, ""},  // on the slave controller
      {4, 0, ""},   // masked and not among the four
      {6, 0, "6"},  // open, but its vector is not the probe's
      {0, 0, "0"},
  };
  for (const Case& c : cases) {
    const std::string what = "card on line " + std::to_string(c.line);
    ProbeRig r;
    r.t.slots.Plug({0x220, c.line});
    ASSERT_TRUE(qm::FindSbPort(r.p()));
    EXPECT_EQ(qm::FindSbIrq(r.p()), c.want_irq != 0) << what;
    EXPECT_EQ(r.probe().SbIrq, c.want_irq) << what;
    EXPECT_EQ(r.others_taken, c.others_taken) << what;
    r.ExpectMaskAndVectorsAsBefore(0xB8, what);
  }
}

TEST(FindSbIrq, OpensOnlyTheFourLinesInsideTheCliWindowAndPutsTheMaskBack) {
  for (const uint8_t mask : {0xB8, 0xFF, 0x00, 0xAC, 0x53}) {
    const std::string what = "mask " + std::to_string(mask);
    ProbeRig r(mask);
    r.t.slots.Plug({0x220, 5});
    ASSERT_TRUE(qm::FindSbPort(r.p()));
    r.t.slots.ClearLog();
    EXPECT_TRUE(qm::FindSbIrq(r.p())) << what;

    std::vector<PortAccess> pic;
    for (const PortAccess& a : r.t.slots.Log()) {
      if (a.port == 0x20 || a.port == 0x21) pic.push_back(a);
    }
    ASSERT_EQ(pic.size(), 4u) << what;
    // Interrupts are off from the read of the mask to the write of the opened one, so no handler
    // can run between the two and change it.
    EXPECT_TRUE(!pic[0].write && pic[0].port == 0x21 && !pic[0].interrupts_enabled) << what;
    EXPECT_TRUE(pic[1].write && pic[1].port == 0x21 && !pic[1].interrupts_enabled) << what;
    EXPECT_EQ(pic[1].value, mask & 0x53) << what;
    EXPECT_TRUE(pic[2].write && pic[2].port == 0x20 && pic[2].value == 0x20) << what << ": EOI";
    EXPECT_TRUE(pic[3].write && pic[3].port == 0x21 && pic[3].interrupts_enabled) << what;
    EXPECT_EQ(pic[3].value, mask) << what;
    EXPECT_EQ(r.t.slots.Log().back().port, 0x21) << what << ": the mask goes back last";
    r.ExpectMaskAndVectorsAsBefore(mask, what);
  }
}

TEST(FindSbIrq, AnotherDevicesInterruptOnATestedLineIsRecordedToo) {
  struct Case {
    const char* name;
    int card_line;
    uint32_t card_delay;
    int other_line;
    bool other_before;  // latched while masked, before the search begins
    uint8_t want_irq;
    std::string others_taken;
  } cases[] = {
      {"no card interrupt, another device on 7", 10, 10, 7, false, 7, ""},
      {"no card interrupt, another device on 3", 10, 10, 3, false, 3, ""},
      // A request left waiting on line 3 is taken as soon as the lines open;
      // the check then sees the latest line recorded before it looks.
      {"card on 5 at once, after a request waiting on 3", 5, 0, 3, true, 5, ""},
      {"card on 5 later, after a request waiting on 3", 5, 10, 3, true, 3, ""},
      {"another device on 6 goes to its own handler", 10, 10, 6, false, 0, "6"},
  };
  for (const Case& c : cases) {
    ProbeRig r;
    r.t.slots.Plug({0x220, c.card_line, Fault::kNone, c.card_delay});
    ASSERT_TRUE(qm::FindSbPort(r.p()));
    if (c.other_before) {
      r.t.machine.pic.Raise(c.other_line);
    } else {
      r.t.machine.pic.RaiseAfter(c.other_line, 500);  // well inside the checks
    }
    EXPECT_EQ(qm::FindSbIrq(r.p()), c.want_irq != 0) << c.name;
    EXPECT_EQ(r.probe().SbIrq, c.want_irq) << c.name;
    EXPECT_EQ(r.others_taken, c.others_taken) << c.name;
    r.ExpectMaskAndVectorsAsBefore(0xB8, c.name);
  }
}

TEST(FindSbIrq, HandlerAcknowledgesTheCardSoASecondSearchFindsItAgain) {
  ProbeRig r;
  pc::SoundBlasterDsp& card = r.t.slots.Plug({0x230, 7});
  ASSERT_TRUE(qm::FindSbPort(r.p()));
  for (int run = 1; run <= 2; ++run) {
    EXPECT_TRUE(qm::FindSbIrq(r.p())) << "run " << run;
    EXPECT_EQ(r.probe().SbIrq, 7) << "run " << run;
  }
  // One interrupt for each search: the second 7 comes from a new interrupt and is not a value left
  // by the first run.
  EXPECT_EQ(card.InterruptsRaised(), 2);
  r.ExpectMaskAndVectorsAsBefore(0xB8, "after two searches");
}

TEST(FindSbIrq, GivesUpOnAWriteBufferThatNeverFrees) {
  ProbeRig r;
  pc::SoundBlasterDsp& card = r.t.slots.Plug({0x220, 5, Fault::kWriteBufferStuck});
  ASSERT_TRUE(qm::FindSbPort(r.p()));
  r.t.slots.ClearLog();
  EXPECT_FALSE(qm::FindSbIrq(r.p()));
  EXPECT_EQ(r.probe().SbIrq, 0);
  // The wait for a free write buffer is bounded: it reads base + 0xC 65536 times and then ends
  // without sending the command, so no interrupt comes and the line stays 0.
  EXPECT_EQ(Count(r.t.slots.Log(), 0x22C, false), 65536);
  EXPECT_EQ(Count(r.t.slots.Log(), 0x22C, true), 0) << "the command is skipped";
  EXPECT_EQ(card.CommandBytes(), 0);
  r.ExpectMaskAndVectorsAsBefore(0xB8, "stuck write buffer");
}

}  // namespace
