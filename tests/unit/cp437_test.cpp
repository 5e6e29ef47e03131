// UTF-8 as the tools and the command line take it: one decoder for all of
// them, which refuses every form that is not well-formed UTF-8.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Utf8, TheFrontCharacterOrNothing) {
  const struct {
    const char* bytes;
    std::optional<char32_t> cp;
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9x", U'\u00E9', 2},     // é, then more
      {"\xE2\x82\xAC", U'\u20AC', 3},  // €
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},  // the last code point
      {"\x80", std::nullopt, 0},               // a continuation first
      {"\xC0\xAF", std::nullopt, 0},           // overlong '/', two bytes
      {"\xC1\xBF", std::nullopt, 0},
      {"\xE0\x80\xAF", std::nullopt, 0},      // overlong, three bytes
      {"\xF0\x80\x80\xAF", std::nullopt, 0},  // overlong, four bytes
      {"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt, 0},
      {"\xFF", std::nullopt, 0},
      {"\xE2\x82", std::nullopt, 0},  // cut short
      {"\xC3(", std::nullopt, 0},     // no continuation
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    std::size_t length = 0;
    EXPECT_EQ(pc::DecodeUtf8(c.bytes, &length), c.cp);
    if (c.cp) {
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(Utf8, AWholeTextIsUtf8OnlyWhenEveryCharacterIs) {
  EXPECT_TRUE(pc::IsUtf8(""));
  EXPECT_TRUE(pc::IsUtf8("Z\xC3\xBCrich \xE2\x82\xAC"));
  EXPECT_FALSE(pc::IsUtf8("Z\xFCrich"));   // Latin-1
  EXPECT_FALSE(pc::IsUtf8("ok\xE2\x82"));  // cut at the end
  EXPECT_FALSE(pc::IsUtf8("\xED\xB0\x80"));
}

}  // namespace
