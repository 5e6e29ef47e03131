/*
 * Builds the list of screens in the order title, one menu per type, every type's form pages, logo,
 * farewell. Text is drawn with Put onto copies of the kit's pictures, so the kit itself stays
 * unchanged. WalkForm decides where each step of a form lands, and AddForm only draws the result
 * and splits it into pages.
 */
#include "kit/preview.h"

#include "kit/form_walk.h"

namespace kit {
namespace {

constexpr uint8_t kPlain = 0x0F;      // white on black: labels, plain menu entries
constexpr uint8_t kHighlight = 0x3B;  // light cyan on cyan: the chosen entry
constexpr uint8_t kMarquee = 0x0E;    // yellow on black
constexpr uint8_t kFieldMark = 0x08;  // dark grey: where an answer goes
constexpr uint8_t kLogoAttr = 0x07;
constexpr int kMarqueeRow = 19, kMarqueeLeft = 3, kMarqueeRight = 77;

// Writes as the console would: on from (column, row), wrapping at column 80,
// never into the bottom-right cell, whose writing would scroll the screen.
void Put(Picture& p, int column, int row, std::string_view text, uint8_t attr) {
  // Rows and columns count from 1, cells from 0: column 1 of row 2 is cell 80.
  int cell = (row - 1) * kColumns + (column - 1);
  for (char c : text) {
    if (cell < 0 || cell >= kColumns * kRows - 1) return;
    p.cells[cell * 2] = static_cast<uint8_t>(c);
    p.cells[cell * 2 + 1] = attr;
    ++cell;
  }
}

Screen MenuWith(const Kit& kit, std::size_t chosen) {
  Screen s{"menu, entry " + std::to_string(chosen + 1) + " chosen", kit.menu};
  for (std::size_t k = 0; k < kit.types.size(); ++k)
    Put(s.picture, 1, kMenuFirstRow + static_cast<int>(k), kit.types[k].menu_title,
        k == chosen ? kHighlight : kPlain);
  // Blanks columns 1 to 77 first, so that the menu picture does not show through beside the
  // marquee.
  Put(s.picture, 1, kMarqueeRow, std::string(kMarqueeRight, ' '), kPlain);
  // The marquee once its window has filled: the text's first characters.
  std::string shown;
  while (shown.size() < kMarqueeRight - kMarqueeLeft + 1) shown += kit.types[chosen].marquee;
  // The window is 75 columns (3 to 77): a 20-character marquee is repeated to 80 and cut to 75.
  // The repetition needs a marquee that is not empty.
  shown.resize(kMarqueeRight - kMarqueeLeft + 1);
  Put(s.picture, kMarqueeLeft, kMarqueeRow, shown, kMarquee);
  return s;
}

std::string FieldMark(const Step& step) {
  if (step.kind == StepKind::kPhone) return "___-___-____";
  return std::string(static_cast<std::size_t>(FieldWidth(step)), '_');
}

void ClearQuestionArea(Picture& p) {
  for (int row = kAreaTop; row <= kAreaBottom; ++row)
    Put(p, kAreaLeft, row, std::string(kAreaRight - kAreaLeft + 1, ' '), kPlain);
}

void AddForm(const Kit& kit, const AppType& type, std::vector<Screen>& out) {
  const std::string name = type.answer_file;
  if (type.picture_before)
    out.push_back({name + ": the picture before the form", *type.picture_before});
  // One working copy gathers the drawing of all steps; each finished page is pushed as a snapshot
  // of it.
  Picture page = kit.form;
  int number = 1;
  for (const Placed& p : WalkForm(type.steps)) {
    // p.page counts from 0 and number from 1, so a step on page 1 first pushes page 1 and clears
    // the area. A jump from page 0 to 2 also pushes the empty page between. This must come before
    // the step is drawn, or it would land on the old page.
    while (number <= p.page) {
      out.push_back({name + ": form, page " + std::to_string(number), page});
      ClearQuestionArea(page);
      ++number;
    }
    const Step& step = type.steps[p.step];
    if (!p.field) {
      Put(page, p.column, p.row, step.text, kPlain);
    } else if (p.placed) {
      Put(page, p.column, p.row, FieldMark(step), kFieldMark);
    }
  }
  // The last page has no later step to push it; a form without steps still gives one page.
  out.push_back({name + ": form, page " + std::to_string(number), page});
}

Screen LogoScreen(const Kit& kit) {
  Screen s{"the answer files' logo", {}};
  // Put touches only the cells under its text, so the whole screen needs blanks first.
  for (int i = 0; i < kCellBytes; i += 2) {
    s.picture.cells[i] = ' ';
    s.picture.cells[i + 1] = kLogoAttr;
  }
  for (std::size_t i = 0; i < kit.logo.size(); ++i)
    Put(s.picture, 1, static_cast<int>(i) + 1, kit.logo[i], kLogoAttr);
  return s;
}

}  // namespace

std::vector<Screen> PreviewScreens(const Kit& kit) {
  std::vector<Screen> out = {{"title", kit.title}};
  for (std::size_t k = 0; k < kit.types.size(); ++k) out.push_back(MenuWith(kit, k));
  for (const AppType& type : kit.types) AddForm(kit, type, out);
  out.push_back(LogoScreen(kit));
  out.push_back({"farewell", kit.farewell});
  return out;
}

}  // namespace kit
