#include "forms/answer_file.h"

#include <cerrno>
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

// The name before its extension.
std::size_t StemLength(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0) ? name.size() : dot;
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
  report.replaced_kept_as = backup_;
  reports_->push_back(std::move(report));
}

bool AppWriter::Create(const std::string& name) {
  Close();
  name_ = name;
  complete_ = false;
  created_ = true;
  reason_.clear();
  kept_as_.clear();
  backup_.clear();
  buffer_.clear();
  failed_ = false;
  if (files_ == nullptr) {
    Fail(ENODEV);  // a machine without file services
    return false;
  }
  if (rename_into_place_) return OpenTemporary();
  path_ = name;
  if (keep_replaced_) {
    const std::string backup = BackupName(name);
    // Nothing to keep, or no way to keep it: the file is replaced as it always was.
    if (files_->MoveAside(name, backup) == 0) backup_ = backup;
  }
  const pc::FileService::Opened opened = files_->Create(path_);
  fd_ = opened.handle;
  if (fd_ < 0) Fail(opened.error);
  return !failed_;
}

// A name nobody can guess, made only by this create: whatever stands there
// already (a file, a planted link) makes it try another.
bool AppWriter::OpenTemporary() {
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
    path_ = name_ + files_->TemporarySuffix();
    const pc::FileService::Opened opened = files_->CreateNew(path_);
    fd_ = opened.handle;
    if (fd_ >= 0) return true;
    error = opened.error;
  }
  Fail(error);
  return false;
}

bool AppWriter::HandOver() {
  if (fd_ >= 0 && !buffer_.empty()) {
    if (const int error = files_->Write(fd_, buffer_); error != 0) Fail(error);
  }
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
  if (const int error = files_->Close(fd_); error != 0) Fail(error);
  fd_ = -1;
  if (rename_into_place_) {
    if (failed_) {
      files_->Remove(path_);  // what did reach it is not worth an earlier file
    } else {
      PutInPlace();
    }
  }
  Report();
  return !failed_;
}

bool AppWriter::PutInPlace() {
  if (!never_replace_) {
    if (const int error = files_->Rename(path_, name_); error != 0) {
      Fail(error);
      files_->Remove(path_);
      return false;
    }
    return true;
  }
  int error = 0;
  kept_as_ = PlaceWithoutReplacing(*files_, path_, name_, &error);
  if (!kept_as_.empty()) return true;
  // The answers are whole but cannot be given a name: they stay where they are.
  Fail(error);
  kept_as_ = path_;
  return false;
}

std::string BackupName(const std::string& name) {
  return name.substr(0, StemLength(name)) + ".BAK";
}

std::string NumberedName(const std::string& name, int n) {
  if (n <= 1) return name;
  const std::size_t stem = StemLength(name);
  std::string numbered = name.substr(0, stem);
  numbered.append("-").append(std::to_string(n)).append(name, stem, std::string::npos);
  return numbered;
}

std::string PlaceWithoutReplacing(pc::FileService& files, const std::string& from,
                                  const std::string& name, int* error) {
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string to = NumberedName(name, n);
    const int failed = files.RenameNoReplace(from, to);
    if (failed == 0) return to;
    if (failed != EEXIST) {
      *error = failed;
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
