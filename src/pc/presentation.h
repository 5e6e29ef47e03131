#pragma once
// What every backend needs to present the machine's screen the same way:
// what it last showed, to tell whether anything has changed since, and a
// pacer that lets through at most one frame per retrace frame.
#include <array>
#include <cstdint>

#include "pc/text_cells.h"

namespace pc {

class Machine;

class ShownScreen {
 public:
  // What the machine shows now is what was presented.
  void Take(const Machine& m);
  void Forget() { taken_ = false; }

  // Nothing taken yet counts as a change.
  bool ScreenChanged(const Machine& m) const;  // the cells or the DAC
  bool LampsChanged(const Machine& m) const;
  // The cursor's shape, or where it is while it shows.
  bool CursorChanged(const Machine& m) const;

  const TextCells& cells() const { return cells_; }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  uint8_t lamps() const { return lamps_; }

 private:
  bool taken_ = false;
  TextCells cells_;
  std::array<uint8_t, 768> dac_{};
  uint64_t dac_generation_ = 0;
  uint8_t lamps_ = 0;
  uint16_t cursor_shape_ = 0;
  int cursor_x_ = 0, cursor_y_ = 0;
};

class FramePacer {
 public:
  // Frames are counted on a clock `offset_ns` behind the time given (the
  // machine's, which stands still while the screen is hidden).
  bool MayPresent(int64_t now_ns, int64_t offset_ns = 0) const;
  void Presented(int64_t now_ns) {
    last_ns_ = now_ns;
    presented_ = true;
  }
  void Forget() { presented_ = false; }
  // The start of the retrace frame after the one `now_ns` is in.
  static int64_t NextFrameNs(int64_t now_ns, int64_t offset_ns = 0);

 private:
  bool presented_ = false;
  int64_t last_ns_ = 0;
};

}  // namespace pc
