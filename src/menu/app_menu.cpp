#include "menu/app_menu.h"

#include <algorithm>
#include <string>

#include "core/app_kind.h"
#include "core/program.h"
#include "screen/marquee.h"
#include "screen/pipe_text.h"

namespace qm {

const std::array<std::string_view, 7> MenuTitles = {
    "                           Distribution Site Application                      ",
    "                     RadaDiza Programming Member Application                  ",
    "                     Scriptor Programming Member Application                  ",
    "                     DOS/OS2 Utility Programming Application                  ",
    "                     VGA/SVGA Programming Member Application                  ",
    "                     VGA/ANSI/SVGA Artist Member Application                  ",
    "                        Music/Composer Member Application                     ",
};

const std::array<std::string_view, 7> MenuDescriptions = {
    " Become a Distribution Board, Have the Latest Releases, Scripts, Utils..etc..  \xFE ",
    " Program Non-Scripts, I.E Turbo Pascal, Assembler, Turbo C++ ...               \xFE ",
    " Quillmarstone Scriptor, Create VBBS Scripts and Other Utilities for VBBSs     \xFE ",
    " Program in Enviroments for OS/2 AND DOS, Must know multi-tasking well..       \xFE ",
    " If you can Write Programs to Display 256 Color Pics, then this is for you     \xFE ",
    " Artist! Pretty much self-explanatory... eh? If you can draw.. Apply here      \xFE ",
    " If you can WRITE GOOD Music, then this is for you.. Decent Music Only please  \xFE ",
};

namespace {

constexpr uint8_t kFirstEntryRow = 11;
constexpr uint8_t kMarqueeRow = 19;
constexpr uint8_t kMarqueeLeft = 3;
constexpr uint8_t kMarqueeRight = 77;
constexpr uint8_t kMarqueeAttr = 14;     // yellow on black
constexpr uint8_t kBlankedColumns = 77;  // columns 78-80 of the marquee row stay
constexpr uint16_t kFastStep = 10;       // ms a step when a sound card was found
constexpr uint16_t kSlowStep = 25;
constexpr int kLastKind = kAppKinds - 1;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kUp = 'H';    // the up arrow's scan code
constexpr uint8_t kDown = 'P';  // the down arrow's scan code

void PaintTitle(Console& con, int kind, bool highlighted) {
  if (highlighted) {
    SetColors(con, 11, 3);
  } else {
    SetColors(con, 15, 0);
  }
  con.GotoXY(1, static_cast<uint8_t>(kFirstEntryRow + kind));
  con.Write(MenuTitles[kind]);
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
  for (int kind = std::max(0, s - 1); kind <= std::min(kLastKind, s + 1); ++kind) {
    PaintTitle(con, kind, kind == s);
  }
}

uint8_t MenuStep(Program& p) {
  DrawMenu(p);
  uint8_t k = 0;
  do {
    // For the first code of an extended key the marquee starts again; the
    // second code is already waiting, so it takes one step and returns.
    p.state.MarqueeText = MenuDescriptions[p.state.Selection];
    Marquee(p, kMarqueeRow, kMarqueeLeft, kMarqueeRight, kMarqueeAttr,
            p.state.SoundOn ? kFastStep : kSlowStep, p.state.MarqueeText);
    k = p.con.ReadKey();
  } while (k == 0);
  // Judged on the character alone: a typed H or P moves like the arrows.
  switch (k) {
    case kDown:
      if (p.state.Selection < kLastKind) ++p.state.Selection;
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
