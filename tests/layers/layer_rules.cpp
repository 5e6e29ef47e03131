/*
 * Checks a source file's includes against a table of rooms, where a file's room is the first
 * directory of its path. Parse builds the table from text and refuses a list in which a room uses
 * one not already read, so the order of rooms_ is bottom to top and no use can form a cycle.
 * IncludesOf turns a file's text into Include records, and Breach judges one record at a time,
 * answering with an empty string when it is allowed. Unclosed checks the table itself rather than
 * a file.
 */
#include "layers/layer_rules.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace layers {
namespace {

// Standard headers through which a program would reach the operating system
// or a clock of its own; the program and the PC reach them only through the
// PC's backend.
constexpr std::array<std::string_view, 10> kSystemReachingStandardHeaders = {
    "csignal", "cstdio",  "cstdlib",  "ctime",      "chrono",
    "thread",  "fstream", "iostream", "filesystem", "future",
};

struct LayerName {
  std::string_view word;  // as the list writes it
  Layer layer;
  std::string_view said;  // as a breach tells it
};

// Parse looks up the first field here and Said the last, so a new Layer needs a row. The size must
// equal the number of rows: a spare one would have an empty word, which a line without a layer
// would match.
constexpr std::array<LayerName, 6> kLayers = {{
    {"pc", Layer::kPc, "the PC"},
    {"program", Layer::kProgram, "the program"},
    {"shared", Layer::kShared, "what the front ends and the tools share"},
    {"front-end", Layer::kFrontEnd, "a front end"},
    {"tool", Layer::kTool, "a tool"},
    {"entry", Layer::kEntry, "an entry point"},
}};

std::string_view Said(Layer layer) {
  for (const LayerName& l : kLayers) {
    if (l.layer == layer) return l.said;
  }
  return {};
}

// A C++ standard header has neither a dot nor a slash in its name.
bool IsStandardHeader(std::string_view header) {
  return header.find_first_of("./") == std::string_view::npos;
}

// The program and the PC reach the system only through the PC's backend.
std::string SystemBreach(const Room& from, std::string_view header) {
  // Rooms of the other layers may include anything in angle brackets.
  if (from.layer != Layer::kProgram && from.layer != Layer::kPc) return {};
  const std::string who = from.name + "/ (" + std::string(Said(from.layer)) + ")";
  // For example, <unistd.h> has a dot and stops here, <cstdio> passes on to the list below, and
  // <vector> passes both.
  if (!IsStandardHeader(header)) {
    return who + " includes <" + std::string(header) +
           ">, a system header: only a front end may talk to the system";
  }
  if (std::ranges::find(kSystemReachingStandardHeaders, header) !=
      kSystemReachingStandardHeaders.end()) {
    return who + " includes <" + std::string(header) + ">, which reaches the system: only a " +
           "front end may";
  }
  return {};
}

bool Uses(const Room& room, std::string_view other) {
  return std::ranges::find(room.uses, other) != room.uses.end();
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<RoomTable> RoomTable::Parse(std::string_view text, std::string* error) {
  RoomTable table;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Room room;
    std::string layer;
    // Blank and comment-only lines are skipped but still counted, so the number in an error
    // matches the text.
    if (!(words >> room.name)) continue;
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    words >> layer;
    const auto known = std::ranges::find(kLayers, layer, &LayerName::word);
    if (known == kLayers.end()) return fail("no such layer \"" + layer + "\"");
    room.layer = known->layer;
    for (std::string used; words >> used;) {
      // The room itself is not in the table yet, so naming itself among its uses fails here too.
      if (table.Find(used) == nullptr) return fail(used + " is no room listed above " + room.name);
      room.uses.push_back(used);
    }
    if (table.Find(room.name) != nullptr) return fail(room.name + " is listed twice");
    table.rooms_.push_back(std::move(room));
  }
  return table;
}

// The pointer leads into rooms_, so one room always gives the same address, which Breach relies on
// to tell that two paths share a room.
const Room* RoomTable::Find(std::string_view name) const {
  const auto it = std::ranges::find(rooms_, name, &Room::name);
  return it != rooms_.end() ? &*it : nullptr;
}

// "forms/forms.cpp" gives the room "forms"; a path without a slash has none.
const Room* RoomTable::RoomOf(std::string_view path) const {
  const std::size_t slash = path.find('/');
  return slash == std::string_view::npos ? nullptr : Find(path.substr(0, slash));
}

std::string RoomTable::Breach(std::string_view file, const Include& include) const {
  const Room* from = RoomOf(file);
  if (from == nullptr) return {};
  if (include.system) return SystemBreach(*from, include.header);
  const Room* to = RoomOf(include.header);
  if (to == nullptr) {
    return "includes \"" + include.header + "\", which is no header of a room of src/";
  }
  // Only direct uses count: what a used room uses must be listed as well.
  if (to == from || Uses(*from, to->name)) return {};
  // An earlier place in rooms_ means lower down; this only picks the wording, as the include is
  // already refused.
  const bool below = std::ranges::find(rooms_, to->name, &Room::name) <
                     std::ranges::find(rooms_, from->name, &Room::name);
  return from->name + "/ (" + std::string(Said(from->layer)) + ") includes \"" + include.header +
         "\" of " + to->name + "/ (" + std::string(Said(to->layer)) + "), " +
         (below ? "which it may not use" : "a room above it");
}

std::vector<std::string> RoomTable::Unclosed() const {
  std::vector<std::string> out;
  for (const Room& room : rooms_) {
    if (room.layer == Layer::kEntry) continue;  // no library: executables link what they need
    for (const std::string& used : room.uses) {
      // Find cannot give null here, since Parse accepted only uses already in the table. Looking
      // one step down is enough among libraries: with a, b using a, and c using b, c is told to
      // list a, and longer chains close room by room.
      for (const std::string& reached : Find(used)->uses) {
        if (!Uses(room, reached)) {
          out.push_back(room.name + " uses " + used + ", which uses " + reached + ": list it for " +
                        room.name + " too");
        }
      }
    }
  }
  return out;
}

// Works on the text alone, without evaluating conditions, so an include under #if is reported
// either way.
std::vector<Include> IncludesOf(std::string_view text) {
  std::vector<Include> out;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view s = Trimmed(text.substr(0, end));
    // The last line may lack a newline; the min keeps the step from running past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!s.starts_with('#')) continue;
    s = Trimmed(s.substr(1));
    if (!s.starts_with("include")) continue;
    s = Trimmed(s.substr(7));
    // Skips includes named by a macro, and words such as include_next.
    if (s.empty() || (s.front() != '"' && s.front() != '<')) continue;
    const char close = s.front() == '"' ? '"' : '>';
    // The search starts at 1 so that an opening quote is not taken for the closing one.
    const std::size_t stop = s.find(close, 1);
    if (stop == std::string_view::npos) continue;
    out.push_back({std::string(s.substr(1, stop - 1)), close == '>', line});
  }
  return out;
}

}  // namespace layers
