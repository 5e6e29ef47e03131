#pragma once
// The size a 31-instrument four-channel module announces in its header:
// the header itself, the patterns up to the highest one the order list
// names, and the sample data. A file shorter than that is cut short.
#include <cstddef>
#include <cstdint>
#include <span>

namespace audio {

inline constexpr std::size_t kModHeaderBytes = 1084;
inline constexpr std::size_t kModPatternBytes = 1024;  // 64 rows x 4 channels x 4 bytes
inline constexpr int kModSamples = 31;
inline constexpr int kModOrderPositions = 128;
inline constexpr std::size_t kModSampleHeaderOffset = 20;
inline constexpr std::size_t kModSampleHeaderBytes = 30;
inline constexpr std::size_t kModOrderListOffset = 952;
inline constexpr std::size_t kModSignatureOffset = 1080;  // four bytes, not looked at

// The announced size, read from the first kModHeaderBytes of `header`;
// 0 when fewer bytes than that are given.
std::size_t AnnouncedModuleSize(std::span<const uint8_t> header);

// True when the whole file is there: a complete header and at least as many
// bytes as it announces.
bool ModuleComplete(std::span<const uint8_t> file);

}  // namespace audio
