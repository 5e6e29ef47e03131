/*
 * Turns a run's answer reports into the closing lines the user reads. Both public functions first
 * reduce the reports through LastWords to one entry per path, so a file written several times is
 * told by its last state. AnswerSummary then writes a sentence per file, while
 * CompactAnswerSummary gathers the paths by status and wraps each group to the width.
 */
#include "driver/answer_summary.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qm {
namespace {

// Both pointers lead into the vector given to LastWords, so they hold only while it lives
// unchanged.
struct LastWord {
  const AnswerReport* report;   // how the file was left
  const AnswerReport* earlier;  // the run's report before it on the same file, if any
};

// Per file, the report it was left with, in the order the files were first written.
std::vector<LastWord> LastWords(const std::vector<AnswerReport>& reports) {
  std::vector<LastWord> last;
  for (const AnswerReport& report : reports) {
    // A path seen again overwrites its entry in place and so keeps its position. Reports for A, B,
    // A give A with the third report, the first as its earlier one, and then B.
    const auto same = std::find_if(
        last.begin(), last.end(), [&](const LastWord& w) { return w.report->path == report.path; });
    if (same == last.end()) {
      last.push_back({&report, nullptr});
    } else {
      *same = {&report, same->report};
    }
  }
  return last;
}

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

std::string KeptLine(const LastWord& word) {
  const AnswerReport& r = *word.report;
  // The finished answers are claimed only if this run's previous report on the path was complete;
  // otherwise the wording stays neutral.
  if (word.earlier != nullptr && word.earlier->status == AnswerStatus::kComplete) {
    return r.replaced_kept_as + " holds the finished answers " + r.path + " had";
  }
  return r.replaced_kept_as + " holds what " + r.path + " held before";
}

// The names after the head, as many to a line as fit in width.
void AddWrapped(std::string_view head, const std::vector<std::string>& names, int width,
                std::vector<std::string>& lines) {
  if (names.empty()) return;
  // A negative width cast to size_t would become a huge limit and nothing would wrap, so it is
  // raised to 1 first.
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::string line(head);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string word = names[i] + (i + 1 < names.size() ? "," : "");
    // The added 1 is the space before the word. The second test keeps the first name beside the
    // head even when it overruns: at width 20, "Answers saved in" (16) still takes "a.txt,", and
    // "b.txt" then starts a new line.
    if (line.size() + 1 + word.size() > limit && line.size() > head.size()) {
      lines.push_back(std::move(line));
      line.assign(1, ' ');  // the next line a little indented
    }
    line += ' ' + word;
  }
  lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> AnswerSummary(const std::vector<AnswerReport>& reports) {
  std::vector<std::string> lines;
  for (const LastWord& word : LastWords(reports)) {
    lines.push_back(Line(*word.report));
    if (!word.report->replaced_kept_as.empty()) lines.push_back(KeptLine(word));
  }
  return lines;
}

std::vector<std::string> CompactAnswerSummary(const std::vector<AnswerReport>& reports, int width) {
  std::vector<std::string> saved, partial, kept, lines;
  for (const LastWord& word : LastWords(reports)) {
    const AnswerReport& r = *word.report;
    if (r.status == AnswerStatus::kComplete) saved.push_back(r.path);
    if (r.status == AnswerStatus::kPartial) partial.push_back(r.path);
    if (r.status == AnswerStatus::kFailed) lines.push_back(Line(r));
    // Independent of the status, so one report can add to this group as well as to another.
    if (!r.replaced_kept_as.empty()) kept.push_back(r.replaced_kept_as);
  }
  std::vector<std::string> out;
  AddWrapped("Answers saved in", saved, width, out);
  AddWrapped("Answers up to the break in", partial, width, out);
  AddWrapped("Earlier files kept as", kept, width, out);
  // The failure lines come last and are not wrapped, so one may be longer than width.
  out.insert(out.end(), lines.begin(), lines.end());
  return out;
}

}  // namespace qm
