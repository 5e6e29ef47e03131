#pragma once
// Writes a four-channel, 31-instrument module in the ProTracker "M.K." layout.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

inline constexpr int kRows = 64;
inline constexpr int kChannels = 4;
inline constexpr int kInstruments = 31;

struct Instrument {
  std::string name;          // up to 22 bytes
  std::vector<int8_t> data;  // an even number of bytes
  uint8_t volume = 64;       // 0..64
  int8_t finetune = 0;       // -8..7, eighths of a semitone
  std::size_t loop_start = 0;
  std::size_t loop_length = 0;  // 0: no loop
};

struct Cell {
  int note = -1;       // semitones from C-1 (0..35), -1 for none
  int instrument = 0;  // 1..31, 0 for none
  int effect = 0;      // 0x0..0xF
  int param = 0;       // 0x00..0xFF
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

struct Module {
  std::string title;                    // up to 20 bytes
  std::vector<Instrument> instruments;  // at most 31
  std::vector<Pattern> patterns;
  std::vector<uint8_t> order;  // 1..128 positions
};

// The ProTracker period of a note 0..35 (C-1 to B-3) at finetune 0.
uint16_t NotePeriod(int note);

std::vector<uint8_t> WriteMod(const Module& module);

}  // namespace music
