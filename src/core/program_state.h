#pragma once
// The program-wide records, one per run.
#include <array>
#include <cstdint>
#include <string>

#include "core/answer_writer.h"

namespace qm {

struct ProgramState {
  uint8_t SavedKbFlags = 0;
  uint8_t LedIndex = 0;
  uint16_t SoundDevice = 0;
  uint16_t MixRate = 0;
  uint16_t MusicResult = 0;
  int16_t PlayerFlag = 0;
  int16_t StepCount = 0;
  int16_t DetectSpinStep = 0;
  bool SoundOn = false;
  int16_t Selection = 0;
  uint8_t LastKey = 0;
  std::string MarqueeText;
  uint8_t SpinnerStep = 1;
  uint8_t TypeColorStep = 0;
  AppWriter AnswerFile;
  bool NoDetect = false;
  bool NoMusic = false;
};

// The palette a screen fades from and to (screen/palette_fades.h).
struct PaletteFader {
  std::array<uint8_t, 768> SavedPalette{};
  uint16_t FadeLevel = 0;
};

// What the Sound Blaster probe found (sound/sb_probe.h).
struct SbProbe {
  uint16_t SbBasePort = 0;
  // Written by SbIrqHandler from the interrupt, read by the main flow.
  volatile uint8_t SbIrq = 0;
};

}  // namespace qm
