/*
 * Passes a form's answers to the machine's file service through a small buffer, one file at a
 * time. Create opens a file, Append fills the buffer and hands it over when full, and Close writes
 * the rest and reports the outcome. The first failure stops further writes until the next Create.
 */
#include "core/answer_writer.h"

#include <cerrno>
#include <cstring>

namespace qm {

AppWriter::~AppWriter() {
  Close();
}

void AppWriter::Fail(int error) {
  // A kit's run writes no answer file through a link at its name (ELOOP).
  if (!failed_) reason_ = error == ELOOP ? "a link stands at its name" : std::strerror(error);
  failed_ = true;
}

void AppWriter::Report() {
  // Cleared just below, created_ gives each Create a single report: a second Close, or the
  // destructor's, adds no other.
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
  report.replaced_kept_as = replaced_kept_as_;
  reports_->push_back(std::move(report));
}

bool AppWriter::Create(const std::string& name) {
  // The earlier file is closed before name_ and the flags change, because its report is built from
  // them.
  Close();
  name_ = name;
  complete_ = false;
  created_ = true;
  reason_.clear();
  kept_as_.clear();
  replaced_kept_as_.clear();
  buffer_.clear();
  failed_ = false;
  if (files_ == nullptr) {
    Fail(ENODEV);  // a machine without file services
    return false;
  }
  const pc::FileService::Opened opened = files_->Create(name);
  fd_ = opened.handle;
  if (fd_ < 0) Fail(opened.error);
  return !failed_;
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
    // Appending 300 bytes to an empty buffer writes 128 twice and leaves 44 for Flush or Close.
    if (buffer_.size() == kBufferSize && !HandOver()) return false;
  }
  return true;
}

void AppWriter::Flush() {
  if (!failed_) HandOver();
}

bool AppWriter::Close() {
  if (fd_ >= 0) {
    Flush();
    const pc::FileService::Closed closed = files_->Close(fd_, !failed_);
    fd_ = -1;
    if (closed.error != 0) Fail(closed.error);
    if (!closed.reason.empty()) reason_ = closed.reason;
    kept_as_ = closed.kept_as;
    replaced_kept_as_ = closed.replaced_kept_as;
  }
  Report();
  return !failed_;
}

}  // namespace qm
