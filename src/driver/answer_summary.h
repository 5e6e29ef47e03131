#pragma once
// What the user is told after the program has ended: one line for each
// answer file of the run, saying where the answers went.
#include <string>
#include <vector>

#include "core/answer_report.h"

namespace qm {

// One line (without a line end) per answer file, in the order the files were
// first written; a file written more than once is told as it was left last.
std::vector<std::string> AnswerSummary(const std::vector<AnswerReport>& reports);

}  // namespace qm
