// Renders a module to a WAV file: qm_render_music MODULE OUT.wav [SECONDS [CHANNEL]].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "music/render.h"

namespace {

constexpr int kChannels = 4;  // the player's modules have four

// A whole number in [low, high], or false.
bool ParseInt(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  // Rejects empty text and trailing characters. An overflowing number comes back as the limit of
  // long and fails the range test here; value is overwritten even then.
  return end != text && *end == '\0' && value >= low && value <= high;
}

bool ParseSeconds(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  // "nan" fails these comparisons and "inf" the upper one, though strtod accepts both.
  return end != text && *end == '\0' && value > 0 && value <= 3600;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: qm_render_music MODULE OUT.wav [SECONDS [CHANNEL]]\n");
    return 2;
  }
  // The intro tune's nine patterns last 69.12 seconds at speed 6, so the default also takes in the
  // return to the start.
  double seconds = 75;
  long solo = -1;
  if (argc > 3 && !ParseSeconds(argv[3], seconds)) {
    std::fprintf(stderr, "qm_render_music: SECONDS must be more than 0 and at most 3600\n");
    return 2;
  }
  if (argc > 4 && !ParseInt(argv[4], 0, kChannels - 1, solo)) {
    std::fprintf(stderr, "qm_render_music: CHANNEL must be 0 to %d\n", kChannels - 1);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // A file that cannot be opened yields an empty vector, leaving the loader to refuse it.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const music::Render r = music::RenderModule(file, 16000, seconds, static_cast<int>(solo));
  // The output file is not touched unless rendering succeeded.
  if (!r.ok || !music::WriteWav(argv[2], r)) {
    std::fprintf(stderr, "qm_render_music: could not render %s\n", argv[1]);
    return 1;
  }
  return 0;
}
