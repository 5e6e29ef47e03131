// Whole-program sessions on the headless machine, the keys taken from the
// fuzzer's input: most bytes are keys; 0 makes the next byte an extended
// key's scan code; 0xFF makes the next byte a command (a pause, a lock key,
// a pasted burst of what follows, or a break).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/headless.h"
#include "support/test_machine.h"

namespace {

void Script(qmtest::HeadlessBackend& b, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte == 0 && i + 1 < size) {
      b.Extended(data[++i]);
    } else if (byte == 0xFF && i + 1 < size) {
      const uint8_t cmd = data[++i];
      switch (cmd & 3) {
        case 0:
          b.Wait(static_cast<uint32_t>(cmd) * 8);
          break;
        case 1:
          b.ToggleLock(static_cast<uint8_t>(0x10 << ((cmd >> 2) % 3)));
          break;
        case 2: {
          const size_t n = std::min<size_t>(cmd >> 2, size - i - 1);
          b.Paste(std::string_view(reinterpret_cast<const char*>(data + i + 1), n));
          i += n;
          break;
        }
        default:
          b.Break();
          break;
      }
    } else {
      b.Key({byte, pc::ScanCodeFor(byte)});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qmtest::TestMachine t;  // the answer files stay in its memory
  t.backend.SetKeepFrames(false);
  t.backend.SetIdleLimit(2000);
  Script(t.backend, data, size);
  const bool detect = size > 0 && (data[0] & 1) != 0;
  const int code = t.Run(detect ? std::vector<std::string>{} : std::vector<std::string>{"/N"});
  if (code != 0 && code != 255 && code != qmtest::HeadlessBackend::kScriptEnded) std::abort();
  return 0;
}
