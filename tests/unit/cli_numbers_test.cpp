// Numbers from the tools' command lines: taken only inside their range,
// whatever the word looks like, never wrapped or overflowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "cli/numbers.h"

namespace {

// Bounds for the table below. No wider standard integer type is there to hold one more than
// kInt64Max, so that overflow has to be caught while the digits are read.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

TEST(CliNumbers, IntegersOnlyInTheirRange) {
  struct Case {
    // The whole word must be decimal digits with at most one leading minus: 007 is 7, not octal,
    // and a plus sign, a blank, a point or an exponent refuses it.
    const char* word;
    // Both ends belong to the range: 2147483647 passes when it is the maximum.
    int64_t min, max;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0, kInt32Max, 0},
      {"7", 0, kInt32Max, 7},
      {"007", 0, kInt32Max, 7},
      {"2147483647", 0, kInt32Max, kInt32Max},
      {"2147483648", 0, kInt32Max, std::nullopt},  // 2^31: no wrap to a negative descriptor
      {"99999999999", 0, kInt32Max, std::nullopt},
      {"-1", 0, kInt32Max, std::nullopt},
      {"-1", -5, 5, -1},
      {"-0", 0, 5, 0},
      {"9223372036854775807", 0, kInt64Max, kInt64Max},
      {"9223372036854775808", 0, kInt64Max, std::nullopt},  // 2^63
      {"-9223372036854775808", kInt64Min, 0, kInt64Min},
      {"-9223372036854775809", kInt64Min, 0, std::nullopt},
      {"18446744073709551616", 0, kInt64Max, std::nullopt},  // 2^64: no wrap to 0
      {"1e3", 0, kInt32Max, std::nullopt},
      {"12abc", 0, kInt32Max, std::nullopt},  // trailing junk
      {"12 ", 0, kInt32Max, std::nullopt},
      {" 12", 0, kInt32Max, std::nullopt},
      {"+12", 0, kInt32Max, std::nullopt},
      {"0x10", 0, kInt32Max, std::nullopt},
      {"1.0", 0, kInt32Max, std::nullopt},
      {"inf", 0, kInt32Max, std::nullopt},
      {"nan", 0, kInt32Max, std::nullopt},
      {"", 0, kInt32Max, std::nullopt},
      {"-", 0, kInt32Max, std::nullopt},
      {"--5", -9, 9, std::nullopt},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the text checked below can only come from this call.
    std::string why;
    EXPECT_EQ(cli::ParseInteger(c.word, c.min, c.max, &why), c.want) << '"' << c.word << '"';
    if (!c.want) {
      // One message serves junk and out-of-range words alike, built from the caller's bounds:
      // "12abc" is told "from 0 to 2147483647".
      EXPECT_EQ(why, "must be a whole number from " + std::to_string(c.min) + " to " +
                         std::to_string(c.max))
          << c.word;
    }
  }
}

TEST(CliNumbers, SecondsOnlyInTheirRangeAndFinite) {
  // The maximum of 1e9 seconds is 1e18 nanoseconds, which fits in a signed 64-bit count (up to
  // about 9.22e18).
  const cli::SecondsRange any{0, 1e9};
  // The third field shuts out the lower end itself: 0 and 0.0 are refused, 0.001 passes.
  const cli::SecondsRange positive{0, 1e9, true};
  // The fourth field lowers a value above the maximum to it, so 1e29 gives 86400. It does not
  // rescue -1, inf or 1e400, which no finite double can hold.
  const cli::SecondsRange held{0, 86400, false, true};
  struct Case {
    // Unlike the integers, an exponent is taken, so 2e3 is 2000, but a digit must come before the
    // point and after the e: .5 and 1e are refused.
    const char* word;
    cli::SecondsRange range;
    std::optional<double> want;
  } cases[] = {
      {"0", any, 0.0},
      {"0", positive, std::nullopt},
      {"0.0", positive, std::nullopt},
      {"0.001", positive, 0.001},
      {"2.5", any, 2.5},
      {"300", any, 300.0},
      {"2e3", any, 2000.0},
      {"1e9", any, 1e9},
      {"1000000000.5", any, std::nullopt},
      {"1e29", any, std::nullopt},  // far past what nanoseconds in 64 bits hold
      {"1e400", any, std::nullopt},
      {"-1", any, std::nullopt},
      {"-0.5", any, std::nullopt},
      {"-1e29", any, std::nullopt},
      {"inf", any, std::nullopt},
      {"infinity", any, std::nullopt},
      {"-inf", any, std::nullopt},
      {"nan", any, std::nullopt},
      {"NaN", any, std::nullopt},
      {"2147483648", any, std::nullopt},           // 2^31
      {"9223372036854775808", any, std::nullopt},  // 2^63
      {"5s", any, std::nullopt},                   // trailing junk
      {"5 ", any, std::nullopt},
      {" 5", any, std::nullopt},
      {"+5", any, std::nullopt},
      {".5", any, std::nullopt},
      {"0x10", any, std::nullopt},
      {"1e", any, std::nullopt},
      {"", any, std::nullopt},
      {"86400", held, 86400.0},
      {"1e29", held, 86400.0},
      {"1e400", held, std::nullopt},  // beyond any double
      {"inf", held, std::nullopt},
      {"-1", held, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    // The doubles are compared exactly, so 0.001 must come out as the same double the compiler
    // makes of it.
    EXPECT_EQ(cli::ParseSeconds(c.word, c.range, &why), c.want) << '"' << c.word << '"';
    if (!c.want) {
      // The held range has its own wording, since a larger value is no error there and the maximum
      // is explained instead of set as a limit.
      EXPECT_EQ(why, c.range.hold_to_max
                         ? "must be a number of seconds from 0 (more than 86400 counts as 86400)"
                     : c.range.above_min ? "must be a number of seconds above 0 up to 1000000000"
                                         : "must be a number of seconds from 0 to 1000000000")
          << c.word;
    }
  }
}

}  // namespace
