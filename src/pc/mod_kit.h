#pragma once
// The MOD player kit the program plays its music through, as the machine
// offers it: four operations, the output devices and the start results. The
// real machine's player is audio/mod_player; a machine without sound has
// NoMusicPlayer.
#include <cstdint>
#include <string>

namespace pc {

class MusicPlayer {
 public:
  static constexpr uint16_t kSoundBlaster = 7;
  static constexpr uint16_t kNoDevice = 255;
  enum Result : uint16_t { kPlaying = 0, kCannotLoad = 1, kAlreadyPlaying = 2, kNoMemory = 4 };

  virtual ~MusicPlayer() = default;
  virtual void DetectOutputs() = 0;
  virtual void SetChannelVolumes(uint8_t ch1, uint8_t ch2, uint8_t ch3, uint8_t ch4) = 0;
  virtual void PlayModule(uint16_t& result, uint16_t device, uint16_t rate, int16_t option,
                          int16_t mode, const std::string& file_name) = 0;
  virtual void StopModule() = 0;
};

// A player with nowhere to play: every module "cannot be loaded".
class NoMusicPlayer : public MusicPlayer {
 public:
  void DetectOutputs() override {}
  void SetChannelVolumes(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void PlayModule(uint16_t& result, uint16_t, uint16_t, int16_t, int16_t,
                  const std::string&) override {
    result = kCannotLoad;
  }
  void StopModule() override {}
};

}  // namespace pc
