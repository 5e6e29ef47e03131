// .ANS pictures: code page 437 text and the ANSI.SYS escape sequences that
// text-mode art editors save, drawn on an 80x25 screen the way those editors
// and ANSI.SYS draw them: the cursor wraps to the next row as soon as the
// 80th column is written, a line feed also returns to the first column, and
// SUB (26) ends the picture.
#include <algorithm>
#include <string>
#include <vector>

#include "kit/pictures.h"
#include "kit/sauce.h"

namespace kit {
namespace {

constexpr uint8_t kEsc = 0x1b;
constexpr uint8_t kEndOfFile = 0x1a;
constexpr uint8_t kBlankAttr = 0x07;

// Holds the attributes as the sequences set them; they become a PC attribute byte only when a cell
// is written, so bold and reverse may come in either order.
struct Pen {
  uint8_t fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false, conceal = false;

  uint8_t Attr() const {
    uint8_t f = fg, b = bg;
    // Reverse swaps the colour numbers only; bold stays with the foreground and blink with the top
    // bit. Foreground 4 on background 1, bold and reversed, gives 1 | 8 | 0x40 = 0x49.
    if (reverse) std::swap(f, b);
    if (conceal) f = b;
    return static_cast<uint8_t>(f | (bold ? 8 : 0) | (b << 4) | (blink ? 0x80 : 0));
  }
};

// ANSI colour numbers run red before blue; the PC's attributes blue first.
constexpr uint8_t kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Plays the text onto a blank picture. The cursor counts from 0, and y_ may stand below the last
// row: that is an error only once a glyph is to be put there. The name and text are views, so
// their storage must outlive this object.
class AnsScreen {
 public:
  AnsScreen(std::string_view name, std::string_view text, Problems& problems)
      : name_(name), text_(text), problems_(problems) {
    for (int i = 0; i < kCellBytes; i += 2) {
      picture_.cells[i] = ' ';
      picture_.cells[i + 1] = kBlankAttr;
    }
  }

  bool Run();
  Picture& picture() { return picture_; }

 private:
  Place PlaceAt(std::size_t offset) const { return PlaceOfOffset(name_, text_, offset); }
  bool Put(uint8_t glyph, std::size_t offset);
  std::size_t Sequence(std::size_t at);
  void Obey(char final_byte, char marker, const std::vector<int>& params, std::size_t at);
  void Select(const std::vector<int>& params);
  void SelectOne(int p);
  void Erase(int from, int to);

