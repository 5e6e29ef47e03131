#pragma once
// A model of the terminal at the other end, for tests: it plays back the
// bytes the program writes and keeps the grid of glyphs and colours a person
// would see there. It speaks either dialect the program writes:
//  - modern: UTF-8; 24-bit, 256-colour and 16-colour SGR with "bold off" and
//    the default colours; the palette through OSC 4 (reset with OSC 104) or
//    the Linux console's ESC ] P (reset with ESC ] R); synchronized output
//    and the other private modes as state. Writing the last column leaves
//    the cursor there until the next glyph (xterm's pending wrap).
//  - ANSI-BBS: CP437 bytes; the 16 colours with bold for bright foregrounds
//    and, once iCE colours are on (CSI ? 33 h), blink for bright backgrounds;
//    no "bold off" or default colours, so a reset is white on black. Writing
//    the last column moves the cursor on at once, and on the bottom row that
//    scrolls, as ANSI.SYS does.
// Input may stop anywhere: a sequence or character cut off at the end of one
// Feed goes on with the next. What the model does not understand (an unknown
// or malformed sequence, a colour its dialect has not, bytes that are not
// UTF-8, a stray control) is otherwise passed over and kept in Unexpected()
// for a test to see.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

// A colour as the terminal holds it for a cell.
struct TermColor {
  enum Kind : uint8_t { kDefault, kIndex, kRgb };
  Kind kind = kDefault;
  uint32_t value = 0;  // the palette index, or 0xRRGGBB
  bool operator==(const TermColor&) const = default;
  static TermColor Index(uint32_t index) { return {kIndex, index}; }
  static TermColor Rgb(uint32_t rgb) { return {kRgb, rgb}; }
};

class ModelTerminal {
 public:
  enum class Dialect { kModern, kAnsiBbs };
  struct Cell {
    char32_t glyph = U' ';
    // Bold (and, with iCE colours, blink) already turned into the bright
    // palette index, as the terminal shows it.
    TermColor fg, bg;
    bool blink = false;  // blinks (blink without iCE colours)
  };
  // What Shown() gives for a colour the terminal was never told in RGB;
  // none of them is a 24-bit colour.
  static constexpr uint32_t kOwnColor = 1u << 24;  // + n: palette entry n as the terminal had it
  static constexpr uint32_t kDefaultForeground = 2u << 24;
  static constexpr uint32_t kDefaultBackground = kDefaultForeground + 1;

  explicit ModelTerminal(Dialect dialect, int columns = 80, int rows = 25);

  void Feed(std::string_view bytes);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // 1-based; outside the screen it throws std::out_of_range.
  const Cell& At(int x, int y) const;
  // The row's glyphs in UTF-8.
  std::string Text(int y) const;
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }

  // The colour a cell shows for one of its colours: 0xRRGGBB where the
  // terminal was told it, else kOwnColor + index or the default colour.
  uint32_t Shown(TermColor color, bool foreground) const;
  // A palette entry the program set; none where the terminal keeps its own.
  std::optional<uint32_t> PaletteEntry(int index) const;
  // A private mode (CSI ? n h / l): 25 the cursor shows, 33 iCE colours,
  // 2004 bracketed paste, 2026 synchronized output.
  bool ModeSet(int mode) const;

  int scrolls() const { return scrolls_; }  // rows the screen scrolled up
  // Times writing past the last column took the cursor on to the next row.
  int wraps() const { return wraps_; }
  int bells() const { return bells_; }
  // Empty when everything fed was understood; else how many things were not
  // and the first few of them, as readable text.
  std::string Unexpected() const;
  // A sequence or character is cut off at the end of what was fed.
  bool Unfinished() const { return state_ != State::kGround || utf8_need_ > 0; }

  // A caller's terminal behind a BBS that turns CP437 into UTF-8 and passes
  // the control range on as controls: those bytes (but Esc, CR and LF) are
  // neither drawn nor move the cursor.
  ModelTerminal& DropControls() {
    drop_controls_ = true;
    return *this;
  }

 private:
  enum class State {
    kGround,
    kEscape,        // after Esc (and intermediate bytes)
    kCsi,           // Esc [
    kOsc,           // Esc ]
    kOscEscape,     // an Esc inside an OSC: the string terminator's first byte?
    kLinuxPalette,  // Esc ] P n rrggbb
    kString,        // DCS, APC, PM, SOS: read to the string terminator
    kStringEscape,
  };

  void Step(uint8_t b);
  void Escape(uint8_t b);
  void StringByte(uint8_t b);
  void StringEnd(uint8_t b);
  void Abandon(uint8_t b);
  void Ground(uint8_t b);
  void Utf8Byte(uint8_t b);
  void Control(uint8_t b);
  void Put(char32_t glyph);
  void NextRow();
  void LineFeed();
  void MoveTo(int x, int y);
  void Erase(int from_x, int from_y, int to_x, int to_y);
  void EraseIn(bool screen, int how);
  void InsertBlanks(int count);
  void Csi(char final);
  void PrivateMode(const std::vector<int>& n, bool set);
  void Sgr(const std::vector<int>& n);
  bool ExtendedColor(const std::vector<int>& n, std::size_t& i, TermColor& out);
  void Osc();
  void OscPalette(std::string_view entries);
  void OscPaletteReset(std::string_view list);
  void LinuxPalette();
  void ResetPen();
  TermColor PenFg() const;
  TermColor PenBg() const;
  Cell Blank() const { return {U' ', PenFg(), PenBg(), false}; }
  Cell& Mutable(int x, int y) {
    return cells_[static_cast<std::size_t>((y - 1) * columns_ + (x - 1))];
  }
  void Begin(State state, uint8_t b);
  void Append(uint8_t b);
  void Note(std::string_view what, std::string_view why);
  bool Ansi() const { return dialect_ == Dialect::kAnsiBbs; }

  Dialect dialect_;
  int columns_, rows_;
  bool drop_controls_ = false;
  std::vector<Cell> cells_;
  std::array<std::optional<uint32_t>, 256> palette_{};
  std::map<int, bool> modes_;
  bool ice_ = false;  // mode 33

  int x_ = 1, y_ = 1;
  bool wrap_pending_ = false;
  TermColor fg_, bg_;
  bool bold_ = false, blink_ = false;

  State state_ = State::kGround;
  std::string seq_;  // the sequence so far, from its Esc
  bool seq_too_long_ = false;
  char32_t utf8_cp_ = 0;
  int utf8_need_ = 0;
  std::string utf8_bytes_;

  int scrolls_ = 0, wraps_ = 0, bells_ = 0;
  int unexpected_count_ = 0;
  std::vector<std::string> unexpected_;  // the first few
};

}  // namespace qmtest
