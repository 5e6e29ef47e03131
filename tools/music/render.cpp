/*
 * Plays a module held in memory through libxmp into a stereo buffer, and writes such a buffer as a
 * 16-bit PCM WAV file. The caller must check ok before using a Render, because a failed load or
 * start returns it with ok still false.
 */
#include "music/render.h"

#include <xmp.h>

#include <algorithm>
#include <cstdio>

namespace music {

Render RenderModule(const std::vector<uint8_t>& file, int rate, double seconds, int solo) {
  Render out;
  out.rate = rate;
  xmp_context ctx = xmp_create_context();
  if (ctx == nullptr) return out;
  if (xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size())) != 0) {
    xmp_free_context(ctx);
    return out;
  }
  if (xmp_start_player(ctx, rate, 0) == 0) {
    xmp_set_player(ctx, XMP_PLAYER_MIX, 30);  // the stereo spread the program's player uses
    if (solo >= 0) {
      // Mutes the other channels, so the solo one is heard as it sits in the mix.
      for (int c = 0; c < 4; ++c) xmp_channel_mute(ctx, c, c == solo ? 0 : 1);
    }
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    out.samples.resize(frames * 2);
    constexpr std::size_t kChunk = 1024;
    for (std::size_t at = 0; at < frames; at += kChunk) {
      const std::size_t n = std::min(kChunk, frames - at);
      // A frame is four bytes, two channels of 16 bits; the last chunk may be shorter. The final 0
      // lets playback run on past the song's end.
      xmp_play_buffer(ctx, out.samples.data() + at * 2, static_cast<int>(n * 4), 0);
    }
    xmp_frame_info info{};
    // Read before the player ends, while its loop count is still there.
    xmp_get_frame_info(ctx, &info);
    out.loops = info.loop_count;
    out.ok = true;
    xmp_end_player(ctx);
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

namespace {

// Shifts make the bytes little-endian on every host, as WAV requires.
void Put32(std::FILE* f, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

void Put16(std::FILE* f, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

}  // namespace

bool WriteWav(const std::string& path, const Render& render) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t data_bytes = static_cast<uint32_t>(render.samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own eight bytes: 36 is the rest of the header.
  Put32(f, 36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 2);
  Put32(f, static_cast<uint32_t>(render.rate));
  Put32(f, static_cast<uint32_t>(render.rate) * 4);
  Put16(f, 4);
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, data_bytes);
  for (int16_t s : render.samples) Put16(f, static_cast<uint16_t>(s));
  // Closing flushes buffered data, so a full disk can first show here.
  return std::fclose(f) == 0;
}

}  // namespace music
