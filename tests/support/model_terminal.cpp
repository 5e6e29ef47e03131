/*
 * Turns a byte stream into a grid of coloured cells, one byte at a time. Feed passes each byte to
 * Step, which picks a handler by state_; text goes through Ground to Put, while a sequence gathers
 * in seq_ until its last byte sends it to Csi, Osc or LinuxPalette. Those change the pen, cursor,
 * cells, modes or palette. All progress lives in members, so input may be split at any byte. Cells
 * store palette indexes, which Shown resolves when asked, and whatever is not understood goes to
 * Note.
 */
#include "support/model_terminal.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "pc/cp437.h"

namespace qmtest {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18, kSub = 0x1A;  // cancel a sequence
// A real terminal keeps no more of a sequence than this either.
constexpr std::size_t kMaxSequence = 4096;
constexpr std::size_t kUnexpectedKept = 8;
constexpr std::size_t kShownOfSequence = 60;
constexpr int kMaxParameter = 99999;
// The private modes the program writes.
constexpr int kKnownModes[] = {25, 33, 2004, 2026};
constexpr int kIceMode = 33;

// Escape as ESC and other bytes that do not print as \xNN.
std::string Visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == kEsc) {
      out += "ESC";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Gives at least one part, since empty text yields one empty part, and keeps empty parts: "1;;2"
// gives three. The parts are views into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A number of 1 to `max_digits` digits in this base; nullopt for anything else.
std::optional<uint32_t> Number(std::string_view text, int base, std::size_t max_digits) {
  // The digit limit also keeps the value within 32 bits; callers ask for at most six hex or three
  // decimal digits.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  return value;
}

// "rgb:r/g/b" with one to four hex digits a channel, as 0xRRGGBB.
std::optional<uint32_t> RgbColour(std::string_view text) {
  if (!text.starts_with("rgb:")) return std::nullopt;
  const std::vector<std::string_view> channels = Split(text.substr(4), '/');
  if (channels.size() != 3) return std::nullopt;
  uint32_t rgb = 0;
  for (const std::string_view channel : channels) {
    const std::optional<uint32_t> v = Number(channel, 16, 4);
    if (!v) return std::nullopt;
    // Each channel is scaled by its own digit count, rounding to nearest: "8" gives (8 * 255 + 7)
    // / 15 = 136, or 0x88, while "8000" gives 0x80.
    const uint32_t max = (1u << (4 * channel.size())) - 1;
    rgb = (rgb << 8) | ((*v * 255 + max / 2) / max);
  }
  return rgb;
}

bool IsHexDigit(uint8_t b) {
  const char c = static_cast<char>(b);
  return Number({&c, 1}, 16, 1).has_value();
}

}  // namespace

ModelTerminal::ModelTerminal(Dialect dialect, int columns, int rows)
    : dialect_(dialect), columns_(std::max(columns, 1)), rows_(std::max(rows, 1)) {
  // The pen must be set before the grid is filled, because Blank takes its colours from it.
  ResetPen();
  cells_.assign(static_cast<std::size_t>(columns_ * rows_), Blank());
  modes_[25] = true;
}

void ModelTerminal::Feed(std::string_view bytes) {
  for (const char c : bytes) Step(static_cast<uint8_t>(c));
}

const ModelTerminal::Cell& ModelTerminal::At(int x, int y) const {
  if (x < 1 || x > columns_ || y < 1 || y > rows_) {
    throw std::out_of_range("no cell " + std::to_string(x) + "," + std::to_string(y));
  }
  return cells_[static_cast<std::size_t>((y - 1) * columns_ + (x - 1))];
}

std::string ModelTerminal::Text(int y) const {
  std::string text;
  for (int x = 1; x <= columns_; ++x) pc::AppendUtf8(text, At(x, y).glyph);
  return text;
}

uint32_t ModelTerminal::Shown(TermColor color, bool foreground) const {
  switch (color.kind) {
    case TermColor::kRgb:
      return color.value;
    case TermColor::kIndex:
      // Looked up at the time of asking, so a palette change recolours cells written earlier.
      // Entry 9, never set, gives kOwnColor + 9.
      return palette_.at(color.value).value_or(kOwnColor + color.value);
    default:
      return foreground ? kDefaultForeground : kDefaultBackground;
  }
}

