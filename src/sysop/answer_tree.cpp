/*
 * Walks the answer directory and turns each recognised answer file into an AnswerEntry, and parses
 * and applies the filters that choose among them. ScanAnswers lists the top directory and hands
 * its real subdirectories to ScanCallerDir, which works out the caller, reads each file through
 * ReadAnswerBytes and has ReadApplication match the bytes to a form. An unreadable top directory
 * fails the whole scan, while trouble further down only adds a line to the problems. File names
 * and form names are judged by Forms(), so a kit has to be chosen before anything here runs.
 */
#include "sysop/answer_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/numbers.h"
#include "core/form_catalogue.h"
#include "pc/files.h"

namespace sysop {
namespace {

// The longest form with every field full is under 5 KB: a file of more than
// 64 KB is no form's, and is never read (so that however many are planted,
// the tool holds one small file at a time).
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// Changes ASCII letters only; other bytes, such as CP437 letters in a handle, must match exactly.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Sorted names without those that begin with a dot, which drops ".", ".." and the .qm-caller note.
// An empty directory and a failed opendir both give an empty list; only the failure sets *error,
// so callers test that and not the list.
std::vector<std::string> Names(const std::string& dir, std::string* error) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    if (error != nullptr) *error = dir + ": " + std::strerror(errno);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A process of another user answers EPERM: it is there all the same.
bool WriterAlive(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Uses lstat, so a link to a directory counts as a link and not as a directory.
bool IsKind(const std::string& path, mode_t kind) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

void ScanCallerDir(const std::string& dir, const std::string& name,
                   std::vector<AnswerEntry>& entries, std::vector<std::string>* problems) {
  // The note in the directory comes first, then the directory's own name; failing both, the caller
  // is user 0 with the whole directory name as handle.
  CallerRecord caller =
      ReadCallerRecord(dir).value_or(CallerFromDirName(name).value_or(CallerRecord{0, name}));
  std::string dir_error;
  const auto files = Names(dir, &dir_error);
  if (!dir_error.empty() && problems != nullptr) problems->push_back(dir_error);
  for (const std::string& file : files) {
    const auto temporary = pc::ParseTemporaryName(file);
    // A file still being written is no application yet.
    if (temporary && WriterAlive(temporary->pid)) continue;
    // An abandoned temporary is judged by the name it carries inside its own. Files that go by no
    // form's name are passed over without a problem line.
    const auto named = KindOfFileName(temporary ? temporary->name : file);
    if (!named) continue;
    const std::string path = dir + "/" + file;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string error;
    const auto bytes = ReadAnswerBytes(path, &error);
    if (!bytes) {
      if (problems != nullptr) problems->push_back(error);
      continue;
    }
    AnswerEntry e;
    e.path = path;
    e.modified_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    e.caller = caller;
    e.application = ReadApplication(*bytes, named);
    e.kind = e.application.kind.value_or(*named);
    e.interrupted = temporary.has_value();
    entries.push_back(std::move(e));
  }
}

}  // namespace

std::optional<std::string> ReadAnswerBytes(const std::string& path, std::string* error) {
  auto fail = [&](int err) -> std::optional<std::string> {
    if (error != nullptr) *error = path + ": " + std::strerror(err);
    return std::nullopt;
  };
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a pipe without a writer from
  // hanging the tool. The checks then use fstat on the open descriptor, so they concern the very
  // file that is read, even if the name is replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > kMaxAnswerBytes) {
    ::close(fd);
    // A regular file can get here by being too large; anything else is reported as an invalid
    // argument.
    return fail(S_ISREG(st.st_mode) ? EFBIG : EINVAL);
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero comes back when the file has shrunk since fstat. The resize below then cuts off the
    // filler bytes that were never read.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

std::optional<std::vector<AnswerEntry>> ScanAnswers(const std::string& dir, std::string* error,
                                                    std::vector<std::string>* problems) {
  // Resolving the top makes every entry's path absolute. It also lets the answer directory itself
  // be a link, although links below it are refused.
  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved) == nullptr) {
    if (error != nullptr) *error = dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string top = resolved;
  std::string list_error;
  const auto names = Names(top, &list_error);
  if (!list_error.empty()) {
    if (error != nullptr) *error = list_error;
    return std::nullopt;
  }
  std::vector<AnswerEntry> entries;
  for (const std::string& name : names) {
    const std::string caller_dir = top + "/" + name;
    // Only the caller directories the door makes: never a link.
    if (IsKind(caller_dir, S_IFDIR)) ScanCallerDir(caller_dir, name, entries, problems);
  }
  // Stable, so files with equal times keep the sorted order of directory and file names.
  std::stable_sort(entries.begin(), entries.end(), [](const AnswerEntry& a, const AnswerEntry& b) {
    return a.modified_ns > b.modified_ns;
  });
  return entries;
}

// A filter field that is not set lets everything through. The caller text may fit either way: "12"
// matches user number 12 and also a handle spelled "12".
bool Matches(const AnswerEntry& entry, const AnswerFilter& filter) {
  if (filter.form && entry.kind != *filter.form) return false;
  if (filter.since_s && entry.modified_ns < *filter.since_s * 1'000'000'000) return false;
  if (!filter.caller.empty() && filter.caller != std::to_string(entry.caller.user_number) &&
      Lower(filter.caller) != Lower(entry.caller.handle)) {
    return false;
  }
  return true;
}

// The first form in menu order that fits wins. In a name without an underscore, npos + 1 wraps to
// 0, so the tag is the whole stem.
std::optional<qm::AppKind> ParseFormName(const std::string& text) {
  const std::string want = Lower(text);
  for (const qm::FormLayout& form : Forms()) {
    const std::string file = Lower(std::string(form.file));   // qm_dist.app
    const std::string stem = file.substr(0, file.find('.'));  // qm_dist
    // The tag after the group's prefix: dist
    const std::string tag = stem.substr(std::min(stem.size(), stem.find('_') + 1));
    if (want == file || want == stem || want == tag) return form.kind;
  }
  return std::nullopt;
}

std::optional<int64_t> ParseLocalTime(const std::string& text) {
  // YYYY-MM-DD, then HH:MM and :SS if given: each field its digits, in range.
  struct Field {
    std::size_t at, digits;
    int min, max;
    int std::tm::*member;
  };
  constexpr Field kFields[] = {
      {0, 4, 0, 9999, &std::tm::tm_year}, {5, 2, 1, 12, &std::tm::tm_mon},
      {8, 2, 1, 31, &std::tm::tm_mday},   {11, 2, 0, 23, &std::tm::tm_hour},
      {14, 2, 0, 59, &std::tm::tm_min},   {17, 2, 0, 60, &std::tm::tm_sec},
  };
  constexpr std::string_view kSeparators = "--?::";  // after each field but the last
  // The length alone decides how many fields are expected. Fields not given stay 0, so a bare date
  // means midnight at its start.
  const std::size_t fields = text.size() == 10   ? 3
                             : text.size() == 16 ? 5
                             : text.size() == 19 ? 6
                                                 : 0;
  if (fields == 0) return std::nullopt;
  std::tm tm{};
  for (std::size_t i = 0; i < fields; ++i) {
    const Field& f = kFields[i];
    if (i > 0) {
      const char sep = text[f.at - 1];
      // The '?' stands for the place between date and time, where a blank or a T will do.
      if (kSeparators[i - 1] == '?' ? sep != ' ' && sep != 'T' : sep != kSeparators[i - 1]) {
        return std::nullopt;
      }
    }
    const auto n =
        cli::ParseInteger(std::string_view(text).substr(f.at, f.digits), f.min, f.max, nullptr);
    if (!n) return std::nullopt;
    tm.*f.member = static_cast<int>(*n);
  }
  // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. The -1 leaves
  // it to mktime to find out whether summer time applied.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return int64_t{t};
}

}  // namespace sysop
