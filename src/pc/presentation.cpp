/*
 * Decides whether a backend needs to draw again. Take copies what the machine shows, the Changed
 * methods compare the machine with that copy, and the pacer separately limits drawing by comparing
 * frame numbers.
 */
#include "pc/presentation.h"

#include "pc/machine.h"

namespace pc {

void ShownScreen::Take(const Machine& m) {
  cells_ = m.cells;
  // Must run before the stored generation is overwritten below, or a changed palette would be
  // missed.
  if (!taken_ || m.dac.Generation() != dac_generation_) dac_ = m.dac.Entries();
  taken_ = true;
  dac_generation_ = m.dac.Generation();
  lamps_ = m.keyboard.Lamps();
  cursor_shape_ = m.CursorShape();
  cursor_x_ = m.cursor_x;
  cursor_y_ = m.cursor_y;
}

bool ShownScreen::ScreenChanged(const Machine& m) const {
  if (!taken_ || m.cells != cells_) return true;
  // Only a write that changed an entry moves the generation on.
  return m.dac.Generation() != dac_generation_ && m.dac.Entries() != dac_;
}

bool ShownScreen::LampsChanged(const Machine& m) const {
  return !taken_ || m.keyboard.Lamps() != lamps_;
}

bool ShownScreen::CursorChanged(const Machine& m) const {
  if (!taken_ || m.CursorShape() != cursor_shape_) return true;
  return !m.CursorHidden() && (m.cursor_x != cursor_x_ || m.cursor_y != cursor_y_);
}

bool FramePacer::MayPresent(int64_t now_ns, int64_t offset_ns) const {
  return !presented_ ||
         (last_ns_ - offset_ns) / Machine::kFrameNs != (now_ns - offset_ns) / Machine::kFrameNs;
}

// With no offset, 20,000,000 ns lies in frame 1, so the result is 2 * 14,268,184 = 28,536,368.
int64_t FramePacer::NextFrameNs(int64_t now_ns, int64_t offset_ns) {
  return ((now_ns - offset_ns) / Machine::kFrameNs + 1) * Machine::kFrameNs + offset_ns;
}

}  // namespace pc