std::optional<uint32_t> ModelTerminal::PaletteEntry(int index) const {
  return palette_.at(static_cast<std::size_t>(index));
}

bool ModelTerminal::ModeSet(int mode) const {
  const auto it = modes_.find(mode);
  return it != modes_.end() && it->second;
}

std::string ModelTerminal::Unexpected() const {
  if (unexpected_count_ == 0) return {};
  std::string text = std::to_string(unexpected_count_) + " not understood";
  for (const std::string& what : unexpected_) text += "; " + what;
  // The count is an int and the size unsigned; cmp_greater compares them without converting the
  // sign.
  if (std::cmp_greater(unexpected_count_, unexpected_.size())) text += "; ...";
  return text;
}

void ModelTerminal::Note(std::string_view what, std::string_view why) {
  ++unexpected_count_;
  if (unexpected_.size() < kUnexpectedKept) {
    // Cut by raw bytes before escaping, so the readable text can be longer than the limit: one
    // byte may become four characters, as in \x07.
    std::string shown = Visible(what.substr(0, kShownOfSequence));
    if (what.size() > kShownOfSequence) shown += "...";
    unexpected_.push_back(shown + ": " + std::string(why));
  }
}

void ModelTerminal::Begin(State state, uint8_t b) {
  seq_.assign(1, static_cast<char>(b));
  seq_too_long_ = false;
  state_ = state;
}

void ModelTerminal::Append(uint8_t b) {
  // Bytes past the limit are dropped but the state stays, so the tail of an overlong sequence is
  // still swallowed rather than drawn. Csi and Osc look at the flag and refuse the whole sequence.
  if (seq_.size() < kMaxSequence) {
    seq_ += static_cast<char>(b);
  } else {
    seq_too_long_ = true;
  }
}

// A byte that may not stand inside the sequence so far ends it unfinished;
// it then counts on its own (CAN and SUB only cancel).
void ModelTerminal::Abandon(uint8_t b) {
  // Noted first, because Begin overwrites seq_ when the byte is an Esc.
  Note(seq_, "cut short");
  state_ = State::kGround;
  if (b == kEsc) {
    Begin(State::kEscape, b);
  } else if (b != kCan && b != kSub) {
    Ground(b);
  }
}

