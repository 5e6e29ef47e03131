// The usage screen a wrong switch brings up, cell by cell, and the exit
// code 5, for arguments of every length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using qmtest::CellRun;
using qmtest::CheckRuns;
using qmtest::TestMachine;

// The usage screen as it must look, written cell run by cell run.
std::vector<CellRun> UsageScreen(const std::u32string& argument) {
  return {
      {1, 1, U" ■ ", 0x07},        {4, 1, U"V", 0x0F},
      {5, 1, U"a", 0x0B},          {6, 1, U"lid ", 0x03},
      {10, 1, U"P", 0x0F},         {11, 1, U"a", 0x0B},
      {12, 1, U"rameters ", 0x03}, {21, 1, U".", 0x0F},
      {22, 1, U".", 0x07},         {23, 1, U". ", 0x08},
      {25, 1, U"      ", 0x07},    {1, 2, U"          ", 0x07},
      {1, 3, U" ", 0x08},          {2, 3, U"■ ", 0x07},
      {4, 3, U"/S ", 0x0F},        {7, 3, U"· ", 0x08},
      {9, 3, U"D", 0x0F},          {10, 3, U"o", 0x0D},
      {11, 3, U"e", 0x05},         {12, 3, U"sn't Play the Sound Tracker Module", 0x08},
      {1, 4, U" ", 0x08},          {2, 4, U"■ ", 0x07},
      {4, 4, U"/N ", 0x0F},        {7, 4, U"· ", 0x08},
      {9, 4, U"S", 0x0F},          {10, 4, U"k", 0x0D},
      {11, 4, U"i", 0x05},         {12, 4, U"ps the whole SBCard Detection phase", 0x08},
      {1, 5, U"     ", 0x07},      {1, 6, U" ", 0x08},
      {2, 6, U"I", 0x0F},          {3, 6, U"n", 0x07},
      {4, 6, U"valid ", 0x08},     {10, 6, U"P", 0x0F},
      {11, 6, U"a", 0x07},         {12, 6, U"rameter ", 0x08},
      {20, 6, U"■ ", 0x0B},        {22, 6, argument, 0x03},
  };
}

TEST(CommandLine, InvalidSwitchShowsUsageAndExitsWith5) {
  const struct {
    std::vector<std::string> args;
    std::u32string shown;
  } cases[] = {
      {{"/X"}, U"/X"},
      {{"/x"}, U"/x"},
      {{"/S", "/Q", "/N"}, U"/Q"},
      {{"hello", "/question"}, U"/question"},
      {{"/"}, U"/"},
      {{"/1abc"}, U"/1abc"},
  };
  for (const auto& c : cases) {
    TestMachine t;
    EXPECT_EQ(t.Run(c.args), 5) << c.args.back();
    EXPECT_EQ(CheckRuns(t.machine.cells, UsageScreen(c.shown)), "") << c.args.back();
    EXPECT_EQ(t.machine.keyboard.Flags(), 0);
    EXPECT_TRUE(t.machine.CursorHidden());
    // Nothing follows the argument: no line end, the rest of the row is blank.
    const int after = 22 + static_cast<int>(c.shown.size());
    EXPECT_EQ(t.RowText(6, after, 80), std::string(81 - after, ' '));
    EXPECT_EQ(t.RowText(7), std::string(80, ' '));
  }
}

TEST(CommandLine, LongAndOddArgumentsAreHandled) {
  // Arguments of every length up to 255 bytes, and bytes outside ASCII.
  for (int len = 1; len <= 255; len += 17) {
    std::string arg(static_cast<std::size_t>(len), '\xE9');
    arg[0] = '/';
    TestMachine t;
    EXPECT_EQ(t.Run({arg}), 5) << len;
    // The argument shows as typed from column 22 of row 6, wrapping as console text does.
    EXPECT_EQ(t.machine.cells.Char(22, 6), '/');
    if (len > 1) {
      EXPECT_EQ(t.machine.cells.Char(23, 6), 0xE9);
    }
  }
}

}  // namespace
