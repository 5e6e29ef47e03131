#pragma once
// The MOD player on the real machine: libxmp loads and mixes the module,
// SDL's audio output plays it, fed from SDL's own audio thread.
#include <SDL.h>
#include <xmp.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/mod_kit.h"

namespace audio {

class ModPlayer : public pc::MusicPlayer {
 public:
  // The module is fine but there is nothing to play it on: the output would
  // not open, or the device asked for is not the Sound Blaster. The program
  // takes it, as any result it does not know, for music that plays.
  static constexpr uint16_t kNoOutput = 3;

  // Callback statistics, for tests and the benchmark.
  struct Stats {
    int64_t callbacks = 0;
    int64_t frames = 0;           // stereo frames handed to the output
    int64_t mix_ns = 0;           // time spent mixing, summed
    int64_t max_callback_ns = 0;  // the longest single callback
    int64_t max_gap_ns = 0;       // the longest time between two callbacks
    int64_t late_callbacks = 0;   // callbacks that took longer than the audio they made
    int loops = 0;                // times the order list came round to its start
    int channels = 0;             // channels the module is played with
  };

  ModPlayer() = default;
  // A module named without a directory that the current directory lacks is
  // looked for in module_dirs, in order (audio/module_lookup.h).
  explicit ModPlayer(std::vector<std::string> module_dirs) : module_dirs_(std::move(module_dirs)) {}
  ~ModPlayer() override;
  ModPlayer(const ModPlayer&) = delete;
  ModPlayer& operator=(const ModPlayer&) = delete;

  void DetectOutputs() override;
  void SetChannelVolumes(uint8_t ch1, uint8_t ch2, uint8_t ch3, uint8_t ch4) override;
  void PlayModule(uint16_t& result, uint16_t device, uint16_t rate, int16_t option, int16_t mode,
                  const std::string& file_name) override;
  // Ends the music with a short ramp down to silence, rendered by the next
  // audio callback, and returns once the output is silent: within one buffer
  // and the ramp. The output device is handed back to the system on a thread
  // of its own (SDL lets it play out what it holds first); the destructor
  // waits for that.
  void StopModule() override;

  bool Playing() const { return device_ != 0; }
  // The rate the output was opened at (the rate asked for; SDL converts when
  // the hardware wants another).
  int OutputRate() const { return output_rate_; }
  Stats GetStats();

  static constexpr int kPlayOverAndOver = 4;
  // 48 ms at the program's 16 kHz: how long a stop may wait for the audio
  // thread to render its ramp, and how often the audio thread wakes (21
  // times a second). A stop then takes at most about 50 ms, and the program's
  // ways out that stop the music end well within 100 ms.
  static constexpr int kBufferFrames = 768;
  static constexpr int kRampMs = 4;

 private:
  static void Callback(void* self, Uint8* stream, int len);
  void Fill(int16_t* out, int frames);
  uint16_t Load(const std::string& file_name, int rate);
  void Unload();
  void FinishClosing();

  std::vector<std::string> module_dirs_;
  bool audio_ready_ = false;
  std::array<uint8_t, 4> volumes_{255, 255, 255, 255};
  xmp_context ctx_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int output_rate_ = 0;
  int loop_ = 0;  // libxmp's loop argument: 0 plays over and over
  int channels_ = 0;
  int ramp_frames_ = 1;

  std::thread closing_;  // hands a stopped output back to the system

  // Shared with the audio thread.
  enum class Phase { kPlaying, kStopAsked, kSilent };
  std::mutex phase_lock_;
  std::condition_variable phase_changed_;
  Phase phase_ = Phase::kPlaying;
  SDL_SpinLock stats_lock_ = 0;
  Stats stats_;
  int64_t last_callback_ns_ = 0;
};

}  // namespace audio
