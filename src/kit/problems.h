#pragma once
// What is wrong with a kit, each problem with the file, line and column it
// was found at, so that a group can go straight to it in an editor.
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Line and column count from 1; 0 means the whole file (or the whole line).
struct Place {
  std::string file;
  int line = 0;
  int column = 0;
};

enum class Severity { kError, kWarning };

struct Problem {
  Place place;
  Severity severity = Severity::kError;
  std::string message;
};

class Problems {
 public:
  void Error(Place place, std::string message);
  // A kit with warnings still runs: they say where it will not look as meant.
  void Warning(Place place, std::string message);

  bool HasErrors() const { return errors_ > 0; }
  int Errors() const { return errors_; }
  const std::vector<Problem>& All() const { return all_; }

 private:
  std::vector<Problem> all_;
  int errors_ = 0;
};

// A name or key in single quotes, as the messages show them.
std::string Quoted(std::string_view name);

// "kit.toml:12:5: error: ..." as compilers write it, so editors can jump there.
std::string Describe(const Problem& problem);

// Where a byte of a text file stands: lines split at LF, columns in bytes.
Place PlaceOfOffset(std::string_view file_name, std::string_view text, std::size_t offset);

}  // namespace kit