  std::string_view name_, text_;
  Problems& problems_;
  Picture picture_;
  Pen pen_;
  int x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
};

bool AnsScreen::Put(uint8_t glyph, std::size_t offset) {
  // Checked before writing rather than after wrapping, so a picture that fills its last cell, or
  // ends in extra line feeds, still loads.
  if (y_ >= kRows) {
    problems_.Error(PlaceAt(offset), "the picture is taller than 25 rows: row " +
                                         std::to_string(y_ + 1) + " would begin here");
    return false;
  }
  // Each cell is a glyph byte and an attribute byte: row 1, column 2 starts at (80 + 2) * 2 = 164.
  const int at = (y_ * kColumns + x_) * 2;
  picture_.cells[at] = glyph;
  picture_.cells[at + 1] = pen_.Attr();
  if (++x_ == kColumns) {
    x_ = 0;
    ++y_;
  }
  return true;
}

// Fails only when a glyph falls below the last row; bad sequences are warned about and passed
// over.
bool AnsScreen::Run() {
  for (std::size_t i = 0; i < text_.size();) {
    const auto b = static_cast<uint8_t>(text_[i]);
    if (b == kEndOfFile) break;
    if (b == kEsc) {
      i = Sequence(i);
      continue;
    }
    if (b == '\r') {
      x_ = 0;
    } else if (b == '\n') {
      x_ = 0;
      // A row of exactly 80 glyphs has already wrapped, so a line end after it leaves an empty
      // row.
      ++y_;
    } else if (b == '\t') {
      // Moves to the next multiple of 8 without writing any cell and stops at the last column: 5
      // goes to 8, 75 to 79.
      x_ = std::min(kColumns - 1, (x_ / 8 + 1) * 8);
    } else if (!Put(b, i)) {
      return false;
    }
    ++i;
  }
  return true;
}

// ESC [ parameters final: the parameters are numbers split by ';', maybe
// behind a private marker ('?', '=', '>'); returns where the text goes on.
std::size_t AnsScreen::Sequence(std::size_t at) {
  if (at + 1 >= text_.size() || text_[at + 1] != '[') {
    problems_.Warning(PlaceAt(at), "an ESC that begins no ANSI sequence; ignored");
    return at + 1;
  }
  std::size_t i = at + 2;
  char marker = 0;
  if (i < text_.size() && (text_[i] == '?' || text_[i] == '=' || text_[i] == '>'))
    marker = text_[i++];
  // -1 marks a number left out, so ESC[;5H gives -1 and 5.
  std::vector<int> params(1, -1);
  for (; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c >= '0' && c <= '9') {
      // The first digit replaces the -1 with a count from 0, and the cap at 9999 keeps a long run
      // of digits from overflowing.
      params.back() = std::min(9999, std::max(0, params.back()) * 10 + (c - '0'));
    } else if (c == ';') {
      params.push_back(-1);
    } else if (c >= 0x40 && c <= 0x7e) {
      Obey(c, marker, params, at);
      // Bytes 0x20 to 0x2F are skipped as part of the sequence. Anything else ends it unfinished,
      // and Run then reads that byte again as ordinary text, so a line feed or a new ESC there
      // still works.
      return i + 1;
    } else if (c < 0x20 || c > 0x2f) {
      break;
    }
  }
  problems_.Warning(PlaceAt(at), "an ANSI sequence that does not end; ignored");
  return i;
}

// Missing and zero both give the fallback, so ESC[A and ESC[0A each move up one row.
int Count(const std::vector<int>& params, std::size_t k, int fallback) {
  return k < params.size() && params[k] > 0 ? params[k] : fallback;
}

// A sequence with a private marker never reaches the branches for plain ones; unless it ends in h
// or l it falls through to the warning at the end.
void AnsScreen::Obey(char final_byte, char marker, const std::vector<int>& params, std::size_t at) {
  const int n = Count(params, 0, 1);
  if (marker != 0) {
    // Modes such as ?7h (wrap) or ?33h (iCE colours in some terminals): the
    // SAUCE record is what says how a picture is meant.
    if (final_byte == 'h' || final_byte == 'l') return;
  } else if (final_byte == 'A') {
    // The row may be 25 after a full last row, so it is first brought back to 24; moving up one
    // then gives 23.
    y_ = std::max(0, std::min(y_, kRows - 1) - n);
    return;
  } else if (final_byte == 'B') {
    y_ = std::min(kRows - 1, y_ + n);
    return;
  } else if (final_byte == 'C') {
    x_ = std::min(kColumns - 1, x_ + n);
    return;
  } else if (final_byte == 'D') {
    x_ = std::max(0, x_ - n);
    return;
  } else if (final_byte == 'H' || final_byte == 'f') {
    // Positions in the text count from 1 and are held to the screen: ESC[H goes to 0, 0 and
    // ESC[99;5H to row 24, column 4.
    y_ = std::clamp(Count(params, 0, 1), 1, kRows) - 1;
    x_ = std::clamp(Count(params, 1, 1), 1, kColumns) - 1;
    return;
  } else if (final_byte == 'J') {
    // Only 2, the whole screen, clears and sends the cursor home; other values do nothing, without
    // a warning.
    if (std::max(0, params[0]) == 2) {
      Erase(0, kCellBytes / 2);
      x_ = y_ = 0;
    }
    return;
  } else if (final_byte == 'K') {
    // Clears from the cursor to the end of its row and leaves the cursor there. Below the last row
    // there are no cells to clear, hence the check.
    if (y_ < kRows) Erase(y_ * kColumns + x_, (y_ + 1) * kColumns);
    return;
  } else if (final_byte == 'm') {
    Select(params);
    return;
  } else if (final_byte == 's') {
    saved_x_ = x_;
    saved_y_ = y_;
    return;
  } else if (final_byte == 'u') {
    // With nothing saved before, this goes to the top left corner, where the saved position
    // starts.
    x_ = saved_x_;
    y_ = saved_y_;
    return;
  } else if (final_byte == 't') {
    problems_.Warning(PlaceAt(at), "a 24-bit colour sequence; a PC screen has 16 colours, ignored");
    return;
  }
  problems_.Warning(PlaceAt(at), std::string("the sequence ESC[...") + final_byte +
                                     " is none that ANSI.SYS knows; ignored");
}

// Takes cell numbers, not byte offsets, with the end left out; blanks get the current pen's
// colours.
void AnsScreen::Erase(int from, int to) {
  for (int cell = from; cell < to; ++cell) {
    picture_.cells[cell * 2] = ' ';
    picture_.cells[cell * 2 + 1] = pen_.Attr();
  }
}

void AnsScreen::Select(const std::vector<int>& params) {
  // Codes apply from left to right, and one left out counts as 0, so ESC[m resets the pen.
  // ESC[0;1;31m resets, sets bold and picks red (4), giving attribute 0x0C.
  for (int p : params) SelectOne(std::max(0, p));
}

void AnsScreen::SelectOne(int p) {
  if (p == 0) {
    pen_ = Pen{};
  } else if (p == 1) {
    pen_.bold = true;
  } else if (p == 5 || p == 6) {
    pen_.blink = true;
  } else if (p == 7) {
    pen_.reverse = true;
  } else if (p == 8) {
    pen_.conceal = true;
  } else if (p == 22) {
    pen_.bold = false;
  } else if (p == 25) {
    pen_.blink = false;
  } else if (p == 27) {
    pen_.reverse = false;
  } else if (p >= 30 && p <= 37) {
    pen_.fg = kPcColor[p - 30];
  } else if (p == 39) {
    pen_.fg = 7;
  } else if (p >= 40 && p <= 47) {
    pen_.bg = kPcColor[p - 40];
  } else if (p == 49) {
    pen_.bg = 0;
  } else if (p >= 90 && p <= 97) {
    pen_.fg = kPcColor[p - 90];
    // Bright foregrounds are the plain colour plus bold, so 91 gives the same pen as 1;31.
    pen_.bold = true;
  } else if (p >= 100 && p <= 107) {
    pen_.bg = kPcColor[p - 100];
    // A bright background uses the attribute's blink bit: 104 on a fresh pen gives 0x80 | 0x10 | 7
    // = 0x97. Whether that bit means bright or blinking is up to the picture's ice_colors.
    pen_.blink = true;
  }
}

// What a SAUCE record says about an .ANS: a character picture, 80 columns
// wide (0 means the usual 80), at most 25 lines.
bool CheckAnsSauce(std::string_view name, const Sauce& sauce, Problems& problems) {
  const Place place{std::string(name)};
  if (sauce.data_type != kSauceCharacter) {
    problems.Error(place, "its SAUCE record says data type " + std::to_string(sauce.data_type) +
                              ", not a character picture (1), the kind an .ANS is");
    return false;
  }
  if (sauce.tinfo1 != 0 && sauce.tinfo1 != kColumns) {
    problems.Error(place, "its SAUCE record says the picture is " + std::to_string(sauce.tinfo1) +
                              " columns wide; a picture is 80");
    return false;
  }
  if (sauce.tinfo2 > kRows) {
    problems.Error(place, "its SAUCE record says the picture has " + std::to_string(sauce.tinfo2) +
                              " lines; a picture has 25");
    return false;
  }
  return true;
}

}  // namespace

// Checks the SAUCE record, if there is one, before drawing anything. Warnings alone still give a
// picture; an empty result means an error was reported.
std::optional<Picture> LoadAnsPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems) {
  const SaucedFile file = SplitSauce(bytes);
  if (file.sauce && !CheckAnsSauce(name, *file.sauce, problems)) return std::nullopt;
  AnsScreen screen(name, file.content, problems);
  if (!screen.Run()) return std::nullopt;
  // Without a SAUCE record this is false.
  screen.picture().ice_colors = file.sauce && file.sauce->IceColors();
  return screen.picture();
}

}  // namespace kit
