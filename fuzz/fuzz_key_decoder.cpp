// The terminal key decoder on whatever bytes the fuzzer makes, fed in pieces
// whose sizes come from the input itself, with the lone-Esc timeout taken
// whenever the decoder asks for it. It must stay within its bounds, give
// only well-formed events, and come back to plain keys afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "pc/keyboard.h"

constexpr std::size_t kBigRead = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::KeyDecoder decoder;
  std::vector<host::KeyEvent> events;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < input.size()) {
    // The first byte of each piece gives its length (1..16), whether the
    // timeout passes after it, and whether it comes repeated as one read of
    // up to a megabyte (a paste, a flood).
    const auto control = static_cast<uint8_t>(input[at++]);
    const std::size_t n = std::min<std::size_t>(1 + (control & 15), input.size() - at);
    if ((control & 0x60) == 0x60 && n > 0) {
      std::string big;
      while (big.size() + n <= kBigRead) big.append(input.substr(at, n));
      decoder.Feed(big, events);
    } else {
      decoder.Feed(input.substr(at, n), events);
    }
    at += n;
    if ((control & 0x10) != 0 && decoder.WantsTimeout()) decoder.Timeout(events);
    if (decoder.Held() > host::KeyDecoder::kMaxControlString + 16) std::abort();
  }
  for (const host::KeyEvent& e : events) {
    if (e.kind == host::KeyEvent::Kind::kLock && e.lock_bit != pc::kbflag::kNumLock &&
        e.lock_bit != pc::kbflag::kCapsLock && e.lock_bit != pc::kbflag::kScrollLock) {
      std::abort();
    }
  }
  // Whatever state it is in, the end of a paste, a timeout and Enter bring
  // plain keys through again.
  events.clear();
  decoder.Feed(std::string(host::KeyDecoder::kMaxControlString + 8, '\x07') + "\x1b[201~", events);
  decoder.Timeout(events);
  events.clear();
  decoder.Feed("\rok", events);
  if (events.size() < 2 || events[events.size() - 2] != host::KeyEvent::Key('o', 0x18) ||
      events.back() != host::KeyEvent::Key('k', 0x25)) {
    std::abort();
  }
  return 0;
}
