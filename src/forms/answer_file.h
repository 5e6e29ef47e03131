#pragma once
// The answer-file writer: the one file a form run fills, CP437 bytes with
// CR LF line ends, collected in a 128-byte buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/answer_report.h"
#include "pc/files.h"

namespace qm {

struct Program;

inline constexpr std::string_view kAnswerLineEnd = "\r\n";

class AppWriter {
 public:
  static constexpr std::size_t kBufferSize = 128;

  AppWriter() = default;
  AppWriter(const AppWriter&) = delete;
  AppWriter& operator=(const AppWriter&) = delete;
  ~AppWriter();

  // Creates the file, or empties an existing one. False when that fails; the
  // writer then drops everything until the next Create.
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
  // Fills a temporary file beside the named one (created anew, never through
  // a link, mode 0640) and renames it into place at Close, so that nobody
  // reading the directory ever sees half a file. A file whose writing failed
  // is removed and replaces nothing.
  void SetRenameIntoPlace(bool on) { rename_into_place_ = on; }
  // With rename into place: an existing file is never replaced; the answers
  // take the first free name of NAME.APP, NAME-2.APP, NAME-3.APP, ...
  void SetNeverReplace(bool on) { never_replace_ = on; }
  // Writing straight to the named file: an earlier file of that name is not
  // emptied but kept under the backup name (QM_DIST.APP -> QM_DIST.BAK,
  // replacing an older backup), so that a form opened again by a stray key
  // costs no finished application.
  void SetKeepReplaced(bool on) { keep_replaced_ = on; }
  // Every Close of a created file adds its report here (none when null).
  void SetReports(std::vector<AnswerReport>* reports) { reports_ = reports; }
  // Why the last file failed, in the system's words.
  const std::string& FailureReason() const { return reason_; }

 private:
  bool HandOver();
  void Fail(int error);
  void Report();
  bool OpenTemporary();
  bool PutInPlace();

  pc::FileService* files_ = nullptr;
  int fd_ = -1;  // the file service's handle
  bool failed_ = false;
  std::string name_;
  std::string path_;     // where the bytes go until Close
  std::string kept_as_;  // the name the last file was kept under
  bool rename_into_place_ = false;
  bool never_replace_ = false;
  bool keep_replaced_ = false;
  std::string backup_;  // where the file this one replaced was kept
  bool complete_ = false;
  bool created_ = false;  // a Create happened since the last report
  std::string reason_;
  std::vector<AnswerReport>* reports_ = nullptr;
  std::string buffer_;
};

// Where an earlier file of that name is kept: NAME.APP -> NAME.BAK.
std::string BackupName(const std::string& name);
// The n-th name for a file: NAME.APP, then NAME-2.APP, NAME-3.APP, ...
std::string NumberedName(const std::string& name, int n);
// Moves from to the first free numbered name of name, atomically, so that
// two writers at once never get the same one. Returns the name taken, or
// empty with *error set.
std::string PlaceWithoutReplacing(pc::FileService& files, const std::string& from,
                                  const std::string& name, int* error);

void CreateAnswerFile(Program& p, const std::string& name);
void WriteAnswerLine(Program& p, std::string_view text);
void WriteAnswerText(Program& p, std::string_view text);
void WriteLogo(Program& p);
void CloseAnswerFile(Program& p);

// The notice on the form screen that the answers could not be saved, on
// rows 19 and 20 of the frame's interior, below every question. Unless it asks
// for a key, the cursor and the colours are left as they were.
void ShowSaveNotice(Program& p, bool press_a_key);

}  // namespace qm
