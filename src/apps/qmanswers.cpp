// qmanswers: lists, shows and exports the applications the door has kept.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sysop/command.h"

int main(int argc, char** argv) {
  std::string out;
  std::string err;
  const int code =
      sysop::RunAnswersCommand({argv + 1, argv + argc}, &out, &err, isatty(STDOUT_FILENO) != 0);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? code : 1;
}
