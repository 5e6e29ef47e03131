#include "audio/mod_player.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "audio/mod_file.h"
#include "audio/module_lookup.h"
#include "host/clock.h"

namespace audio {
namespace {

// The program takes its break signals on its own thread; the threads that
// SDL and the sound server's client library start must leave them alone.
class BreakSignalsBlocked {
 public:
  BreakSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~BreakSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
  BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr std::string_view kFourChannelSignature = "M.K.";
// Percent: a mild spread, not the hard left and right of four-channel modules.
constexpr int kStereoSeparation = 30;

// Opens the module for reading only when it is a regular file: a FIFO of that
// name would block the open (and the program) until something writes to it,
// and a directory or a device is no module either.
std::FILE* OpenRegularFile(const std::string& file_name) {
  const int fd = ::open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

ModPlayer::~ModPlayer() {
  ModPlayer::StopModule();
  FinishClosing();
  if (audio_ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ModPlayer::DetectOutputs() {
  if (audio_ready_) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  BreakSignalsBlocked blocked;
  audio_ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void ModPlayer::SetChannelVolumes(uint8_t ch1, uint8_t ch2, uint8_t ch3, uint8_t ch4) {
  volumes_ = {ch1, ch2, ch3, ch4};
  if (ctx_ == nullptr) return;
  SDL_LockAudioDevice(device_);
  for (int c = 0; c < 4; ++c) xmp_channel_vol(ctx_, c, (volumes_[c] * 100 + 127) / 255);
  SDL_UnlockAudioDevice(device_);
}

uint16_t ModPlayer::Load(const std::string& file_name, int rate) {
  std::unique_ptr<std::FILE, FileCloser> file(
      OpenRegularFile(LocateModule(file_name, module_dirs_)));
  if (!file) return kCannotLoad;
  uint8_t header[kModHeaderBytes];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return kCannotLoad;
  const std::size_t size = AnnouncedModuleSize(header);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
  if (!data) return kNoMemory;
  std::memcpy(data.get(), header, sizeof header);
  const std::size_t rest = size - sizeof header;
  if (std::fread(data.get() + sizeof header, 1, rest, file.get()) != rest) return kCannotLoad;
  // Every module is read as four channels whatever its signature says: the
  // library is shown the copy in memory with the four-channel one.
  std::memcpy(data.get() + kModSignatureOffset, kFourChannelSignature.data(),
              kFourChannelSignature.size());

  ctx_ = xmp_create_context();
  if (ctx_ == nullptr) return kNoMemory;
  int r = xmp_load_module_from_memory(ctx_, data.get(), static_cast<long>(size));
  if (r == 0) r = xmp_start_player(ctx_, rate, 0);
  if (r != 0) {
    Unload();
    return r == -XMP_ERROR_SYSTEM ? kNoMemory : kCannotLoad;
  }
  xmp_set_player(ctx_, XMP_PLAYER_MIX, kStereoSeparation);
  for (int c = 0; c < 4; ++c) xmp_channel_vol(ctx_, c, (volumes_[c] * 100 + 127) / 255);
  xmp_module_info info{};
  xmp_get_module_info(ctx_, &info);
  channels_ = info.mod != nullptr ? info.mod->chn : 0;
  return kPlaying;
}

void ModPlayer::Unload() {
  if (ctx_ == nullptr) return;
  xmp_end_player(ctx_);
  xmp_release_module(ctx_);
  xmp_free_context(ctx_);
  ctx_ = nullptr;
}

void ModPlayer::PlayModule(uint16_t& result, uint16_t device, uint16_t rate, int16_t /*option*/,
                           int16_t mode, const std::string& file_name) {
  if (Playing()) {
    result = kAlreadyPlaying;
    return;
  }
  FinishClosing();
  result = Load(file_name, rate);
  if (result != kPlaying) return;
  // Only the Sound Blaster is an output here.
  if (device != kSoundBlaster || !audio_ready_) {
    Unload();
    result = kNoOutput;
    return;
  }
  loop_ = mode == kPlayOverAndOver ? 0 : 1;
  phase_ = Phase::kPlaying;
  ramp_frames_ = std::max(1, rate * kRampMs / 1000);
  stats_ = {};
  stats_.channels = channels_;
  last_callback_ns_ = 0;

  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kBufferFrames;
  want.callback = &ModPlayer::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  output_rate_ = rate;
  {
    BreakSignalsBlocked blocked;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device_ == 0) {
    // The output that opened for the probe will not open now: the module is
    // fine, there is only nowhere to play it.
    Unload();
    result = kNoOutput;
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

void ModPlayer::StopModule() {
  if (!Playing()) return;
  {
    // The next callback ramps down and goes silent. An output that has
    // stopped asking for audio (a suspended sound server) is not waited for
    // past two buffers (96 ms at 16 kHz): nothing of ours is being heard then.
    std::unique_lock lock(phase_lock_);
    phase_ = Phase::kStopAsked;
    const auto buffers =
        std::chrono::milliseconds(2 * kBufferFrames * 1000 / std::max(output_rate_, 1));
    phase_changed_.wait_for(lock, buffers, [this] { return phase_ == Phase::kSilent; });
  }
  // No callback runs once the device is paused; what the output still holds
  // ends in silence. Closing waits for the output to play that out, so it is
  // done aside.
  SDL_PauseAudioDevice(device_, 1);
  Unload();
  const SDL_AudioDeviceID device = device_;
  device_ = 0;
  closing_ = std::thread([device] {
    BreakSignalsBlocked blocked;
    SDL_CloseAudioDevice(device);
  });
}

void ModPlayer::FinishClosing() {
  if (closing_.joinable()) closing_.join();
}

ModPlayer::Stats ModPlayer::GetStats() {
  SDL_AtomicLock(&stats_lock_);
  Stats s = stats_;
  SDL_AtomicUnlock(&stats_lock_);
  return s;
}

void ModPlayer::Callback(void* self, Uint8* stream, int len) {
  static_cast<ModPlayer*>(self)->Fill(reinterpret_cast<int16_t*>(stream), len / kBytesPerFrame);
}

void ModPlayer::Fill(int16_t* out, int frames) {
  const int64_t start = host::MonotonicNs();
  const auto bytes = static_cast<std::size_t>(frames) * kBytesPerFrame;
  Phase phase;
  {
    std::lock_guard lock(phase_lock_);
    phase = phase_;
  }
  if (phase == Phase::kSilent) {
    std::memset(out, 0, bytes);
  } else {
    if (xmp_play_buffer(ctx_, out, static_cast<int>(bytes), loop_) != 0) std::memset(out, 0, bytes);
    if (phase == Phase::kStopAsked) {
      // A straight line from the music's level down to nothing, then silence.
      const int ramp = std::min(ramp_frames_, frames);
      for (int i = 0; i < ramp; ++i) {
        const int keep = ramp - 1 - i;
        out[2 * i] = static_cast<int16_t>(out[2 * i] * keep / ramp);
        out[2 * i + 1] = static_cast<int16_t>(out[2 * i + 1] * keep / ramp);
      }
      std::memset(out + 2 * ramp, 0, static_cast<std::size_t>(frames - ramp) * kBytesPerFrame);
      {
        std::lock_guard lock(phase_lock_);
        phase_ = Phase::kSilent;
      }
      phase_changed_.notify_all();
    }
  }
  xmp_frame_info info{};
  if (ctx_ != nullptr) xmp_get_frame_info(ctx_, &info);
  const int64_t end = host::MonotonicNs();
  const int64_t audio_ns = static_cast<int64_t>(frames) * 1'000'000'000 / std::max(output_rate_, 1);

  SDL_AtomicLock(&stats_lock_);
  ++stats_.callbacks;
  stats_.frames += frames;
  stats_.mix_ns += end - start;
  stats_.max_callback_ns = std::max(stats_.max_callback_ns, end - start);
  if (end - start > audio_ns) ++stats_.late_callbacks;
  if (last_callback_ns_ != 0)
    stats_.max_gap_ns = std::max(stats_.max_gap_ns, start - last_callback_ns_);
  stats_.loops = info.loop_count;
  SDL_AtomicUnlock(&stats_lock_);
  last_callback_ns_ = start;
}

}  // namespace audio
