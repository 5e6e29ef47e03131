/*
 * Decodes a caller's byte stream into key strokes, holding back an unfinished sequence between
 * calls. Feed appends to pending_ and runs Decode, which hands escape and UTF-8 sequences to their
 * helpers; a helper that returns 0 stops the loop and leaves its bytes waiting. Once Deadline has
 * passed, Expire runs the same loop with final set, where the helpers never ask for more, so the
 * buffer empties.
 */
#include "host/door_keys.h"

#include <string_view>

#include "pc/cp437.h"
#include "pc/headless.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;

pc::KeyStroke Plain(uint8_t ch) {
  return {ch, pc::ScanCodeFor(ch)};
}

struct Sequence {
  std::string_view body;  // what follows the Esc
  uint8_t scan;
};

// Final letters after "Esc [" or "Esc O", and the "Esc [ n ~" forms.
constexpr Sequence kSequences[] = {
    {"[A", 72},  {"[B", 80},  {"[C", 77},  {"[D", 75},  {"OA", 72},  {"OB", 80},
    {"OC", 77},  {"OD", 75},  {"[H", 71},  {"[F", 79},  {"OH", 71},  {"OF", 79},
    {"[K", 79},  {"[V", 73},  {"[U", 81},  {"[@", 82},  {"[1~", 71}, {"[2~", 82},
    {"[3~", 83}, {"[4~", 79}, {"[5~", 73}, {"[6~", 81}, {"[7~", 71}, {"[8~", 79},
};

bool IsFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

}  // namespace

void DoorKeyDecoder::Feed(const uint8_t* data, std::size_t n, int64_t now_ns,
                          std::vector<pc::KeyStroke>& out) {
  if (n == 0) return;
  // The wait counts from the bytes that arrived into an empty buffer; later ones do not extend it.
  if (pending_.empty()) pending_since_ns_ = now_ns;
  pending_.append(reinterpret_cast<const char*>(data), n);
  Decode(out, false);
}

void DoorKeyDecoder::Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out) {
  if (!pending_.empty() && now_ns - pending_since_ns_ >= kEscapeTimeoutNs) Decode(out, true);
}

int64_t DoorKeyDecoder::Deadline() const {
  return pending_.empty() ? -1 : pending_since_ns_ + kEscapeTimeoutNs;
}

// Returns the number of bytes used, or 0 when the sequence is not complete yet.
std::size_t DoorKeyDecoder::DecodeEscape(std::size_t i, std::vector<pc::KeyStroke>& out,
                                         bool final) {
  if (i + 1 >= pending_.size()) {
    if (!final) return 0;
    out.push_back(Plain(kEsc));
    return 1;
  }
  const char intro = pending_[i + 1];
  if (intro != '[' && intro != 'O') {
    // Only the Esc is used up; the byte after it is decoded on its own in the next round.
    out.push_back(Plain(kEsc));
    return 1;
  }
  std::size_t j = i + 2;
  while (j < pending_.size() && !IsFinal(static_cast<uint8_t>(pending_[j]))) ++j;
  if (j >= pending_.size()) {
    if (!final) return 0;
    // On expiry the rest of a cut-off sequence comes out as ordinary keys: "Esc [ 5" gives Esc, [
    // and 5.
    out.push_back(Plain(kEsc));
    return 1;
  }
  std::string body = pending_.substr(i + 1, j - i);
  // Modifier parameters ("Esc [ 1 ; 5 A", "Esc [ 3 ; 2 ~") still name the same key.
  const auto semi = body.find(';');
  if (semi != std::string::npos) {
    // Cuts from the semicolon up to the final character: "[3;2~" becomes "[3~", and "[1;5A"
    // becomes "[1A", then "[A" below, to match the table.
    body.erase(semi, body.size() - 1 - semi);
    if (body == "[1A" || body == "[1B" || body == "[1C" || body == "[1D" || body == "[1H" ||
        body == "[1F") {
      body.erase(1, 1);
    }
  }
  for (const Sequence& s : kSequences) {
    if (body == s.body) out.push_back({0, s.scan});
  }
  return j - i + 1;  // unknown sequences are swallowed whole
}

std::size_t DoorKeyDecoder::DecodeUtf8(std::size_t i, std::vector<pc::KeyStroke>& out, bool final) {
  const auto b = static_cast<uint8_t>(pending_[i]);
  // A stray continuation byte (0x80 to 0xBF) counts as length 1, so it cannot hold up the stream.
  const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (i + len > pending_.size()) {
    if (!final) return 0;
    return pending_.size() - i;  // a cut-off character is dropped
  }
  for (char c : pc::Utf8ToCp437(std::string_view(pending_).substr(i, len))) {
    out.push_back({static_cast<uint8_t>(c), 0});
  }
  return len;
}

void DoorKeyDecoder::Decode(std::vector<pc::KeyStroke>& out, bool final) {
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto b = static_cast<uint8_t>(pending_[i]);
    const bool was_after_cr = after_cr_;
    after_cr_ = false;
    std::size_t used = 1;
    if (b == '\r') {
      out.push_back(Plain(13));
      after_cr_ = true;
    } else if (b == '\n' || b == 0) {
      // An LF or NUL right after a CR is swallowed, even when it comes in a later Feed. CR LF LF
      // is two Enters, as the first LF clears the flag.
      if (!was_after_cr && b == '\n') out.push_back(Plain(13));
    } else if (b == 8 || b == 0x7F) {
      out.push_back(Plain(8));
    } else if (b == kEsc) {
      used = DecodeEscape(i, out, final);
    } else if (b >= 0x80 && utf8_) {
      used = DecodeUtf8(i, out, final);
    } else {
      out.push_back({b, b < 0x80 ? pc::ScanCodeFor(b) : uint8_t{0}});
    }
    if (used == 0) {
      after_cr_ = was_after_cr;
      break;
    }
    i += used;
  }
  pending_.erase(0, i);
}

}  // namespace host
