// Put in front of SDL with LD_PRELOAD: the first audio output the program
// opens (the probe for the sound card) opens as usual, every later one fails,
// as a sound server that goes away between the two would.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static std::atomic<int> opens{0};
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  if (++opens > 1 || real == nullptr) {
    SDL_SetError("the audio output went away");
    return 0;
  }
  return real(device, iscapture, desired, obtained, allowed_changes);
}
