/*
 * Formats answer entries as an aligned table, JSON Lines or CSV, and the bytes of one answer file
 * as readable lines. Handles, paths and answers go through ForTerminal for the table and CSV, but
 * straight to JsonString for JSON, which does its own escaping. CSV settles its columns first,
 * from the forms found among the entries, then fills the rows. Nothing is kept between calls.
 */
#include "sysop/reports.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/form_catalogue.h"
#include "sysop/safe_text.h"

namespace sysop {
namespace {

std::tm LocalTime(int64_t ns) {
  const std::time_t t = static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

// strftime returns the length it wrote, or 0 when the result does not fit, so an overlong format
// gives an empty string.
std::string Format(int64_t ns, const char* format) {
  const std::tm tm = LocalTime(ns);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}

// 2026-12-24T18:49:15+01:00
std::string IsoTime(int64_t ns) {
  std::string zone = Format(ns, "%z");  // +0100
  if (zone.size() == 5) zone.insert(3, 1, ':');
  return Format(ns, "%Y-%m-%dT%H:%M:%S") + zone;
}

std::string FormName(const AnswerEntry& e) {
  return std::string(FormFileName(e.kind));
}

std::string Status(const AnswerEntry& e) {
  return e.interrupted ? "interrupted" : StatusName(e.application.status);
}

// For the table and CSV only: JsonFields starts from the raw handle, because JsonString would
// escape the backslashes made here again.
std::string Handle(const AnswerEntry& e) {
  return ForTerminal(FromHandle(e.caller.handle));
}

std::string Path(const AnswerEntry& e) {
  return ForTerminal(FromHandle(e.path));
}

// Counts code points by skipping UTF-8 continuation bytes: "é" is two bytes but counts 1, so Pad
// does not come up a blank short.
std::size_t Width(const std::string& utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Longer text is returned whole; without the comparison the unsigned subtraction would wrap to a
// huge count.
std::string Pad(const std::string& s, std::size_t width, bool right = false) {
  const std::string blanks(width > Width(s) ? width - Width(s) : 0, ' ');
  return right ? blanks + s : s + blanks;
}

// The answer lines of one question, as far as the file has them.
std::vector<std::u32string> AnswerLines(const AnswerEntry& e, const Question& q) {
  std::vector<std::u32string> lines;
  for (std::size_t i : q.answers) {
    // An index past the end adds no line, not even an empty one, so ExportJsonLines can tell a
    // missing answer from a blank one.
    if (i < e.application.answers.size()) lines.push_back(FromCp437(e.application.answers[i]));
  }
  return lines;
}

std::string JsonFields(const AnswerEntry& e) {
  return "\"time\":" + JsonString(FromHandle(IsoTime(e.modified_ns))) +
         ",\"form\":" + JsonString(FromHandle(FormName(e))) +
         ",\"status\":" + JsonString(FromHandle(Status(e))) +
         ",\"user_number\":" + std::to_string(e.caller.user_number) +
         ",\"handle\":" + JsonString(FromHandle(e.caller.handle)) +
         ",\"path\":" + JsonString(FromHandle(e.path));
}

// The questions of every form among the entries, each once, in form order.
std::vector<std::string> ExportColumns(const std::vector<AnswerEntry>& entries) {
  std::vector<std::string> columns;
  for (const qm::FormLayout& form : Forms()) {
    const qm::AppKind kind = form.kind;
    if (std::none_of(entries.begin(), entries.end(),
                     [kind](const AnswerEntry& e) { return e.kind == kind; })) {
      continue;
    }
    for (const Question& q : QuestionsOf(kind)) {
      // Forms that ask a question in the same words share one column; the text is the key
      // ExportCsv looks up.
      if (std::find(columns.begin(), columns.end(), q.text) == columns.end()) {
        columns.push_back(q.text);
      }
    }
  }
  return columns;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string ListTable(const std::vector<AnswerEntry>& entries) {
  std::vector<std::vector<std::string>> rows = {
      {"DATE", "TIME", "FORM", "STATUS", "USER", "HANDLE", "PATH"}};
  for (const AnswerEntry& e : entries) {
    rows.push_back({Format(e.modified_ns, "%Y-%m-%d"), Format(e.modified_ns, "%H:%M"), FormName(e),
                    Status(e), std::to_string(e.caller.user_number), Handle(e), Path(e)});
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  constexpr std::size_t kUserColumn = 4;
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      // User numbers align right under a left-aligned heading. The heading is known by its
      // address, so the loop must take rows by reference.
      out += Pad(row[i], widths[i], i == kUserColumn && &row != &rows[0]) + "  ";
    }
    out += row.back() + "\n";
  }
  return out;
}

std::string ListJsonLines(const std::vector<AnswerEntry>& entries) {
  std::string out;
  for (const AnswerEntry& e : entries) out.append("{").append(JsonFields(e)).append("}\n");
  return out;
}

std::string ShowText(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    // Only the pair CR LF ends a line; a lone CR or LF stays in the text and prints as \x0d or
    // \x0a. A closing CR LF adds no blank line, as bytes is then empty and the loop stops.
    const std::size_t end = bytes.find("\r\n");
    out += ForTerminal(FromCp437(bytes.substr(0, end))) + "\n";
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 2);
  }
  return out;
}

std::string ExportCsv(const std::vector<AnswerEntry>& entries) {
  const std::vector<std::string> columns = ExportColumns(entries);
  std::vector<std::string> heading = {"time", "form", "status", "user_number", "handle", "path"};
  const std::size_t first_question = heading.size();
  heading.insert(heading.end(), columns.begin(), columns.end());
  std::string out;
  AppendCsvRow(out, heading);
  for (const AnswerEntry& e : entries) {
    std::vector<std::string> fields = {
        Format(e.modified_ns, "%Y-%m-%d %H:%M:%S"), FormName(e), Status(e),
        std::to_string(e.caller.user_number),       Handle(e),   Path(e)};
    // Questions only other forms ask stay empty, so each record is as long as the heading.
    fields.resize(heading.size());
    for (const Question& q : QuestionsOf(e.kind)) {
      // The columns came from these same entries, so the text is found as long as Forms() lists
      // the entry's form.
      const auto at = std::find(columns.begin(), columns.end(), q.text) - columns.begin();
      std::string& field = fields[first_question + static_cast<std::size_t>(at)];
      const std::vector<std::u32string> lines = AnswerLines(e, q);
      // Joined after escaping, or ForTerminal would turn the line break itself into \x0a; CsvField
      // then quotes the field because of the break.
      for (std::size_t i = 0; i < lines.size(); ++i) {
        (field += i > 0 ? "\n" : "") += ForTerminal(lines[i]);
      }
    }
    AppendCsvRow(out, fields);
  }
  return out;
}

std::string ExportJsonLines(const std::vector<AnswerEntry>& entries) {
  std::string out;
  for (const AnswerEntry& e : entries) {
    out.append("{").append(JsonFields(e)).append(",\"answers\":{");
    bool first = true;
    for (const Question& q : QuestionsOf(e.kind)) {
      const std::vector<std::u32string> lines = AnswerLines(e, q);
      std::u32string text;
      for (std::size_t i = 0; i < lines.size(); ++i) (text += i > 0 ? U"\n" : U"") += lines[i];
      if (!first) out += ',';
      first = false;
      // null means the file has no line for this question; a blank answer gives "".
      out += JsonString(FromHandle(q.text)) + ":" + (lines.empty() ? "null" : JsonString(text));
    }
    out += "}}\n";
  }
  return out;
}

}  // namespace sysop
