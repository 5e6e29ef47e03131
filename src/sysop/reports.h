#pragma once
// What qmanswers prints: the list of applications, one application for
// reading, and the answers for a spreadsheet or a script. Every text read from
// a file or a drop file goes through safe_text on its way out.
#include <string>
#include <string_view>
#include <vector>

#include "sysop/answer_tree.h"

namespace sysop {

// One row per application under a heading: date, time, form, status, user
// number, handle, path.
std::string ListTable(const std::vector<AnswerEntry>& entries);
// JSON Lines with the same fields.
std::string ListJsonLines(const std::vector<AnswerEntry>& entries);

// An answer file for a modern terminal: code page 437 as UTF-8, one line per
// CR LF line.
std::string ShowText(std::string_view bytes);

// One record per application, one field per question of its form (the
// question texts as the form asks them), after the list's fields.
std::string ExportCsv(const std::vector<AnswerEntry>& entries);
std::string ExportJsonLines(const std::vector<AnswerEntry>& entries);

}  // namespace sysop
