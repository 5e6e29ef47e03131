#pragma once
// Numbers from a command line, checked: a word is taken only when it is a
// number of the kind asked for and inside the range stated, and anything
// else is refused with a reason that states the range, never wrapped,
// truncated or overflowed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Decimal digits, with a leading minus (so that a negative number is told
// as outside the range rather than as no number); min <= value <= max.
std::optional<int64_t> ParseInteger(std::string_view word, int64_t min, int64_t max,
                                    std::string* why);

struct SecondsRange {
  double min = 0;
  double max = 0;
  bool above_min = false;    // min itself is outside the range
  bool hold_to_max = false;  // a finite number above max counts as max
};

// A decimal number of seconds, with a fraction and an exponent if need be
// ("0.5", "2e3"); never inf, nan or a hex number.
std::optional<double> ParseSeconds(std::string_view word, const SecondsRange& range,
                                   std::string* why);

}  // namespace cli
