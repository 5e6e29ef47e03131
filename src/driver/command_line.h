/*
 * Arguments are parsed before sound detection; the usage exit never returns.
 */
#pragma once
#include <string_view>

namespace qm {

struct Program;

void ParseCommandLine(Program& p);
[[noreturn]] void UsageExit(Program& p, std::string_view message);

}  // namespace qm
