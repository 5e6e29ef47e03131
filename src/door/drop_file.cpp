/*
 * Reads a DOOR32.SYS file and turns its lines into a DropFile. ReadDoor32Sys opens the path,
 * checks the type and size of what it opened, reads it into memory and hands the text to
 * ParseDoor32Sys, which touches no disk. The parser insists on the first two lines only; a later
 * number that does not parse leaves its field at the default.
 */
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace door {
namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // A final newline adds no empty line: "2\r\n5\r\n" gives "2" and "5". Empty lines in between are
  // kept, since fields are found by line number.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  s = Trim(s);
  T value{};
  // from_chars skips no blanks, hence the Trim, and stops at the first odd character, so the end
  // test refuses "12abc". On failure out is untouched and keeps its default.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return false;
  out = value;
  return true;
}

// A count of minutes beyond what any type holds is still a count, the
// farthest one in its direction: never taken for a missing one (no limit).
void ParseMinutes(std::string_view s, int64_t& out) {
  s = Trim(s);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size()) return;
  // When out of range, from_chars still moves end past all the digits but leaves value alone, so
  // the sign decides: "-99999999999999999999" becomes INT64_MIN.
  if (ec == std::errc::result_out_of_range) {
    value = s.front() == '-' ? INT64_MIN : INT64_MAX;
  } else if (ec != std::errc()) {
    return;
  }
  out = value;
}

}  // namespace

std::optional<DropFile> ParseDoor32Sys(std::string_view text) {
  const std::vector<std::string> lines = SplitLines(text);
  DropFile d;
  if (lines.size() < 2 || !ParseNumber(lines[0], d.comm_type) || !ParseNumber(lines[1], d.handle)) {
    return std::nullopt;
  }
  auto line = [&lines](std::size_t n) -> std::string_view {
    // n counts from 1, as in the format. A missing line reads as empty, which the number parsers
    // refuse.
    return n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
  };
  ParseNumber(line(3), d.baud);
  d.bbs_name = Trim(line(4));
  ParseNumber(line(5), d.user_number);
  d.real_name = Trim(line(6));
  d.alias = Trim(line(7));
  ParseNumber(line(8), d.security_level);
  ParseMinutes(line(9), d.minutes_left);
  ParseNumber(line(10), d.emulation);
  ParseNumber(line(11), d.node);
  return d;
}

std::optional<DropFile> ReadDoor32Sys(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<DropFile> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // Non-blocking, so that a FIFO with no writer is refused instead of waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  std::string text;
  // Asks the open descriptor, not the path, so the file checked is the one read even if the path
  // is replaced meanwhile.
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && static_cast<std::size_t>(st.st_size) <= kMaxDropFileBytes) {
    // One byte more than a drop file may hold tells a file that grew meanwhile.
    text.resize(kMaxDropFileBytes + 1);
    std::size_t got = 0;
    // read may return less than asked for, so it is repeated until the end of the file, an error
    // or a full buffer.
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  if (!regular) return fail("not a regular file");
  // The first test catches a file too large when opened, which was never read; the second one that
  // grew, whose text then reaches 8193 bytes.
  if (static_cast<std::size_t>(st.st_size) > kMaxDropFileBytes || text.size() > kMaxDropFileBytes) {
    return fail("larger than " + std::to_string(kMaxDropFileBytes / 1024) +
                " KB, which no DOOR32.SYS is");
  }
  auto drop = ParseDoor32Sys(text);
  if (!drop) return fail("not a DOOR32.SYS (its first two lines are no numbers)");
  return drop;
}

}  // namespace door
