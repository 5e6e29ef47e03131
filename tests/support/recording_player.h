#pragma once
// A MOD player that plays nothing: it writes down every call it gets and
// answers PlayModule with the result a test asks for.
#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"

namespace qmtest {

class RecordingPlayer : public qm::MusicPlayer {
 public:
  explicit RecordingPlayer(uint16_t result = kPlaying) : result_(result) {}

  void DetectOutputs() override { calls.push_back("DetectOutputs"); }
  void SetChannelVolumes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override {
    calls.push_back("SetChannelVolumes(" + std::to_string(a) + "," + std::to_string(b) + "," +
                    std::to_string(c) + "," + std::to_string(d) + ")");
  }
  void PlayModule(uint16_t& result, uint16_t device, uint16_t rate, int16_t option, int16_t mode,
                  const std::string& file_name) override {
    calls.push_back("PlayModule(" + std::to_string(device) + "," + std::to_string(rate) + "," +
                    std::to_string(option) + "," + std::to_string(mode) + "," + file_name + ")");
    result = result_;
  }
  void StopModule() override { calls.push_back("StopModule"); }

  std::vector<std::string> calls;

 private:
  uint16_t result_;
};

}  // namespace qmtest
