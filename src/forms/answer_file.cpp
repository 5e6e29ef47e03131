// Stand-in until the writer is built.
#include "forms/answer_file.h"

namespace qm {

AppWriter::~AppWriter() = default;
bool AppWriter::Create(const std::string&) {
  return false;
}
void AppWriter::Append(std::string_view) {}
void AppWriter::Close() {}
void AppWriter::Flush() {}

void CreateAnswerFile(Program&, const std::string&) {}
void WriteAnswerLine(Program&, std::string_view) {}
void WriteAnswerText(Program&, std::string_view) {}
void WriteLogo(Program&) {}
void CloseAnswerFile(Program&) {}

}  // namespace qm
