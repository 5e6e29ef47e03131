/*
 * Builds the expected detection screen as rows of text with one colour digit a cell, and compares
 * a real screen with it. CardScreen and NoCardScreen both start from CommonRows and add rows 3 to
 * 5, which depend on the card. CompareScreen then visits every cell of the screen, so stray output
 * outside the listed rows counts as a difference too.
 */
#include "support/detection_screens.h"

#include <sstream>

#include "support/test_machine.h"

namespace qmtest {

namespace {

// Each label is 21 cells wide and its colour string has 21 digits; a change to one needs the same
// change to the other.
const std::u32string kDetecting = U"Detecting Sound Card ";
const std::string kDetectingColours =
    "FD58888888"
    "FD5888"
    "FD588";
const std::u32string kAddress = U"SoundBlaster Address ";
const std::string kAddressColours =
    "FD58888888888"
    "FD588888";
const std::u32string kIrq = U"SoundBlaster IRQ     ";
const std::string kIrqColours =
    "FD58888888888"
    "FD5"
    "55555";
// Bracket, ten cells of value, bracket: the 12 cells that field() makes.
const std::string kValueColours =
    "7"
    "8888888888"
    "7";

// Rows 6, 9 and everything below 10 have no entry, so CompareScreen expects them blank.
std::vector<ScreenRow> CommonRows() {
  return {
      {1, U"v1 ·QM· ∙S∙O∙U∙N∙D ∙S∙Y∙S∙T∙E∙M∙  (15-NOV-94) ",
       "888"
       "3BB3"
       "3"
       "9B9B9B9B9B"
       "B"
       "9B9B9B9B9B9B9"
       "99"
       "888888888888"},
      {2, std::u32string(78, U'═') + U" ", std::string(79, '8')},
      {7, U"Detecting OE/DMPI    [Real Mode ]",
       "FD58888888"
       "FD5"
       "88888888"
       "7"
       "FB333FB33"
       "77"},
      {8, U"Sound Mixing         [20000     ]",
       "FD5888"
       "FD5"
       "888888888888"
       "7"
       "88888"
       "777777"},
      {10, U"Initializing Music ... ",
       "FA2"
       "8888888888"
       "FA2"
       "8888888"},
  };
}

}  // namespace

std::vector<ScreenRow> CardScreen(const std::u32string& port, const std::u32string& irq) {
  std::vector<ScreenRow> rows = CommonRows();
  rows.push_back({3, kDetecting + U"[─] .... SoundBlaster Detected ",
                  kDetectingColours + "787"
                                      "."
                                      "F7888"
                                      "FB39111193BF"
                                      "FFFFFFFFFF"});
  // Pads the value to ten cells: "0" gets nine blanks. A value longer than ten would wrap the
  // unsigned subtraction and ask for a huge string.
  const auto field = [](const std::u32string& v) {
    return U"[" + v + std::u32string(10 - v.size(), U' ') + U"]";
  };
  rows.push_back({4, kAddress + field(port), kAddressColours + kValueColours});
  rows.push_back({5, kIrq + field(irq), kIrqColours + kValueColours});
  return rows;
}

std::vector<ScreenRow> NoCardScreen() {
  std::vector<ScreenRow> rows = CommonRows();
  // The '.' is the first blank after the bracket, which nothing writes; the 23 B's cover the
  // second blank and the 22 characters of the message.
  rows.push_back({3, kDetecting + U"[─]  No Sound Card Detected",
                  kDetectingColours +
                      "787"
                      "." +
                      std::string(23, 'B')});
  rows.push_back({4, kAddress + U"[Skipped...]",
                  kAddressColours + "7"
                                    "FB33333333"
                                    "7"});
  rows.push_back({5, kIrq + U"[Skipped...]",
                  kIrqColours + "7"
                                "FB33333333"
                                "7"});
  return rows;
}

std::string CompareScreen(const pc::TextCells& cells, const std::vector<ScreenRow>& rows,
                          uint8_t start_attr) {
  std::ostringstream out;
  int mismatches = 0;
  for (int y = 1; y <= pc::kRows; ++y) {
    const ScreenRow* row = nullptr;
    for (const ScreenRow& r : rows) {
      if (r.row == y) row = &r;
    }
    const std::string text = row ? Cp437(row->text) : "";
    // Catches a text and colour string of different lengths before the colours are indexed by text
    // position.
    if ((row ? row->colours.size() : 0) != text.size()) {
      return "expected row " + std::to_string(y) + " is malformed";
    }
    for (int x = 1; x <= pc::kColumns; ++x) {
      const std::size_t i = static_cast<std::size_t>(x - 1);
      int want_char = ' ';
      int want_attr = start_attr;
      // A '.' cell, a cell past the end of the text and a row without an entry all keep the
      // defaults above: a blank in start_attr.
      if (i < text.size() && row->colours[i] != '.') {
        want_char = static_cast<uint8_t>(text[i]);
        // With start_attr 0x17, an 'F' wants 0x1F on row 1 but 0x0F on row 7.
        const int background = y <= 2 ? (start_attr & 0x70) : 0;
        want_attr = background | std::stoi(std::string(1, row->colours[i]), nullptr, 16);
      }
      if (cells.Char(x, y) == want_char && cells.Attr(x, y) == want_attr) continue;
      // Only the first eight differences are spelled out, but all are counted for the last line.
      if (++mismatches <= 8) {
        out << "at " << x << "," << y << ": char " << int(cells.Char(x, y)) << " attr " << std::hex
            << int(cells.Attr(x, y)) << ", want char " << std::dec << want_char << " attr "
            << std::hex << want_attr << std::dec << "\n";
      }
    }
  }
  if (mismatches > 0) out << mismatches << " cells differ";
  return out.str();
}

}  // namespace qmtest
