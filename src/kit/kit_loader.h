#pragma once
// Reads a kit: its settings file (kit.toml) and every file it names, and
// checks all of it against what the program can run. Every problem is
// reported with its place; a kit comes back only when none is an error.
//
// kit.toml, in words a group can read:
//   [kit]       name (optional), logo (the answer files' head), music
//               (optional: no music without it)
//   [pictures]  title, menu, form, farewell
//   [blocks]    named lists of steps that forms share (optional)
//   [[type]]    1 to 7 of them, in menu order: menu_title, menu_column
//               (optional, else centred), marquee, answer_file (8.3),
//               heading (the answer file's title line), picture_before
//               (optional), fade_in = { step_ms, after_heading } (optional),
//               steps
// A step is one of the words "line end", "indent", "phone", "new page", or a
// table: { label = "...", row = R, column = C }, { answer_at = R, column = C },
// { text = N } (up to N characters), { choice = ["Yes", "No"] },
// { block = "name" }. A column left out is 15.
#include <optional>
#include <string>
#include <string_view>

#include "kit/kit.h"
#include "kit/kit_files.h"
#include "kit/problems.h"

namespace kit {

struct KitLoad {
  std::optional<Kit> kit;
  Problems problems;
};

KitLoad LoadKit(const KitFiles& files);

// The kit in `dir` for a program about to run it: the kit when it will run,
// and every problem in `report`, one a line (warnings too).
std::optional<Kit> LoadKitToRun(const std::string& dir, std::string& report);

// Why a name is not a file name as DOS wrote one (1-8 characters, a dot and
// 1-3 more, capitals, digits and DOS's few signs, no device name), or empty.
std::string DosNameProblem(std::string_view name);

}  // namespace kit
