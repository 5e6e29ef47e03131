#include "driver/answer_summary.h"

#include <algorithm>

namespace qm {
namespace {

std::string Line(const AnswerReport& report) {
  switch (report.status) {
    case AnswerStatus::kComplete:
      return "Answers saved in " + report.path;
    case AnswerStatus::kPartial:
      return report.path + " holds the answers up to the break";
    case AnswerStatus::kFailed:
      return report.path + " could not be written: " + report.reason;
  }
  return {};
}

}  // namespace

std::vector<std::string> AnswerSummary(const std::vector<AnswerReport>& reports) {
  std::vector<const AnswerReport*> last;  // per file, the report it was left with
  for (const AnswerReport& report : reports) {
    const auto same = std::find_if(last.begin(), last.end(),
                                   [&](const AnswerReport* r) { return r->path == report.path; });
    if (same == last.end()) {
      last.push_back(&report);
    } else {
      *same = &report;
    }
  }
  std::vector<std::string> lines;
  for (const AnswerReport* report : last) lines.push_back(Line(*report));
  return lines;
}

}  // namespace qm
