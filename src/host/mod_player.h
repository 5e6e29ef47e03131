#pragma once
// The MOD player on the real machine: libxmp loads and mixes the module,
// SDL's audio output plays it, fed from SDL's own audio thread.
#include <SDL.h>
#include <xmp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "sound/music_player.h"

namespace host {

class ModPlayer : public qm::MusicPlayer {
 public:
  // Callback statistics, for tests and the benchmark.
  struct Stats {
    int64_t callbacks = 0;
    int64_t frames = 0;           // stereo frames handed to the output
    int64_t mix_ns = 0;           // time spent mixing, summed
    int64_t max_callback_ns = 0;  // the longest single callback
    int64_t max_gap_ns = 0;       // the longest time between two callbacks
    int64_t late_callbacks = 0;   // callbacks that took longer than the audio they made
    int loops = 0;                // times the order list came round to its start
  };

  ModPlayer() = default;
  ~ModPlayer() override;
  ModPlayer(const ModPlayer&) = delete;
  ModPlayer& operator=(const ModPlayer&) = delete;

  void DetectOutputs() override;
  void SetChannelVolumes(uint8_t ch1, uint8_t ch2, uint8_t ch3, uint8_t ch4) override;
  void PlayModule(uint16_t& result, uint16_t device, uint16_t rate, int16_t option, int16_t mode,
                  const std::string& file_name) override;
  void StopModule() override;

  bool Playing() const { return device_ != 0; }
  // The rate the output was opened at (the rate asked for; SDL converts when
  // the hardware wants another).
  int OutputRate() const { return output_rate_; }
  Stats GetStats();

  static constexpr int kPlayOverAndOver = 4;
  static constexpr int kBufferFrames = 1024;

 private:
  static void Callback(void* self, Uint8* stream, int len);
  void Fill(int16_t* out, int frames);
  uint16_t Load(const std::string& file_name, int rate);
  void Unload();

  bool audio_ready_ = false;
  std::array<uint8_t, 4> volumes_{255, 255, 255, 255};
  xmp_context ctx_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int output_rate_ = 0;
  int loop_ = 0;  // libxmp's loop argument: 0 plays over and over

  // Shared with the audio thread.
  std::atomic<bool> fading_{false};
  std::atomic<int> silent_buffers_after_fade_{0};
  float fade_gain_ = 1.0f;
  SDL_SpinLock stats_lock_ = 0;
  Stats stats_;
  int64_t last_callback_ns_ = 0;
};

}  // namespace host
