#include "menu/app_menu.h"

#include <algorithm>
#include <string>

#include "core/app_kind.h"
#include "core/program.h"
#include "screen/marquee.h"
#include "screen/pipe_text.h"

namespace qm {

namespace {

// The built-in kit's texts of one kind, one an application type.
std::array<std::string_view, 7> BuiltinTexts(std::string kit::AppType::*text) {
  std::array<std::string_view, 7> out;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = kit::BuiltinKit().types.at(k).*text;
  return out;
}

}  // namespace

const std::array<std::string_view, 7> MenuTitles = BuiltinTexts(&kit::AppType::menu_title);
const std::array<std::string_view, 7> MenuDescriptions = BuiltinTexts(&kit::AppType::marquee);

namespace {

constexpr uint8_t kFirstEntryRow = 11;
constexpr uint8_t kMarqueeRow = 19;
constexpr uint8_t kMarqueeLeft = 3;
constexpr uint8_t kMarqueeRight = 77;
constexpr uint8_t kMarqueeAttr = 14;     // yellow on black
constexpr uint8_t kBlankedColumns = 77;  // columns 78-80 of the marquee row stay
constexpr uint16_t kFastStep = 10;       // ms a step when a sound card was found
constexpr uint16_t kSlowStep = 25;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kUp = 'H';    // the up arrow's scan code
constexpr uint8_t kDown = 'P';  // the down arrow's scan code

int LastEntry(const Program& p) {
  return static_cast<int>(p.kit.types.size()) - 1;
}

void PaintTitle(Console& con, std::string_view title, int kind, bool highlighted) {
  if (highlighted) {
    SetColors(con, 11, 3);
  } else {
    SetColors(con, 15, 0);
  }
  con.GotoXY(1, static_cast<uint8_t>(kFirstEntryRow + kind));
  con.Write(title);
  con.WriteLine();
}

}  // namespace

void DrawMenu(Program& p) {
  Console& con = p.con;
  con.GotoXY(1, kMarqueeRow);
  con.TextBackground(0);
  con.Write(std::string(kBlankedColumns, ' '));
  con.WriteLine();
  // The band: the selected entry and its neighbours, so the entry that was
  // highlighted a key ago is always among those repainted plain.
  const int s = p.state.Selection;
  for (int kind = std::max(0, s - 1); kind <= std::min(LastEntry(p), s + 1); ++kind) {
    PaintTitle(con, p.kit.types[kind].menu_title, kind, kind == s);
  }
}

uint8_t MenuStep(Program& p) {
  DrawMenu(p);
  uint8_t k = 0;
  do {
    // For the first code of an extended key the marquee starts again; the
    // second code is already waiting, so it takes one step and returns.
    p.state.MarqueeText = p.kit.types[p.state.Selection].marquee;
    Marquee(p, kMarqueeRow, kMarqueeLeft, kMarqueeRight, kMarqueeAttr,
            p.state.SoundOn ? kFastStep : kSlowStep, p.state.MarqueeText);
    k = p.con.ReadKey();
  } while (k == 0);
  // Judged on the character alone: a typed H or P moves like the arrows.
  switch (k) {
    case kDown:
      if (p.state.Selection < LastEntry(p)) ++p.state.Selection;
      return 0;
    case kUp:
      if (p.state.Selection > 0) --p.state.Selection;
      return 0;
    case kEnter:
      return kEnter;
    case kEsc:
      return kEsc;
    default:
      return 0;
  }
}

}  // namespace qm
