#include "forms/answer_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/logo.h"
#include "driver/program.h"
#include "screen/pipe_text.h"

namespace qm {
namespace {

constexpr int kMaxNumberedNames = 9999;
constexpr int kTemporaryAttempts = 100;

constexpr uint8_t kNoticeColumn = 15;
constexpr uint8_t kSaveNoticeRow = 19;
constexpr std::string_view kNoticeHead =
    "|w\xFA|WQM|w\xFA |MERROR |m\xFE |WCant Save Answer File |w\xFA ";
constexpr std::string_view kNoticeLost = "           |m\xFE |WYour Answers are NOT being Saved!  ";
constexpr std::string_view kNoticeKey = "           |m\xFE |WAnswers NOT Saved, Press a Key.. ";

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Tells the user once, at the moment the answers stop reaching the file.
void NoteFailure(Program& p, bool failed_before) {
  if (!failed_before && p.state.AnswerFile.Failed()) ShowSaveNotice(p, false);
}

}  // namespace

AppWriter::~AppWriter() {
  Close();
}

void AppWriter::Fail(int error) {
  if (!failed_) reason_ = std::strerror(error);
  failed_ = true;
}

void AppWriter::Report() {
  if (!created_) return;
  created_ = false;
  if (reports_ == nullptr) return;
  AnswerReport report;
  report.form = name_;
  report.path = kept_as_.empty() ? name_ : kept_as_;
  report.status = failed_     ? AnswerStatus::kFailed
                  : complete_ ? AnswerStatus::kComplete
                              : AnswerStatus::kPartial;
  if (failed_) report.reason = reason_;
  reports_->push_back(std::move(report));
}

bool AppWriter::Create(const std::string& name) {
  Close();
  name_ = name;
  complete_ = false;
  created_ = true;
  reason_.clear();
  kept_as_.clear();
  buffer_.clear();
  failed_ = false;
  if (rename_into_place_) return OpenTemporary();
  path_ = name;
  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) Fail(errno);
  return !failed_;
}

// A name nobody can guess, made only by this open: whatever stands there
// already (a file, a planted link) makes it try another.
bool AppWriter::OpenTemporary() {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      random = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL + attempt;
    }
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%d.%016llx.tmp", ::getpid(),
                  static_cast<unsigned long long>(random));
    path_ = name_ + suffix;
    do {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  Fail(errno);
  return false;
}

bool AppWriter::HandOver() {
  if (fd_ >= 0 && !buffer_.empty() && !WriteAll(fd_, buffer_)) Fail(errno != 0 ? errno : ENOSPC);
  buffer_.clear();
  return !failed_;
}

bool AppWriter::Append(std::string_view bytes) {
  if (fd_ < 0 || failed_) return !failed_;
  for (char c : bytes) {
    buffer_ += c;
    if (buffer_.size() == kBufferSize && !HandOver()) return false;
  }
  return true;
}

void AppWriter::Flush() {
  if (!failed_) HandOver();
}

bool AppWriter::Close() {
  if (fd_ < 0) {
    Report();
    return !failed_;
  }
  Flush();
  if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
  fd_ = -1;
  if (rename_into_place_) {
    if (failed_) {
      ::unlink(path_.c_str());  // what did reach it is not worth an earlier file
    } else {
      PutInPlace();
    }
  }
  Report();
  return !failed_;
}

bool AppWriter::PutInPlace() {
  if (!never_replace_) {
    if (::rename(path_.c_str(), name_.c_str()) == 0) return true;
    Fail(errno);
    ::unlink(path_.c_str());
    return false;
  }
  int error = 0;
  kept_as_ = PlaceWithoutReplacing(path_, name_, NoReplaceWay::kRenameFlag, &error);
  if (!kept_as_.empty()) return true;
  // The answers are whole but cannot be given a name: they stay where they are.
  Fail(error);
  kept_as_ = path_;
  return false;
}

std::string NumberedName(const std::string& name, int n) {
  if (n <= 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t stem = (dot == std::string::npos || dot == 0) ? name.size() : dot;
  std::string numbered = name.substr(0, stem);
  numbered.append("-").append(std::to_string(n)).append(name, stem, std::string::npos);
  return numbered;
}

std::string PlaceWithoutReplacing(const std::string& from, const std::string& name,
                                  NoReplaceWay way, int* error) {
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string to = NumberedName(name, n);
    if (way == NoReplaceWay::kRenameFlag) {
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return to;
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        *error = errno;
        return {};
      }
      way = NoReplaceWay::kLink;  // the file system refuses the flag
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return to;
    }
    if (errno != EEXIST) {
      *error = errno;
      return {};
    }
  }
  *error = EEXIST;
  return {};
}

void CreateAnswerFile(Program& p, const std::string& name) {
  p.state.AnswerFile.Create(name);
  NoteFailure(p, false);
}

void WriteAnswerText(Program& p, std::string_view text) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.Append(text);
  NoteFailure(p, failed_before);
}

void WriteAnswerLine(Program& p, std::string_view text) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.Append(text);
  p.state.AnswerFile.Append(kAnswerLineEnd);
  NoteFailure(p, failed_before);
}

void WriteLogo(Program& p) {
  for (std::string_view line : LogoLines()) WriteAnswerLine(p, line);
  WriteAnswerLine(p, {});
  WriteAnswerLine(p, {});
}

void CloseAnswerFile(Program& p) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.MarkComplete();
  p.state.AnswerFile.Close();
  NoteFailure(p, failed_before);
}

void ShowSaveNotice(Program& p, bool press_a_key) {
  Console& con = p.con;
  const uint8_t x = con.WhereX();
  const uint8_t y = con.WhereY();
  const uint8_t attr = con.TextAttr();
  con.TextBackground(0);
  con.GotoXY(kNoticeColumn, kSaveNoticeRow);
  WritePiped(con, std::string(kNoticeHead) + p.state.AnswerFile.Name());
  con.GotoXY(kNoticeColumn, kSaveNoticeRow + 1);
  WritePiped(con, press_a_key ? kNoticeKey : kNoticeLost);
  if (!press_a_key) {
    con.GotoXY(x, y);
    con.TextBackground((attr >> 4) & 7);
    con.TextColor(static_cast<uint8_t>((attr & 15) | ((attr & 0x80) != 0 ? 16 : 0)));
  }
}

}  // namespace qm
