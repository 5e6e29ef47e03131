/*
 * Parses a whole word as an integer or a number of seconds and checks it against the caller's
 * range. Both parsers first restrict the characters, then let from_chars convert and require it to
 * consume the entire word. On failure they return no value and, if why is not null, store a
 * message naming the accepted range; on success why is left untouched.
 */
#include "cli/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace cli {
namespace {

// Fifteen significant digits without trailing zeros, so 0.5 prints as "0.5" and 10 as "10".
std::string Number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

bool AllOf(std::string_view word, std::string_view allowed) {
  return !word.empty() && word.find_first_not_of(allowed) == std::string_view::npos;
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view word, int64_t min, int64_t max,
                                    std::string* why) {
  const std::string wanted =
      "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  auto fail = [&] {
    if (why != nullptr) *why = "must be " + wanted;
    return std::nullopt;
  };
  const std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
  // A lone "-" leaves nothing here and fails, since AllOf rejects an empty word.
  if (!AllOf(digits, "0123456789")) return fail();
  int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Too many digits for 64 bits is outside any range asked for.
  if (error != std::errc() || end != word.data() + word.size()) return fail();
  if (value < min || value > max) return fail();
  return value;
}

std::optional<double> ParseSeconds(std::string_view word, const SecondsRange& range,
                                   std::string* why) {
  const std::string wanted =
      "a number of seconds " + std::string(range.above_min ? "above " : "from ") +
      Number(range.min) +
      (range.hold_to_max
           ? " (more than " + Number(range.max) + " counts as " + Number(range.max) + ")"
           : (range.above_min ? " up to " : " to ") + Number(range.max));
  auto fail = [&] {
    if (why != nullptr) *why = "must be " + wanted;
    return std::nullopt;
  };
  // A digit first (after a minus), then digits, a point, an exponent and
  // its sign only: no inf, nan, hex or blanks.
  const std::string_view body = word.starts_with('-') ? word.substr(1) : word;
  // This filter checks characters, not their order: "5-3" passes it, but from_chars stops after
  // the 5 and the end check below rejects it.
  if (!AllOf(body.substr(0, 1), "0123456789") || !AllOf(body, "0123456789.eE+-")) return fail();
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    return fail();
  }
  // With above_min the minimum itself is refused: for a minimum of 0, both "0" and "-0" fail.
  if (value < range.min || (range.above_min && value == range.min)) return fail();
  // Only values that fit a double get this far, so "1e400" has already failed even where
  // hold_to_max would lower a large number to the maximum.
  if (value > range.max) {
    if (!range.hold_to_max) return fail();
    value = range.max;
  }
  return value;
}

}  // namespace cli
