// The terminal key decoder on whatever bytes the fuzzer makes, fed two ways:
// in pieces whose sizes and timeouts the input chooses piece by piece (with a
// piece now and then repeated as one read of up to a megabyte, a paste or a
// flood), and the same bytes again in reads of one size with the lone-Esc
// timeout striking every other read. Either way the decoder must stay within
// its bounds, give only well-formed events and come back to plain keys
// afterwards; and where no timeout struck and nothing was repeated, both ways
// give the same keys, for the terminal decides where its reads end, not the
// caller.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQM_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_key_decoder
//   ./build-fuzz/fuzz/fuzz_key_decoder
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "pc/keyboard.h"

namespace {

constexpr std::size_t kBigRead = 1 << 20;

// One decoder and everything it gave, checked after every read.
class Feeding {
 public:
  void Feed(std::string_view bytes) {
    decoder_.Feed(bytes, events_);
    if (decoder_.Held() > host::KeyDecoder::kMaxControlString + 16) std::abort();
  }
  // The same bytes over and over as one read of up to a megabyte.
  void FeedRepeated(std::string_view bytes) {
    std::string big;
    while (big.size() + bytes.size() <= kBigRead) big.append(bytes);
    Feed(big);
    repeated_ = true;
  }
  void Timeout() {
    timed_out_ = timed_out_ || decoder_.WantsTimeout();
    decoder_.Timeout(events_);
  }
  // Whether what it gave depends on nothing but the bytes.
  bool OnlyBytes() const { return !timed_out_ && !repeated_; }
  const std::vector<host::KeyEvent>& events() const { return events_; }

  // Every lock event names a lock key; and whatever state the decoder is in,
  // the end of a paste, a timeout and Enter bring plain keys through again.
  void Finish() {
    for (const host::KeyEvent& e : events_) {
      if (e.kind == host::KeyEvent::Kind::kLock && e.lock_bit != pc::kbflag::kNumLock &&
          e.lock_bit != pc::kbflag::kCapsLock && e.lock_bit != pc::kbflag::kScrollLock) {
        std::abort();
      }
    }
    events_.clear();
    decoder_.Feed(std::string(host::KeyDecoder::kMaxControlString + 8, '\x07') + "\x1b[201~",
                  events_);
    decoder_.Timeout(events_);
    events_.clear();
    decoder_.Feed("\rok", events_);
    if (events_.size() < 2 || events_[events_.size() - 2] != host::KeyEvent::Key('o', 0x18) ||
        events_.back() != host::KeyEvent::Key('k', 0x25)) {
      std::abort();
    }
  }

 private:
  host::KeyDecoder decoder_;
  std::vector<host::KeyEvent> events_;
  bool timed_out_ = false;
  bool repeated_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte plans the even reads: their size (1..16), whether the
  // timeout strikes after every other one, and whether all the bytes come
  // first as one read of up to a megabyte.
  const uint8_t plan = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  // Piece by piece: the first byte of each gives its length (1..16), whether
  // the timeout passes after it, and whether it comes as one big read.
  Feeding pieces;
  std::string bytes;  // what the pieces carried, each once
  for (std::size_t at = 0; at < input.size();) {
    const auto control = static_cast<uint8_t>(input[at++]);
    const std::size_t n = std::min<std::size_t>(1 + (control & 15), input.size() - at);
    const std::string_view piece = input.substr(at, n);
    if ((control & 0x60) == 0x60 && n > 0) {
      pieces.FeedRepeated(piece);
    } else {
      pieces.Feed(piece);
    }
    bytes.append(piece);
    at += n;
    if ((control & 0x10) != 0) pieces.Timeout();
  }

  // The same bytes in reads of one size.
  Feeding even;
  const std::size_t size_of_read = 1 + (plan & 15);
  if ((plan & 0x40) != 0 && !bytes.empty()) even.FeedRepeated(bytes);
  for (std::size_t at = 0; at < bytes.size(); at += size_of_read) {
    even.Feed(std::string_view(bytes).substr(at, size_of_read));
    if ((plan & 0x80) != 0 && ((at / size_of_read) & 1) != 0) even.Timeout();
  }

  if (pieces.OnlyBytes() && even.OnlyBytes() && pieces.events() != even.events()) std::abort();
  even.Timeout();
  pieces.Finish();
  even.Finish();
  return 0;
}
