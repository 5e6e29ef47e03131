// Reads the #include lines of every file below the given src/ directory and
// fails when one reaches a room its own may not use (the list: src/rooms.txt,
// which the build reads too).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layers/layer_rules.h"

namespace fs = std::filesystem;

namespace {

// Bytes come back unchanged; a file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The match is exact and case-sensitive, so x.hpp or x.H is left out of the check.
bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SRC_DIR\n", argv[0]);
    return 2;
  }
  const fs::path src = argv[1];
  std::vector<fs::path> files;
  std::error_code error;
  // If src cannot be opened, error is set and the loop runs zero times, which is why the test
  // comes after it.
  for (const auto& entry : fs::recursive_directory_iterator(src, error)) {
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  }
  if (error || files.empty()) {
    std::fprintf(stderr, "no sources below %s\n", src.c_str());
    return 2;
  }
  // Directory iteration has no specified order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  std::string why;
  const auto table = layers::RoomTable::Parse(ReadAll(src / "rooms.txt"), &why);
  if (!table || table->rooms().empty()) {
    std::fprintf(stderr, "%s/rooms.txt: %s\n", src.c_str(), table ? "no rooms" : why.c_str());
    return 2;
  }
  int breaches = 0;
  for (const std::string& why : table->Unclosed()) {
    std::printf("src/rooms.txt: %s\n", why.c_str());
    ++breaches;
  }
  for (const fs::path& path : files) {
    // Relative to src with forward slashes: for SRC_DIR /w/src, /w/src/host/a.h becomes host/a.h.
    const std::string file = fs::relative(path, src).generic_string();
    if (table->RoomOf(file) == nullptr) {
      std::printf("src/%s: a file of no room: add its directory to src/rooms.txt\n", file.c_str());
      ++breaches;
      // A file without a room counts as one breach, and its includes are not looked at.
      continue;
    }
    for (const layers::Include& include : layers::IncludesOf(ReadAll(path))) {
      const std::string why = table->Breach(file, include);
      if (why.empty()) continue;
      std::printf("src/%s:%d: %s\n", file.c_str(), include.line, why.c_str());
      ++breaches;
    }
  }
  std::printf("%zu files in %zu rooms, %d breaches\n", files.size(), table->rooms().size(),
              breaches);
  // 1 means breaches were found; 2, returned earlier, means the check could not be made.
  return breaches == 0 ? 0 : 1;
}