void ModelTerminal::Step(uint8_t b) {
  switch (state_) {
    case State::kGround:
      Ground(b);
      return;
    case State::kEscape:
      Escape(b);
      return;
    case State::kCsi:
      // Parameters, markers and intermediate bytes lie in 0x20 to 0x3F; a byte from 0x40 to 0x7E
      // is the final one and runs the sequence.
      if (b >= 0x20 && b <= 0x3F) {
        Append(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        Append(b);
        state_ = State::kGround;
        Csi(static_cast<char>(b));
      } else {
        Abandon(b);
      }
      return;
    case State::kLinuxPalette:
      // This form has no terminator: its end is known only by length, so text may follow the last
      // digit directly.
      if (!IsHexDigit(b)) {
        Abandon(b);
        return;
      }
      Append(b);
      if (seq_.size() == 10) {  // Esc ] P n rr gg bb
        state_ = State::kGround;
        LinuxPalette();
      }
      return;
    case State::kOsc:
    case State::kString:
      StringByte(b);
      return;
    case State::kOscEscape:
    case State::kStringEscape:
      StringEnd(b);
      return;
  }
}

// A byte of an OSC or another control string, which runs to the string
// terminator (Esc \; an OSC may end with BEL too).
void ModelTerminal::StringByte(uint8_t b) {
  const bool osc = state_ == State::kOsc;
  // A length of 2 means that only Esc ] has been read. Further on, P and R are ordinary bytes of
  // the string.
  if (osc && seq_.size() == 2 && b == 'P') {
    Append(b);
    state_ = State::kLinuxPalette;
  } else if (osc && seq_.size() == 2 && b == 'R') {  // the Linux console's palette reset
    // Only the console's 16 entries are reset; those from 16 up keep what OSC 4 gave them.
    std::fill(palette_.begin(), palette_.begin() + 16, std::nullopt);
    state_ = State::kGround;
  } else if (osc && b == 0x07) {
    state_ = State::kGround;
    Osc();
  } else if (b == kEsc) {
    // The Esc is not appended, so the terminator never becomes part of the string that Osc reads.
    state_ = osc ? State::kOscEscape : State::kStringEscape;
  } else if (b == kCan || b == kSub) {
    Abandon(b);
  } else {
    Append(b);
  }
}

// After an Esc inside a control string: its end, or a new sequence.
void ModelTerminal::StringEnd(uint8_t b) {
  if (b != '\\') {
    // Abandon reports the string and starts a new sequence with the Esc, then Step treats b as its
    // second byte. An OSC broken off by Esc [ m thus still runs the CSI m.
    Abandon(kEsc);
    Step(b);
    return;
  }
  const bool osc = state_ == State::kOscEscape;
  state_ = State::kGround;
  if (osc) {
    Osc();
  } else {
    Note(seq_, "a control string it does not take");
  }
}

void ModelTerminal::Escape(uint8_t b) {
  // After an intermediate byte these introducers lose their meaning. Esc ( B is collected whole
  // and noted, so that the B is not drawn as text.
  const bool bare = seq_.size() == 1;
  if (bare && b == '[') {
    Append(b);
    state_ = State::kCsi;
  } else if (bare && b == ']') {
    Append(b);
    state_ = State::kOsc;
  } else if (bare && (b == 'P' || b == '_' || b == '^' || b == 'X')) {
    Append(b);
    state_ = State::kString;
  } else if (b >= 0x20 && b <= 0x2F) {  // an intermediate byte
    Append(b);
  } else if (b >= 0x30 && b <= 0x7E) {
    Append(b);
    state_ = State::kGround;
    Note(seq_, "an escape sequence it does not know");
  } else {
    Abandon(b);
  }
}

void ModelTerminal::Ground(uint8_t b) {
  // An unfinished character gets even Esc and control bytes first, so that it is reported before
  // they take effect. ANSI-BBS input never gets here with bytes owing, as its high bytes go
  // straight through CP437.
  if (utf8_need_ > 0) {
    Utf8Byte(b);
  } else if (b == kEsc) {
    Begin(State::kEscape, b);
  } else if (b < 0x20 || b == 0x7F) {
    Control(b);
  } else if (b < 0x80) {
    Put(b);
  } else if (Ansi()) {
    Put(pc::kCp437ToUnicode[b]);
  } else {
    Utf8Byte(b);
  }
}

void ModelTerminal::Utf8Byte(uint8_t b) {
  if (utf8_need_ > 0) {
    if ((b & 0xC0) != 0x80) {
      // The count must be cleared before b goes back to Ground, which would otherwise send it here
      // again without end. The bytes E2 41 give a replacement character and then A.
      utf8_need_ = 0;
      Note(utf8_bytes_, "a UTF-8 character cut short");
      Put(U'\uFFFD');
      Ground(b);
      return;
    }
    utf8_bytes_ += static_cast<char>(b);
    // Each further byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
    utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
    if (--utf8_need_ > 0) return;
    const std::size_t length = utf8_bytes_.size();
    // The least value each length may carry; smaller ones are overlong forms. E0 82 80 decodes to
    // 0x80, below 0x800, and is refused, as are surrogates and values above 0x10FFFF.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (utf8_cp_ < least || utf8_cp_ > 0x10FFFF || (utf8_cp_ >= 0xD800 && utf8_cp_ <= 0xDFFF)) {
      Note(utf8_bytes_, "not UTF-8");
      Put(U'\uFFFD');
    } else {
      Put(utf8_cp_);
    }
    return;
  }
  utf8_bytes_.assign(1, static_cast<char>(b));
  // C0 and C1 could only start overlong forms and F5 upwards would pass 0x10FFFF, so they fall to
  // the last branch along with stray continuation bytes.
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_need_ = 1;
    utf8_cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_need_ = 2;
    utf8_cp_ = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_need_ = 3;
    utf8_cp_ = b & 0x07;
  } else {
    Note(utf8_bytes_, "not UTF-8");
    Put(U'\uFFFD');
  }
}

