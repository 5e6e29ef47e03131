// The command lines of the door's stand-in BBSes: their own words, then "--"
// and the door's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qmtest {

struct ToolArgs {
  std::vector<std::string> own;   // before "--"
  std::vector<std::string> door;  // after it: the door's command line
};

inline ToolArgs SplitToolArgs(int argc, char** argv) {
  ToolArgs a;
  a.own.assign(argv + 1, argv + argc);
  for (std::size_t i = 0; i < a.own.size(); ++i) {
    if (a.own[i] == "--") {
      a.door.assign(a.own.begin() + static_cast<std::ptrdiff_t>(i) + 1, a.own.end());
      a.own.resize(i);
      break;
    }
  }
  return a;
}

// The word after NAME, or FALLBACK.
inline std::string Arg(const std::vector<std::string>& args, const std::string& name,
                       std::string fallback) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return fallback;
}

}  // namespace qmtest
