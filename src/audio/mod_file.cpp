/*
 * Adds up the size a module's header announces, and judges a file complete when it holds at least
 * that many bytes.
 */
#include "audio/mod_file.h"

#include <algorithm>

namespace audio {

std::size_t AnnouncedModuleSize(std::span<const uint8_t> header) {
  if (header.size() < kModHeaderBytes) return 0;
  std::size_t samples = 0;
  for (int i = 0; i < kModSamples; ++i) {
    const std::size_t at =
        kModSampleHeaderOffset + static_cast<std::size_t>(i) * kModSampleHeaderBytes + 22;
    // Sample lengths are big-endian counts of 16-bit words: bytes 01 00 mean 256 words, so 512
    // bytes.
    const std::size_t words = (static_cast<std::size_t>(header[at]) << 8) | header[at + 1];
    samples += words * 2;
  }
  int highest = 0;
  for (int i = 0; i < kModOrderPositions; ++i) {
    highest = std::max<int>(highest, header[kModOrderListOffset + static_cast<std::size_t>(i)]);
  }
  // Patterns count from 0, so a highest entry of 0 still means one stored pattern.
  const std::size_t patterns = static_cast<std::size_t>(highest) + 1;
  return kModHeaderBytes + patterns * kModPatternBytes + samples;
}

bool ModuleComplete(std::span<const uint8_t> file) {
  const std::size_t announced = AnnouncedModuleSize(file);
  return announced != 0 && file.size() >= announced;
}

}  // namespace audio
