#include "layers/layer_rules.h"

#include <algorithm>
#include <array>

namespace layers {
namespace {

struct Room {
  std::string_view dir;
  Layer layer;
};

constexpr std::array<Room, 14> kRooms = {{
    {"driver/", Layer::kProgram},
    {"screen/", Layer::kProgram},
    {"sound/", Layer::kProgram},
    {"menu/", Layer::kProgram},
    {"forms/", Layer::kProgram},
    {"assets/", Layer::kProgram},
    {"pc/", Layer::kPc},
    {"host/", Layer::kShared},
    {"terminal/", Layer::kFrontEnd},
    {"door/", Layer::kFrontEnd},
    {"audio/", Layer::kFrontEnd},
    {"apps/", Layer::kEntry},
    {"sysop/", Layer::kTool},
    {"kit/", Layer::kKit},
}};

// The machine without a terminal exists for the tests; nothing the
// executables are built from may lean on it.
constexpr std::string_view kHeadlessMachine = "pc/headless.h";

// The entry points start the program, and only through its driver.
constexpr std::string_view kProgramEntrance = "driver/";

// Standard headers through which a program would reach the operating system
// or a clock of its own; the program and the PC reach them only through the
// PC's backend.
constexpr std::array<std::string_view, 10> kSystemReachingStandardHeaders = {
    "csignal", "cstdio",  "cstdlib",  "ctime",      "chrono",
    "thread",  "fstream", "iostream", "filesystem", "future",
};

struct Exception {
  std::string_view file;
  std::string_view header;
};

// Breaches the tree still has, each to go when its part moves into its room
// (none today; a new one is listed here with the reason, and the check fails
// once it no longer occurs).
constexpr std::array<Exception, 0> kExceptions = {};

std::string_view Name(Layer layer) {
  switch (layer) {
    case Layer::kProgram:
      return "the program";
    case Layer::kPc:
      return "the PC";
    case Layer::kShared:
      return "what the front ends share";
    case Layer::kFrontEnd:
      return "a front end";
    case Layer::kEntry:
      return "an entry point";
    case Layer::kTool:
      return "a tool";
    case Layer::kKit:
      return "the kit";
    case Layer::kNone:
      break;
  }
  return "a file of no known room";
}

// A C++ standard header has neither a dot nor a slash in its name.
bool IsStandardHeader(std::string_view header) {
  return header.find_first_of("./") == std::string_view::npos;
}

// The program and the PC reach the system only through the PC's backend.
std::string SystemBreach(Layer from, std::string_view header) {
  if (from != Layer::kProgram && from != Layer::kPc) return {};
  const std::string who(Name(from));
  if (!IsStandardHeader(header)) {
    return who + " includes <" + std::string(header) +
           ">, a system header: only a front end may talk to the system";
  }
  if (std::ranges::find(kSystemReachingStandardHeaders, header) !=
      kSystemReachingStandardHeaders.end()) {
    return who + " includes <" + std::string(header) +
           ">, which reaches the system: only a front end may";
  }
  return {};
}

bool MayInclude(std::string_view file, std::string_view header) {
  const Layer from = LayerOf(file), to = LayerOf(header);
  switch (from) {
    case Layer::kProgram:
      return to == Layer::kProgram || to == Layer::kPc;
    case Layer::kPc:
      return to == Layer::kPc;
    case Layer::kShared:
      return to == Layer::kShared || to == Layer::kPc;
    case Layer::kFrontEnd:  // its own room, never another front end's
      return (to == Layer::kFrontEnd && RoomOf(file) == RoomOf(header)) || to == Layer::kShared ||
             to == Layer::kPc;
    case Layer::kEntry:
      return to == Layer::kFrontEnd || to == Layer::kShared || to == Layer::kPc ||
             to == Layer::kTool || to == Layer::kKit ||
             (to == Layer::kProgram && header.starts_with(kProgramEntrance));
    case Layer::kTool:
      return to == Layer::kTool || to == Layer::kProgram || to == Layer::kPc;
    case Layer::kKit:  // a kit is read from files, and knows the PC's code page only
      return to == Layer::kKit || to == Layer::kPc;
    case Layer::kNone:
      break;
  }
  return false;
}

const Room* FindRoom(std::string_view path) {
  for (const Room& room : kRooms) {
    if (path.starts_with(room.dir)) return &room;
  }
  return nullptr;
}

}  // namespace

Layer LayerOf(std::string_view path) {
  const Room* room = FindRoom(path);
  return room != nullptr ? room->layer : Layer::kNone;
}

std::string_view RoomOf(std::string_view path) {
  const Room* room = FindRoom(path);
  return room != nullptr ? room->dir : std::string_view();
}

std::vector<Include> IncludesOf(std::string_view text) {
  std::vector<Include> out;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view s = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    auto skip_blanks = [&s] {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    };
    skip_blanks();
    if (!s.starts_with('#')) continue;
    s.remove_prefix(1);
    skip_blanks();
    if (!s.starts_with("include")) continue;
    s.remove_prefix(7);
    skip_blanks();
    if (s.empty() || (s.front() != '"' && s.front() != '<')) continue;
    const char close = s.front() == '"' ? '"' : '>';
    const std::size_t stop = s.find(close, 1);
    if (stop == std::string_view::npos) continue;
    out.push_back({std::string(s.substr(1, stop - 1)), close == '>', line});
  }
  return out;
}

std::string Breach(std::string_view file, const Include& include) {
  const Layer from = LayerOf(file);
  if (from == Layer::kNone) return {};
  if (include.system) return SystemBreach(from, include.header);
  if (include.header == kHeadlessMachine && from != Layer::kPc) {
    return std::string(Name(from)) + " includes the headless machine, which is for tests only";
  }
  const Layer to = LayerOf(include.header);
  if (to == Layer::kNone) {
    return "includes \"" + include.header + "\", which is no header of a room of src/";
  }
  if (!MayInclude(file, include.header)) {
    const bool other_front_end = from == Layer::kFrontEnd && to == Layer::kFrontEnd;
    return std::string(Name(from)) + " includes " +
           std::string(other_front_end ? "another front end" : Name(to)) + " (\"" + include.header +
           "\")";
  }
  return {};
}

bool KnownException(std::string_view file, std::string_view header) {
  return std::ranges::any_of(
      kExceptions, [&](const Exception& e) { return e.file == file && e.header == header; });
}

std::vector<std::string> KnownExceptions() {
  std::vector<std::string> out;
  for (const Exception& e : kExceptions) {
    out.push_back(std::string(e.file) + " -> " + std::string(e.header));
  }
  return out;
}

}  // namespace layers
