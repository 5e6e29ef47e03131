#pragma once
// The BBS packages whose ways with a door are known, told from the drop file
// they write, and what each needs of the door.
#include <string>

#include "door/drop_file.h"

namespace door {

enum class Bbs {
  kUnknown,
  // Hands the door a socket that carries the caller's bytes raw (it speaks
  // telnet with the caller itself, whatever line 1 says) and draws CP437's
  // control-range glyphs itself.
  kSynchronet,
  // Runs the door on a pseudo-terminal (read only with its io type stdio) or
  // on a port it listens on (io type socket), and turns CP437 into UTF-8
  // with the control range passed on as controls.
  kEnigma,
};

// Line 4 names the software; a BBS that writes its board's name there is
// known by the values it always writes.
Bbs BbsOfDropFile(const DropFile& drop);
const char* BbsName(Bbs bbs);

}  // namespace door
