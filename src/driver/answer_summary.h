#pragma once
// What the user is told after the program has ended: one line for each
// answer file of the run, saying where the answers went.
#include <string>
#include <vector>

#include "core/answer_report.h"

namespace qm {

// One line (without a line end) per answer file, in the order the files were
// first written; a file written more than once is told as it was left last.
// A file kept because a form replaced it gets its own line after the new one.
std::vector<std::string> AnswerSummary(const std::vector<AnswerReport>& reports);
// The same news in as few lines of at most `width` columns as will carry
// it, for a window with little room below the last screen: the files saved
// whole named together, then those cut off by the break, then the kept
// earlier files; a file that could not be written keeps its own line.
std::vector<std::string> CompactAnswerSummary(const std::vector<AnswerReport>& reports, int width);

}  // namespace qm
