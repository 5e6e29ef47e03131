#pragma once
// The SAUCE record that art editors append to what they save: 128 bytes at
// the very end ("SAUCE00", title, author, group, date, size, then what kind
// of picture it is and how wide), optionally after a comment block
// ("COMNT" and 64 bytes a line) and an end-of-file byte (26).
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

inline constexpr std::size_t kSauceBytes = 128;

struct Sauce {
  uint8_t data_type = 0;  // 1 character (ANSI, ASCII), 5 binary text (.BIN), ...
  uint8_t file_type = 0;  // for data type 1: 0 ASCII, 1 ANSI; for 5: half the width
  uint16_t tinfo1 = 0;    // for character pictures: the width in columns
  uint16_t tinfo2 = 0;    // for character pictures: the number of lines
  uint8_t flags = 0;      // bit 0: iCE colours (no blink, bright backgrounds)
  bool IceColors() const { return (flags & 1) != 0; }
};

inline constexpr uint8_t kSauceCharacter = 1;
inline constexpr uint8_t kSauceBinaryText = 5;

struct SaucedFile {
  std::string_view content;  // what comes before the comments and the record, EOF byte included
  std::optional<Sauce> sauce;
};

SaucedFile SplitSauce(std::string_view file);

}  // namespace kit
