#pragma once
// The music start's messages as they must look: runs of text in one colour,
// a line tagged as the program's error or indented below one.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/text_cells.h"

namespace qmtest {

// Expected cells: runs of text in one colour written from a starting cell.
struct Span {
  std::string text;
  uint8_t color;
};

inline void Put(pc::TextCells& cells, int x, int y, const std::vector<Span>& runs) {
  for (const Span& r : runs) {
    for (char ch : r.text) {
      cells.Char(x, y) = static_cast<uint8_t>(ch);
      cells.Attr(x, y) = r.color;
      ++x;
    }
  }
}

inline const std::string kDot = "\xFA";
inline const std::string kSquare = "\xFE";
inline const std::string kIndent(11, ' ');

inline std::vector<Span> Tagged(const std::string& text) {
  return {{kDot, 7}, {"QM", 15}, {kDot + " ", 7}, {"ERROR ", 13}, {kSquare + " ", 5}, {text, 15}};
}

inline std::vector<Span> Indented(const std::vector<Span>& rest) {
  std::vector<Span> runs = {{kIndent, 15}, {kSquare + " ", 5}};
  runs.insert(runs.end(), rest.begin(), rest.end());
  return runs;
}

}  // namespace qmtest
