#pragma once
// The rooms of src/ and which includes each may have, read from the one list
// the build reads too (src/rooms.txt). Files belong to a room by their
// directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

enum class Layer {
  kPc,        // the emulated PC the program runs on
  kProgram,   // the 1994 program's own logic
  kShared,    // what the front ends and the tools share (host/, cli/)
  kFrontEnd,  // one front end, the real machine behind the PC: terminal, door, audio
  kTool,      // a tool beside the program that reads what it wrote (the sysop's)
  kEntry,     // the executables' entry points, where a front end meets the program
};

struct Room {
  std::string name;  // its directory below src/, such as "forms"
  Layer layer = Layer::kProgram;
  std::vector<std::string> uses;  // the other rooms it may include
};

struct Include {
  std::string header;   // as written between the quotes or angle brackets
  bool system = false;  // <...>
  int line = 0;
};

class RoomTable {
 public:
  // The table of a list in the form of src/rooms.txt: "room layer uses...",
  // one room a line, from the bottom up; # starts a comment. Nothing, with
  // the reason in *error, when a line is wrong or a room uses one that is
  // not listed above it.
  static std::optional<RoomTable> Parse(std::string_view text, std::string* error);

  // The room of a file or header, given as its path below src/
  // ("forms/forms.cpp"), or null when it is in none.
  const Room* RoomOf(std::string_view path) const;
  const std::vector<Room>& rooms() const { return rooms_; }

  // Why a file (its path below src/) may not include this, or empty when it
  // may. A file of no room is the caller's to report.
  std::string Breach(std::string_view file, const Include& include) const;

  // Rooms built as libraries that do not list all that their rooms reach:
  // the build would let them include more than the list says.
  std::vector<std::string> Unclosed() const;

 private:
  const Room* Find(std::string_view name) const;

  std::vector<Room> rooms_;
};

// The #include lines of a source file's text.
std::vector<Include> IncludesOf(std::string_view text);

}  // namespace layers
