/*
 * Gathers problems in the order they are reported and formats them. Errors and warnings share one
 * list, but only Error raises the count behind HasErrors. PlaceOfOffset turns a byte offset into
 * the place that Describe later prints, leaving out a zero line or column.
 */
#include "kit/problems.h"

#include <algorithm>
#include <utility>

namespace kit {

void Problems::Error(Place place, std::string message) {
  all_.push_back({std::move(place), Severity::kError, std::move(message)});
  ++errors_;
}

void Problems::Warning(Place place, std::string message) {
  all_.push_back({std::move(place), Severity::kWarning, std::move(message)});
}

std::string Quoted(std::string_view name) {
  std::string out(1, '\'');
  out += name;
  out += '\'';
  return out;
}

std::string Describe(const Problem& problem) {
  std::string out = problem.place.file;
  if (problem.place.line > 0) {
    out += ':' + std::to_string(problem.place.line);
    if (problem.place.column > 0) out += ':' + std::to_string(problem.place.column);
  }
  out += problem.severity == Severity::kError ? ": error: " : ": warning: ";
  return out + problem.message;
}

Place PlaceOfOffset(std::string_view file_name, std::string_view text, std::size_t offset) {
  // An offset past the end means the end of the text.
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto line = static_cast<int>(std::ranges::count(before, '\n')) + 1;
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return {std::string(file_name), line, static_cast<int>(column)};
}

}  // namespace kit
