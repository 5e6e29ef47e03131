#pragma once
// The DOOR32.SYS drop file a BBS writes before it starts a door: eleven lines,
// one value each, describing the connection and the caller.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

struct DropFile {
  enum Comm { kLocal = 0, kSerial = 1, kTelnet = 2 };
  int comm_type = kLocal;    // line 1
  int handle = -1;           // line 2: the inherited socket (or serial) descriptor
  long baud = 0;             // line 3
  std::string bbs_name;      // line 4: the BBS software and version
  long user_number = 0;      // line 5: the caller's record number, from 1
  std::string real_name;     // line 6
  std::string alias;         // line 7: the caller's handle
  int security_level = 0;    // line 8
  int64_t minutes_left = 0;  // line 9; a count too large either way is held at int64's end
  int emulation = 1;         // line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
  int node = 0;              // line 11
};

// Lines may end in CR LF or LF; missing trailing lines keep their defaults.
// Nothing when line 1 or 2 is missing or not a number.
std::optional<DropFile> ParseDoor32Sys(std::string_view text);

// A DOOR32.SYS is well under a kilobyte; anything larger is no drop file.
constexpr std::size_t kMaxDropFileBytes = 8 * 1024;
// Reads the drop file at path, never waiting for it and never more than
// kMaxDropFileBytes: a link is followed, but what it names must be a regular
// file (not a device such as /dev/zero, not a FIFO). Nothing, with the reason,
// when it is not a readable DOOR32.SYS.
std::optional<DropFile> ReadDoor32Sys(const std::string& path, std::string* error);

}  // namespace door
