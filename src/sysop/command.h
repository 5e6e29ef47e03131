#pragma once
// qmanswers: the sysop's reading tool for the door's answer directory.
#include <string>
#include <vector>

namespace sysop {

// Runs one command line (without the program name); what it prints goes to
// *out and *err. Returns the exit code: 0, 1 when something could not be
// read, 2 for a bad command line.
int RunAnswersCommand(const std::vector<std::string>& args, std::string* out, std::string* err);

const char* AnswersUsage();

}  // namespace sysop
