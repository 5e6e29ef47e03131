// Reads the #include lines of every file below the given src/ directory and
// fails when one crosses a layer the wrong way (the rules: layer_rules.h),
// or when a known exception no longer occurs and should be struck off.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "layers/layer_rules.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  for (const auto& entry : fs::recursive_directory_iterator(src, error)) {
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  }
  if (error || files.empty()) {
    std::fprintf(stderr, "no sources below %s\n", src.c_str());
    return 2;
  }
  std::sort(files.begin(), files.end());

  int breaches = 0;
  std::set<std::string> exceptions_seen;
  for (const fs::path& path : files) {
    const std::string file = fs::relative(path, src).generic_string();
    if (layers::LayerOf(file) == layers::Layer::kNone) {
      std::printf("src/%s: a file of no known room: add its directory to the room table\n",
                  file.c_str());
      ++breaches;
      continue;
    }
    for (const layers::Include& include : layers::IncludesOf(ReadAll(path))) {
      const std::string why = layers::Breach(file, include);
      if (why.empty()) continue;
      if (layers::KnownException(file, include.header)) {
        exceptions_seen.insert(file + " -> " + include.header);
        continue;
      }
      std::printf("src/%s:%d: %s\n", file.c_str(), include.line, why.c_str());
      ++breaches;
    }
  }
  for (const std::string& known : layers::KnownExceptions()) {
    if (exceptions_seen.count(known) == 0) {
      std::printf("known exception %s no longer occurs: strike it off\n", known.c_str());
      ++breaches;
    }
  }
  std::printf("%zu files, %d breaches, %zu known exceptions\n", files.size(), breaches,
              exceptions_seen.size());
  return breaches == 0 ? 0 : 1;
}
