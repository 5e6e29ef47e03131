// Renders a module to a WAV file: qm_render_music MODULE OUT.wav [SECONDS [CHANNEL]].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "music/render.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qm_render_music MODULE OUT.wav [SECONDS [CHANNEL]]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const double seconds = argc > 3 ? std::atof(argv[3]) : 75.0;
  const int solo = argc > 4 ? std::atoi(argv[4]) : -1;
  const music::Render r = music::RenderModule(file, 16000, seconds, solo);
  if (!r.ok || !music::WriteWav(argv[2], r)) {
    std::fprintf(stderr, "qm_render_music: could not render %s\n", argv[1]);
    return 1;
  }
  return 0;
}
