/*
 * Fades the screen by rewriting all 768 DAC components from a saved copy, never from the DAC's
 * current values, so rounding does not build up over the steps. CapturePalette must therefore fill
 * the fader before a fade uses it. Each fade step waits for a retrace end, writes a whole palette
 * and then sleeps.
 */
#include "screen/palette_fades.h"

#include "core/console.h"

namespace qm {
namespace {

constexpr uint16_t kReadIndex = 0x3C7;
constexpr uint16_t kWriteIndex = 0x3C8;
constexpr uint16_t kData = 0x3C9;
constexpr int kTopLevel = 63;

// Level 63 gives the saved value and 0 gives black; 40 at level 32 is 1280 / 63 = 20.
uint8_t Scaled(uint8_t saved, uint16_t level) {
  return static_cast<uint8_t>((saved * level) / kTopLevel);
}

// Level 0 gives the saved value and 63 the flat one. From 40 towards 10 at level 32: -960 / 63 =
// -15, so 25.
uint8_t Blended(uint8_t saved, uint8_t flat, uint16_t level) {
  // Signed, truncated toward zero: C++ division does exactly that.
  const int q = ((static_cast<int>(flat) - static_cast<int>(saved)) * level) / kTopLevel;
  return static_cast<uint8_t>((saved + q) & 0xFF);
}

}  // namespace

void CapturePalette(Console& con, PaletteFader& fader) {
  pc::Machine& m = con.machine();
  m.Out(kReadIndex, 0);
  for (uint8_t& v : fader.SavedPalette) v = m.In(kData);
}

void SetPaletteLevel(Console& con, const PaletteFader& fader, uint16_t level) {
  pc::Machine& m = con.machine();
  // The index is set once; the DAC moves on by itself after each red, green and blue triple.
  m.Out(kWriteIndex, 0);
  for (uint8_t saved : fader.SavedPalette) m.Out(kData, Scaled(saved, level));
}

void SetPaletteBlend(Console& con, const PaletteFader& fader, uint8_t r, uint8_t g, uint8_t b,
                     uint16_t level) {
  pc::Machine& m = con.machine();
  const uint8_t flat[3] = {r, g, b};
  m.Out(kWriteIndex, 0);
  for (int i = 0; i < 768; ++i) m.Out(kData, Blended(fader.SavedPalette[i], flat[i % 3], level));
}

void FadeOut(Console& con, PaletteFader& fader, uint16_t step_delay) {
  for (int level = kTopLevel; level >= 0; --level) {
    fader.FadeLevel = static_cast<uint16_t>(level);
    con.WaitRetraceEnd();
    SetPaletteLevel(con, fader, fader.FadeLevel);
    con.Delay(step_delay);
  }
}

void FadeIn(Console& con, PaletteFader& fader, uint16_t step_delay) {
  for (int level = 0; level <= kTopLevel; ++level) {
    fader.FadeLevel = static_cast<uint16_t>(level);
    con.WaitRetraceEnd();
    SetPaletteLevel(con, fader, fader.FadeLevel);
    con.Delay(step_delay);
  }
}

void FlashIn(Console& con, PaletteFader& fader, uint8_t r, uint8_t g, uint8_t b,
             uint16_t step_delay) {
  // Counts down because the level is the flat colour's share: the flash starts flat and ends on
  // the saved palette.
  for (int level = kTopLevel; level >= 0; --level) {
    fader.FadeLevel = static_cast<uint16_t>(level);
    con.WaitRetraceEnd();
    SetPaletteBlend(con, fader, r, g, b, fader.FadeLevel);
    con.Delay(step_delay);
  }
}

}  // namespace qm
