/*
 * Checks an answer file's bytes against the title and line count AnswerKinds gives for its form.
 * CheckAnswerFile cuts the bytes into CR LF lines, compares the head, looks at how each body line
 * opens, and then judges the ending by whether the form was finished. The first fault found ends
 * the check and becomes the returned message.
 */
#include "support/answer_format.h"

#include <vector>

#include "assets/logo.h"

namespace qmtest {

const std::array<AnswerKind, qm::kAppKinds>& AnswerKinds() {
  using qm::AppKind;
  static const std::array<AnswerKind, qm::kAppKinds> kKinds = {{
      {AppKind::Dist, " \xFE\xFE Distrobution Application \xFE\xFE ", 37},
      {AppKind::Prog, " \xFE\xFE Programming Application \xFE\xFE ", 55},
      {AppKind::Vscr, " \xFE\xFE Virtual Scriptor Application \xFE\xFE ", 54},
      {AppKind::Mult, " \xFE\xFE DOS/OS2/WIN MultiUser Programmer Application \xFE\xFE ", 54},
      {AppKind::Grpx, " \xFE\xFE Graphics Programmer Application \xFE\xFE ", 53},
      {AppKind::Ansi, " \xFE\xFE ANSI/RIP Artist Application \xFE\xFE ", 54},
      {AppKind::Comp, " \xFE\xFE Music Composer Application \xFE\xFE ", 44},
  }};
  return kKinds;
}

namespace {

// Counted from 1, so the body check starts at index 21. It does not follow the logo's height,
// while the head check does.
constexpr int kFirstBodyLine = 22;

std::string Where(int line) {
  return "line " + std::to_string(line) + ": ";
}

}  // namespace

std::string CheckAnswerFile(std::string_view bytes, const AnswerKind& kind, bool finished) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') continue;
    if (i + 1 == bytes.size() || bytes[i + 1] != '\n') {
      return "carriage return without line feed at byte " + std::to_string(i);
    }
    lines.push_back(bytes.substr(start, i - start));
    start = i + 2;
    // Steps onto the line feed, and the loop's own increment passes it. In "ab\r\ncd" the CR is at
    // 2, start becomes 4 and "cd" is left as rest.
    ++i;
  }
  const std::string_view rest = bytes.substr(start);

  // The head: logo, two empty lines, title, empty line. Nothing waits for a
  // key before the head is complete, so even an unfinished file has it whole
  // (or the file is empty: the run ended between creating and writing it).
  if (bytes.empty() && !finished) return {};
  std::vector<std::string_view> head(qm::LogoLines().begin(), qm::LogoLines().end());
  head.insert(head.end(), {"", "", kind.title, ""});
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (i >= lines.size()) return Where(static_cast<int>(i) + 1) + "missing from the head";
    if (lines[i] != head[i]) return Where(static_cast<int>(i) + 1) + "head differs";
  }
  for (std::size_t i = kFirstBodyLine - 1; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (!l.empty() && !l.starts_with(" \xFA ") && !l.starts_with("    ")) {
      return Where(static_cast<int>(i) + 1) + "neither a label, an indent nor empty";
    }
  }
  // bytes cannot be empty here: without lines the head check has already returned.
  if (bytes.back() == 26) return "ends in an end-of-file byte";
  const int count = static_cast<int>(lines.size());
  if (finished) {
    if (!rest.empty()) return "bytes after the last line end";
    if (count != kind.lines) {
      return std::to_string(count) + " lines, want " + std::to_string(kind.lines);
    }
    // With rest empty too, the file must close with two CR LF pairs in a row.
    if (!lines.back().empty()) return "does not end in an empty line";
    return {};
  }
  if (count > kind.lines) return std::to_string(count) + " lines in an unfinished file";
  if (!rest.empty() && rest.back() != ' ') return "stops in the middle of a line";
  return {};
}

}  // namespace qmtest
