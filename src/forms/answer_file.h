#pragma once
// The answer-file writer: the one file a form run fills, CP437 bytes with
// CR LF line ends, collected in a 128-byte buffer.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

struct Program;

class AppWriter {
 public:
  static constexpr std::size_t kBufferSize = 128;

  AppWriter() = default;
  AppWriter(const AppWriter&) = delete;
  AppWriter& operator=(const AppWriter&) = delete;
  ~AppWriter();

  bool Create(const std::string& name);
  void Append(std::string_view bytes);
  void Close();
  // Hands whatever is buffered to the system without closing (the break path).
  void Flush();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string buffer_;
};

void CreateAnswerFile(Program& p, const std::string& name);
void WriteAnswerLine(Program& p, std::string_view text);
void WriteAnswerText(Program& p, std::string_view text);
void WriteLogo(Program& p);
void CloseAnswerFile(Program& p);

}  // namespace qm
