// Stand-in until the menu is built: Enter picks, Esc leaves, arrows move.
#include "menu/app_menu.h"

#include "driver/program.h"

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

void DrawMenu(Program&) {}

uint8_t MenuStep(Program& p) {
  for (;;) {
    const uint8_t k = p.con.ReadKey();
    if (k == 0) continue;
    if (k == 'P' && p.state.Selection < 6) ++p.state.Selection;
    if (k == 'H' && p.state.Selection > 0) --p.state.Selection;
    return (k == 13 || k == 27) ? k : 0;
  }
}

}  // namespace qm
