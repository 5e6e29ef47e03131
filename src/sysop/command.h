#pragma once
// qmanswers: the sysop's reading tool for the door's answer directory.
#include <string>
#include <vector>

namespace sysop {

// Runs one command line (without the program name); what it prints goes to
// *out and *err. Returns the exit code: 0, 1 when something could not be
// read, 2 for a bad command line.
// out_is_terminal: what is printed goes to a terminal, where show --raw
// (a caller's stored bytes, escape sequences included) needs --force.
int RunAnswersCommand(const std::vector<std::string>& args, std::string* out, std::string* err,
                      bool out_is_terminal = false);

const char* AnswersUsage();

}  // namespace sysop
