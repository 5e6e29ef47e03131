#pragma once
// The door's settings file: every option of the command line as a TOML key
// (answers = "/srv/qm/answers", idle = 240, safe_glyphs = true, file_mode =
// 0o640, program_switches = ["/N"]), so that a BBS's command line for the
// door stays short. The command line overrides the file.
#include <optional>
#include <string>
#include <vector>

#include "door/options.h"

namespace door {

// The settings of the file at path over base; nothing, with "PATH:LINE: why"
// in *error, for a file that cannot be read, is not TOML, or holds a key or
// value the door does not take.
std::optional<DoorOptions> ReadDoorSettings(const std::string& path, const DoorOptions& base,
                                            std::string* error);

// The options of a call: the file --config names (or default_config when
// there is one), then the command line. Paths come out absolute, taken from
// the current directory.
std::optional<DoorOptions> LoadDoorOptions(const std::vector<std::string>& args,
                                           const std::string& default_config, std::string* error);

}  // namespace door
