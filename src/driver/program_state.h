/*
 * Carries settings and progress between start-up, menu and forms, which reach it through the
 * program's `state` member.
 */
#pragma once
// The program-wide record, one per run.
#include <cstdint>
#include <string>

#include "forms/answer_file.h"

namespace qm {

enum class AppKind : uint8_t { Dist = 0, Prog, Vscr, Mult, Grpx, Ansi, Comp };
inline constexpr int kAppKinds = 7;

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
  // Runs from 1 to 4; the spinner subtracts one to index its frames, so 0 would read out of range.
  uint8_t SpinnerStep = 1;
  uint8_t TypeColorStep = 0;
  AppWriter AnswerFile;
  bool NoDetect = false;
  bool NoMusic = false;
};

}  // namespace qm
