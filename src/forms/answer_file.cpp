#include "forms/answer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "assets/logo.h"
#include "driver/program.h"
#include "screen/pipe_text.h"

namespace qm {
namespace {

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
  report.path = name_;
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
  path_ = rename_into_place_ ? name + "." + std::to_string(::getpid()) + ".tmp" : name;
  buffer_.clear();
  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  failed_ = false;
  if (fd_ < 0) Fail(errno);
  return !failed_;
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
  if (rename_into_place_ && ::rename(path_.c_str(), name_.c_str()) != 0) Fail(errno);
  Report();
  return !failed_;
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