void ModelTerminal::Control(uint8_t b) {
  switch (b) {
    case 0x00:  // padding
      return;
    case '\r':
      MoveTo(1, y_);
      return;
    case '\n':
      // A wrap still pending is dropped, or the next glyph would move down a second row. The
      // column stays as it is.
      wrap_pending_ = false;
      LineFeed();
      return;
    case 0x07:
      ++bells_;
      return;
    default:
      break;
  }
  // NUL, CR, LF and BEL have been handled by now, so they work even when controls are dropped.
  if (drop_controls_) return;
  if (b == 0x08) {
    MoveTo(x_ - 1, y_);
  } else if (b == 0x09) {
    // Tab stops are at columns 9, 17, 25 and so on: column 9 goes to 17. On 80 columns, 78 gives
    // 81, which MoveTo clamps to 80.
    MoveTo((x_ - 1) / 8 * 8 + 9, y_);
  } else if (Ansi() && b == 0x0C) {  // a BBS terminal clears the screen for a form feed
    Erase(1, 1, columns_, rows_);
    MoveTo(1, 1);
  } else if (Ansi()) {  // the other control bytes are glyphs to ANSI.SYS
    Put(pc::kCp437ToUnicode[b]);
  } else if (b == 0x0B || b == 0x0C) {  // as xterm: a line feed
    wrap_pending_ = false;
    LineFeed();
  } else {
    Note(std::string(1, static_cast<char>(b)), "a control it passes over");
  }
}

void ModelTerminal::Put(char32_t glyph) {
  // On 80 columns the 80th glyph leaves x_ at 80 with the flag set; the 81st first moves to column
  // 1 of the next row. Only the modern dialect sets the flag, so a wrap is counted once in either
  // dialect.
  if (wrap_pending_) {
    wrap_pending_ = false;
    ++wraps_;
    NextRow();
  }
  // With iCE colours on, blink is already spent on the background by PenBg, so the cell itself
  // does not blink.
  Mutable(x_, y_) = {glyph, PenFg(), PenBg(), blink_ && !(Ansi() && ice_)};
  if (x_ < columns_) {
    ++x_;
  } else if (Ansi()) {
    ++wraps_;
    NextRow();
  } else {
    wrap_pending_ = true;
  }
}

void ModelTerminal::NextRow() {
  x_ = 1;
  LineFeed();
}

void ModelTerminal::LineFeed() {
  if (y_ < rows_) {
    ++y_;
    return;
  }
  ++scrolls_;
  const auto row = static_cast<std::ptrdiff_t>(columns_);
  // Every row moves up by one and the top one is lost. The new bottom row takes the pen's current
  // colours, not the defaults.
  std::move(cells_.begin() + row, cells_.end(), cells_.begin());
  std::fill(cells_.end() - row, cells_.end(), Blank());
}

void ModelTerminal::MoveTo(int x, int y) {
  x_ = std::clamp(x, 1, columns_);
  y_ = std::clamp(y, 1, rows_);
  wrap_pending_ = false;
}

void ModelTerminal::Erase(int from_x, int from_y, int to_x, int to_y) {
  // Both ends are inclusive and the cells between them run on in reading order, not as a
  // rectangle. On 80 columns, (5,2) to (80,2) fills offsets 84 up to but not including 160.
  const auto from = static_cast<std::ptrdiff_t>((from_y - 1) * columns_ + (from_x - 1));
  const auto to = static_cast<std::ptrdiff_t>((to_y - 1) * columns_ + to_x);
  std::fill(cells_.begin() + from, cells_.begin() + to, Blank());
  wrap_pending_ = false;
}

void ModelTerminal::InsertBlanks(int count) {
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>((y_ - 1) * columns_);
  const auto at = row + (x_ - 1), end = row + columns_;
  // No more blanks than cells left in the row: at column 79 of 80, a count of 5 inserts 2. What is
  // pushed past the right edge is lost.
  const auto n = std::min<std::ptrdiff_t>(count, end - at);
  // Source and target overlap, so the copy has to run from the right.
  std::move_backward(at, end - n, end);
  std::fill(at, at + n, Blank());
  wrap_pending_ = false;
}

void ModelTerminal::ResetPen() {
  // An ANSI-BBS terminal has no default colours but white on black.
  fg_ = Ansi() ? TermColor::Index(7) : TermColor{};
  bg_ = Ansi() ? TermColor::Index(0) : TermColor{};
  bold_ = blink_ = false;
}

TermColor ModelTerminal::PenFg() const {
  TermColor c = fg_;
  // Brightness is added when the pen is used and fg_ keeps the plain index. So 1;31 and 31;1 both
  // give index 9, and a later 22 brings back 1.
  if (bold_ && c.kind == TermColor::kIndex && c.value < 8) c.value += 8;
  return c;
}

