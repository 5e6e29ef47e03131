#include "audio/audio_presence.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace audio {
namespace {

// The sound libraries under SDL report a missing device on standard error,
// which is the user's terminal; the answer here is a yes or no, so that talk
// goes nowhere while the output is tried.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// The bus a user session keeps in its runtime directory, which libdbus
// finds by itself.
bool UserSessionBus() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// No file can ever stand at this path: /dev/null is no directory.
constexpr const char* kUnreachableBus = "unix:path=/dev/null/no-session-bus";

}  // namespace

void NoSessionBusLaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if ((address != nullptr && *address != '\0') || UserSessionBus()) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", kUnreachableBus, 1);
}

bool AudioOutputAvailable() {
  const QuietStderr quiet;
  // The terminal front end handles the signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 256;  // closing waits for one buffer to play out: keep it short
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  const bool opened = device != 0;
  if (opened) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return opened;
}

std::optional<CardPlace> ParseCardPlace(const std::string& text) {
  if (text == "none") return CardPlace{false, 0, 0};
  const auto comma = text.find(',');
  if (comma == std::string::npos || comma == 0 || comma > 3) return std::nullopt;
  unsigned base = 0;
  for (std::size_t i = 0; i < comma; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return std::nullopt;
    base =
        base * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  const std::string line_text = text.substr(comma + 1);
  if (line_text.empty() || line_text.size() > 2) return std::nullopt;
  unsigned line = 0;
  for (const char ch : line_text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    line = line * 10 + static_cast<unsigned>(ch - '0');
  }
  if (line > 15) return std::nullopt;
  return CardPlace{true, static_cast<uint16_t>(base), static_cast<uint8_t>(line)};
}

}  // namespace audio
