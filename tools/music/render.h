#pragma once
// Renders a module with libxmp, as the player mixes it, for listening and checks.
#include <cstdint>
#include <string>
#include <vector>

namespace music {

struct Render {
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  int loops = 0;                 // times the order list came round to its start
  bool ok = false;
};

// `solo`: the only channel to hear, or -1 for all; `seconds`: how much to render.
Render RenderModule(const std::vector<uint8_t>& file, int rate, double seconds, int solo = -1);

bool WriteWav(const std::string& path, const Render& render);

}  // namespace music
