#pragma once
// The layers of src/ and which includes each may have. Files belong to a
// layer by their directory, so moving a directory means changing one row of
// the room table in layer_rules.cpp.
#include <string>
#include <string_view>
#include <vector>

namespace layers {

enum class Layer {
  kProgram,   // the 1994 program's own logic
  kPc,        // the emulated PC it runs on
  kShared,    // what the front ends share (host/)
  kFrontEnd,  // one front end, the real machine behind the PC: terminal, door, audio
  kEntry,     // the executables' entry points, where a front end meets the program
  kTool,      // a tool beside the program that reads what it wrote (the sysop's)
  kKit,       // a group's kit and its reader: pictures, logo, music, menu, forms
  kNone,      // no known room
};

// The layer of a file or header, given as its path below src/ ("forms/forms.cpp").
Layer LayerOf(std::string_view path);
// Its room: the directory below src/ it lives in ("forms/"), empty when none is known.
std::string_view RoomOf(std::string_view path);

struct Include {
  std::string header;   // as written between the quotes or angle brackets
  bool system = false;  // <...>
  int line = 0;
};

// The #include lines of a source file's text.
std::vector<Include> IncludesOf(std::string_view text);

// Why a file (its path below src/) may not include this, or empty when it may.
// Known exceptions are not judged here; a file of no room is the caller's to report.
std::string Breach(std::string_view file, const Include& include);

// A breach the tree still has and is known to have, or empty.
bool KnownException(std::string_view file, std::string_view header);
// Every known exception as "file -> header", so that one the tree no longer
// has can be found and struck off.
std::vector<std::string> KnownExceptions();

}  // namespace layers
