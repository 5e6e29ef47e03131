#pragma once
// Whether this machine can play sound, and so whether the emulated PC has its
// sound card: a card sits in the machine exactly when the host's audio output
// can be opened.
#include <cstdint>
#include <optional>
#include <string>

namespace audio {

// Keeps the sound libraries from starting a D-Bus daemon that outlives the
// program: where no session bus is there to use, libdbus launches one
// (through SDL, which asks the session bus for a higher thread priority)
// and leaves it running. A missing bus is then named as an address that
// cannot be reached. Call before any thread starts.
void NoSessionBusLaunch();

// Opens the default audio output with SDL and closes it again.
bool AudioOutputAvailable();

struct CardPlace {
  bool present = true;
  uint16_t base = 0x220;
  uint8_t line = 5;
};

// Reads a card placement such as "220,5" (hexadecimal base, decimal line
// 0..15) or "none". Anything else gives no value.
std::optional<CardPlace> ParseCardPlace(const std::string& text);

}  // namespace audio