TermColor ModelTerminal::PenBg() const {
  TermColor c = bg_;
  if (Ansi() && ice_ && blink_ && c.kind == TermColor::kIndex && c.value < 8) c.value += 8;
  return c;
}

// Parameters are numbers between semicolons, an empty one 0; a private
// marker (? > = <) may lead.
void ModelTerminal::Csi(char final) {
  if (seq_too_long_) {
    Note(seq_, "too long for a control sequence");
    return;
  }
  // Drops Esc [ in front and the final byte behind: Esc [ 12;5 H leaves "12;5".
  std::string_view p = std::string_view(seq_).substr(2, seq_.size() - 3);
  char marker = 0;
  if (!p.empty() && p[0] >= 0x3C && p[0] <= 0x3F) {
    marker = p[0];
    p.remove_prefix(1);
  }
  // Starts with one zero, so n[0] exists even without parameters, and a bare CSI m reads as 0, a
  // reset.
  std::vector<int> n(1, 0);
  for (const char c : p) {
    if (c == ';') {
      n.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Capping after each digit keeps the next step small: at most 99999 * 10 + 9, well within an
      // int.
      n.back() = std::min(n.back() * 10 + (c - '0'), kMaxParameter);
    } else {
      Note(seq_, "parameters it does not read");
      return;
    }
  }
  if (marker == '?' && (final == 'h' || final == 'l')) {
    PrivateMode(n, final == 'h');
    return;
  }
  if (marker != 0) {
    Note(seq_, "a query or mode it does not take");
    return;
  }
  // For moves and inserts, a missing or zero parameter counts as 1.
  const auto count = [&n](std::size_t i) { return i < n.size() && n[i] > 0 ? n[i] : 1; };
  switch (final) {
    case 'm':
      Sgr(n);
      return;
    case 'H':
    case 'f':
      if (n.size() > 2 || count(0) > rows_ || count(1) > columns_) {
        // Noted, yet still carried out: with 25 rows, a move to row 30 ends on row 25. The
        // relative moves below clamp without a note.
        Note(seq_, "a move off the screen");
      }
      MoveTo(count(1), count(0));
      return;
    case 'A':
      MoveTo(x_, y_ - count(0));
      return;
    case 'B':
      MoveTo(x_, y_ + count(0));
      return;
    case 'C':
      MoveTo(x_ + count(0), y_);
      return;
    case 'D':
      MoveTo(x_ - count(0), y_);
      return;
    case 'J':
      EraseIn(true, n[0]);
      return;
    case 'K':
      EraseIn(false, n[0]);
      return;
    case '@':
      InsertBlanks(count(0));
      return;
    default:
      Note(seq_, "a control sequence it does not know");
  }
}

// CSI J (the screen) and CSI K (the cursor's row): 0 from the cursor on, 1
// up to it, 2 all.
void ModelTerminal::EraseIn(bool screen, int how) {
  const int first_row = screen ? 1 : y_, last_row = screen ? rows_ : y_;
  switch (how) {
    case 0:
      // For the row form last_row is the cursor's own row, so one call serves both forms.
      Erase(x_, y_, columns_, last_row);
      return;
    case 1:
      Erase(1, first_row, x_, y_);
      return;
    case 2:
      Erase(1, first_row, columns_, last_row);
      if (screen && Ansi()) MoveTo(1, 1);  // ANSI.SYS homes the cursor too
      return;
    default:
      Note(seq_, "an erase it does not know");
  }
}

void ModelTerminal::PrivateMode(const std::vector<int>& n, bool set) {
  for (const int mode : n) {
    // An unknown mode is skipped alone; the others in the same sequence still take effect.
    if (std::find(std::begin(kKnownModes), std::end(kKnownModes), mode) == std::end(kKnownModes)) {
      Note(seq_, "a mode it does not know");
      continue;
    }
    modes_[mode] = set;
    if (mode == kIceMode) ice_ = set;
  }
}

