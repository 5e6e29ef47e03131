#pragma once
// The answer-file writer: the one file a form run fills, CP437 bytes with
// CR LF line ends, collected in a 128-byte buffer. Where the file goes is
// the machine's file service's to say; the writer creates, writes and closes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer_report.h"
#include "pc/files.h"

namespace qm {

inline constexpr std::string_view kAnswerLineEnd = "\r\n";

class AppWriter {
 public:
  static constexpr std::size_t kBufferSize = 128;

  AppWriter() = default;
  AppWriter(const AppWriter&) = delete;
  AppWriter& operator=(const AppWriter&) = delete;
  ~AppWriter();

  // Creates the file. False when that fails; the writer then drops
  // everything until the next Create.
  bool Create(const std::string& name);
  // False once the answers can no longer reach the file (now or earlier).
  bool Append(std::string_view bytes);
  // The form has asked its last question: the file closed next is complete.
  void MarkComplete() { complete_ = true; }
  bool Close();
  // Hands whatever is buffered to the system without closing (the break path).
  void Flush();
  bool IsOpen() const { return fd_ >= 0; }
  // The machine's file services the files are kept with.
  void UseFiles(pc::FileService& files) { files_ = &files; }
  // The file of the last Create could not be created or written.
  bool Failed() const { return failed_; }
  const std::string& Name() const { return name_; }
  // Every Close of a created file adds its report here (none when null).
  void SetReports(std::vector<AnswerReport>* reports) { reports_ = reports; }

 private:
  bool HandOver();
  void Fail(int error);
  void Report();

  pc::FileService* files_ = nullptr;
  int fd_ = -1;  // the file service's handle
  bool failed_ = false;
  std::string name_;
  std::string kept_as_;           // the name the last file was kept under, when not its own
  std::string replaced_kept_as_;  // where the file it replaced was kept
  bool complete_ = false;
  bool created_ = false;  // a Create happened since the last report
  std::string reason_;
  std::vector<AnswerReport>* reports_ = nullptr;
  std::string buffer_;
};

}  // namespace qm
