/*
 * Judges a form by where its steps land: WalkForm turns the steps into placed labels and fields,
 * and CheckForm sends each one to the label or field check, using its step index to find the line
 * to report. Errors make the result false, while warnings are only recorded. The menu row and file
 * name checks stand apart from this and record nothing, leaving the caller to report what they
 * return.
 */
#include "kit/form_checks.h"

#include <algorithm>
#include <array>

#include "kit/form_walk.h"
#include "kit/kit_loader.h"

namespace kit {
namespace {

// Cells count from 0 here, so this is 24 * 80 = 1920.
constexpr int kLastSafeCell = (kRows - 1) * kColumns;  // the first cell of row 25

bool HasField(const std::vector<Step>& steps) {
  return std::ranges::any_of(steps, [](const Step& s) {
    return s.kind == StepKind::kText || s.kind == StepKind::kPhone || s.kind == StepKind::kChoice;
  });
}

bool InQuestionArea(const Placed& p) {
  return p.column >= kAreaLeft && p.column + p.width - 1 <= kAreaRight && p.row >= kAreaTop &&
         p.row <= kAreaBottom;
}

// A label of 40 characters at column 41 ends exactly in column 80, which is fine on rows 1 to 24
// but not on row 25.
bool CheckLabel(const Placed& p, const Place& at, Problems& problems) {
  const int last = p.column + p.width - 1;
  if (last > kColumns) {
    problems.Error(at, "the label runs past column 80 (to column " + std::to_string(last) + ")");
    return false;
  }
  if (p.row == kRows && last == kColumns) {
    problems.Error(at, "the label ends in column 80 of row 25, which scrolls the whole screen");
    return false;
  }
  return true;
}

bool CheckField(const Placed& p, const Place& at, Problems& problems) {
  if (!p.placed) {
    problems.Error(at,
                   "this field has no place on the screen: put a label or an answer_at "
                   "before it");
    return false;
  }
  // The cell after the answer is where the spinner turns.
  const int end = (p.row - 1) * kColumns + (p.column - 1) + p.width;
  // From row 24, column 70, a width of 10 gives 23 * 80 + 69 + 10 = 1919 and passes; a width of 11
  // gives 1920 and fails.
  if (end >= kLastSafeCell) {
    problems.Error(at,
                   "the answer can reach row 25, where the line end after it scrolls the "
                   "whole screen up");
    return false;
  }
  if (p.column + p.width - 1 > kColumns) {
    problems.Warning(at, "the answer can run past column 80 and wrap onto row " +
                             std::to_string(p.row + 1) + " (" + std::to_string(p.width) +
                             " characters from column " + std::to_string(p.column) + ")");
  }
  return true;
}

}  // namespace

bool CheckForm(const StepList& list, const Place& steps_at, Problems& problems) {
  if (!HasField(list.steps)) {
    problems.Error(steps_at, "the form has no field: nothing in it can be answered");
    return false;
  }
  const std::vector<Placed> placed = WalkForm(list.steps);
  // A label or field whose page is below this total has a new page still to come; those on the
  // last page are never cleared, so the area does not matter for them.
  const int pages = static_cast<int>(std::ranges::count_if(
      list.steps, [](const Step& s) { return s.kind == StepKind::kNewPage; }));
  bool fine = true;
  for (const Placed& p : placed) {
    const Place& at = list.places[p.step];
    // The result is gathered with &= so that one bad step does not hide the problems of later
    // ones.
    fine &= p.field ? CheckField(p, at, problems) : CheckLabel(p, at, problems);
    if (p.placed && p.page < pages && !InQuestionArea(p))
      problems.Warning(at,
                       "this lies outside the question area (columns 15-67, rows 4-18), "
                       "which a new page clears, so it stays on the next page");
  }
  return fine;
}

bool MenuRowShows(const Picture& menu, int k, std::string_view title) {
  // k counts from 0 and the row index does too, so the first title is looked for at index 10, the
  // screen's row 11.
  const int row = kMenuFirstRow + k - 1;
  for (std::size_t x = 0; x < title.size(); ++x) {
    // Only the even bytes, the characters, are compared; colours may differ. The cast keeps code
    // page 437 bytes above 127 equal where char is signed.
    if (menu.cells[(row * kColumns + static_cast<int>(x)) * 2] != static_cast<uint8_t>(title[x]))
      return false;
  }
  return true;
}

std::string DosNameProblem(std::string_view name) {
  static constexpr std::string_view kSigns = "!#$%&'()-@^_`{}~";
  static constexpr std::array<std::string_view, 5> kDevices = {"CON", "PRN", "AUX", "NUL",
                                                               "CLOCK$"};
  // The split is at the first dot, so a second dot ends up in the extension and is refused there.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  for (char c : name) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      kSigns.find(c) != std::string_view::npos;
    if (c >= 'a' && c <= 'z') return Quoted(name) + " has small letters; DOS wrote capitals";
    if (!fits) return Quoted(name) + " has a character DOS names cannot hold";
  }
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      ext.find('.') != std::string_view::npos || (dot != std::string_view::npos && ext.empty()))
    return Quoted(name) + " is not 8.3 (up to 8 characters, a dot, up to 3)";
  const bool numbered_device = base.size() == 4 &&
                               (base.starts_with("COM") || base.starts_with("LPT")) &&
                               base[3] >= '1' && base[3] <= '9';
  // Only the part before the dot is compared, so CON.TXT is refused as well as CON.
  if (numbered_device || std::ranges::find(kDevices, base) != kDevices.end())
    return Quoted(name) + " is a DOS device's name, not a file's";
  return {};
}

}  // namespace kit