// What follows a parameter it does not take cannot be trusted: the rest of
// the sequence is passed over.
void ModelTerminal::Sgr(const std::vector<int>& n) {
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int v = n[i];
    if (v == 0) {
      ResetPen();
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 5) {
      blink_ = true;
    } else if (v >= 30 && v <= 37) {
      fg_ = TermColor::Index(static_cast<uint32_t>(v - 30));
    } else if (v >= 40 && v <= 47) {
      bg_ = TermColor::Index(static_cast<uint32_t>(v - 40));
    } else if (Ansi()) {
      Note(seq_, "no such colour or attribute on an ANSI-BBS terminal");
      return;
    } else if (v == 22) {
      bold_ = false;
    } else if (v == 25) {
      blink_ = false;
    } else if (v == 39) {
      fg_ = {};
    } else if (v == 49) {
      bg_ = {};
    } else if (v >= 90 && v <= 97) {
      fg_ = TermColor::Index(static_cast<uint32_t>(v - 90 + 8));
    } else if (v >= 100 && v <= 107) {
      bg_ = TermColor::Index(static_cast<uint32_t>(v - 100 + 8));
    } else if ((v == 38 || v == 48) && ExtendedColor(n, i, v == 38 ? fg_ : bg_)) {
      continue;
    } else {
      Note(seq_, "a colour or attribute it does not know");
      return;
    }
  }
}

// 38 / 48 followed by 5;n (the 256-colour set) or 2;r;g;b (24 bits).
bool ModelTerminal::ExtendedColor(const std::vector<int>& n, std::size_t& i, TermColor& out) {
  // Parameters after the 38 or 48, checked before any of them is read. In 38;5;200;1, i goes from
  // 0 to 2 and the loop's own step then reaches the 1.
  const std::size_t left = n.size() - i - 1;
  if (left >= 2 && n[i + 1] == 5 && n[i + 2] <= 255) {
    out = TermColor::Index(static_cast<uint32_t>(n[i + 2]));
    i += 2;
    return true;
  }
  if (left >= 4 && n[i + 1] == 2 && std::max({n[i + 2], n[i + 3], n[i + 4]}) <= 255) {
    out = TermColor::Rgb(static_cast<uint32_t>((n[i + 2] << 16) | (n[i + 3] << 8) | n[i + 4]));
    i += 4;
    return true;
  }
  return false;
}

void ModelTerminal::Osc() {
  const std::string_view body = std::string_view(seq_).substr(2);
  if (seq_too_long_) {
    Note(seq_, "too long for an OSC");
  } else if (body.starts_with("4;")) {
    OscPalette(body.substr(2));
  } else if (body == "104" || body.starts_with("104;")) {
    // Passes what follows "104": nothing at all, or a list that still has its leading semicolon.
    OscPaletteReset(body.substr(3));
  } else {
    Note(seq_, "an OSC it does not know");
  }
}

// OSC 4: index;colour pairs.
void ModelTerminal::OscPalette(std::string_view entries) {
  const std::vector<std::string_view> parts = Split(entries, ';');
  // Only the odd part is lost; complete pairs before it are still applied.
  if (parts.size() % 2 != 0) Note(seq_, "a palette index without a colour");
  for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
    const std::optional<uint32_t> index = Number(parts[k], 10, 3);
    const std::optional<uint32_t> rgb = RgbColour(parts[k + 1]);
    if (!index || *index > 255 || !rgb) {
      Note(seq_, "a palette entry it does not read");
      continue;
    }
    palette_[*index] = rgb;
  }
}

// OSC 104: every entry back to the terminal's own, or those listed.
void ModelTerminal::OscPaletteReset(std::string_view list) {
  if (list.empty() || list == ";") {
    palette_.fill(std::nullopt);
    return;
  }
  for (const std::string_view part : Split(list.substr(1), ';')) {
    // A bad index does not stop the rest of the list from being reset.
    const std::optional<uint32_t> index = Number(part, 10, 3);
    if (!index || *index > 255) {
      Note(seq_, "a palette index it does not read");
      continue;
    }
    palette_[*index] = std::nullopt;
  }
}

// Esc ] P n rrggbb: entry n (one hex digit) of the Linux console's 16.
void ModelTerminal::LinuxPalette() {
  const std::string_view digits = std::string_view(seq_).substr(3);
  // Step let only hex digits in and waited for all seven, so both numbers exist. The digits
  // 1ff0000 set entry 1 to 0xFF0000.
  palette_[*Number(digits.substr(0, 1), 16, 1)] = *Number(digits.substr(1), 16, 6);
}

}  // namespace qmtest
