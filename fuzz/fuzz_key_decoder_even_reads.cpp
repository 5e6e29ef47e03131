// libFuzzer target for the terminal key decoder: any bytes, split anywhere,
// with timeouts anywhere, must decode without a fault and hold little.
//   cmake -S . -B build-fuzz -DQM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build-fuzz --target fuzz_key_decoder_even_reads
//   ./build-fuzz/fuzz/fuzz_key_decoder_even_reads
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads and where the
  // Esc timeout strikes.
  const uint8_t plan = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  host::KeyDecoder decoder;
  std::vector<host::KeyEvent> events;
  const std::size_t piece = 1 + (plan & 15);
  // With bit 6 the input also comes repeated as one read of up to a megabyte.
  if ((plan & 0x40) != 0 && !bytes.empty()) {
    std::string big;
    while (big.size() + bytes.size() <= (1u << 20)) big.append(bytes);
    decoder.Feed(big, events);
  }
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece), events);
    if ((plan & 0x80) != 0 && ((at / piece) & 1) != 0) decoder.Timeout(events);
    if (decoder.Held() > host::KeyDecoder::kMaxControlString + 16) std::abort();
  }
  decoder.Timeout(events);
  for (const host::KeyEvent& e : events) {
    if (e.kind == host::KeyEvent::Kind::kLock && e.lock_bit != 0x10 && e.lock_bit != 0x20 &&
        e.lock_bit != 0x40) {
      std::abort();
    }
  }
  return 0;
}
