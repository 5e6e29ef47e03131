/*
 * Takes values out of a parsed TOML tree and checks them, adding an error with its place to the
 * shared problem list when a check fails. A failed check then gives null, nullopt or false, so the
 * caller can carry on and gather further errors in the same run. Need, Table and String look a key
 * up in a parent table, while Integer and Text judge a node the caller already holds and name it
 * in the caller's words.
 */
#include "kit/toml_reader.h"

#include <algorithm>

namespace kit {

std::string_view TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "true or false";
    // Dates, times and the two combined all land here and share one wording.
    default:
      return "a date or time";
  }
}

Place TomlReader::At(const toml::source_region& region) const {
  return {file_, static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

bool TomlReader::OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> known) {
  bool fine = true;
  for (auto&& [key, value] : table) {
    if (std::ranges::find(known, key.str()) != known.end()) continue;
    std::string list;
    for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    problems_.Error(At(key.source()),
                    "unknown key '" + std::string(key.str()) + "' (known here: " + list + ")");
    // The loop goes on, so one call reports each unknown key.
    fine = false;
  }
  return fine;
}

const toml::node* TomlReader::Need(const toml::table& parent, std::string_view key) {
  const toml::node* node = parent.get(key);
  // A missing key has no place of its own, so the error points at the parent table.
  if (node == nullptr) problems_.Error(At(parent), Quoted(key) + " is missing");
  return node;
}

const toml::table* TomlReader::Table(const toml::table& parent, std::string_view key) {
  const toml::node* node = Need(parent, key);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) {
    problems_.Error(At(*node),
                    Quoted(key) + " is " + std::string(TypeName(*node)) + ", not a table");
    return nullptr;
  }
  // Points into the parsed document, so it is good only while that tree lives.
  return node->as_table();
}

std::optional<std::string> TomlReader::String(const toml::table& parent, std::string_view key,
                                              bool required) {
  // An absent optional key gives nullopt with no error; a wrong type is an error either way.
  const toml::node* node = required ? Need(parent, key) : parent.get(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_string()) {
    problems_.Error(At(*node),
                    Quoted(key) + " is " + std::string(TypeName(*node)) + ", not a text");
    return std::nullopt;
  }
  return node->as_string()->get();
}

std::optional<int64_t> TomlReader::Integer(const toml::node& node, int64_t min, int64_t max,
                                           std::string_view what) {
  // A value written 3.0 is a floating-point node and is refused, not converted.
  if (!node.is_integer()) {
    problems_.Error(At(node), std::string(what) + " is " + std::string(TypeName(node)) +
                                  ", not a whole number");
    return std::nullopt;
  }
  const int64_t v = node.as_integer()->get();
  // Both bounds are allowed: with 1 to 12, only 0 and below or 13 and above fail.
  if (v < min || v > max) {
    problems_.Error(At(node), std::string(what) + " is " + std::to_string(v) + "; it must be " +
                                  std::to_string(min) + " to " + std::to_string(max));
    return std::nullopt;
  }
  return v;
}

std::optional<std::string> TomlReader::Text(const toml::node& node, Glyphs glyphs, std::size_t max,
                                            std::string_view what) {
  if (!node.is_string()) {
    problems_.Error(At(node),
                    std::string(what) + " is " + std::string(TypeName(node)) + ", not a text");
    return std::nullopt;
  }
  // Converted before the length check, so max counts code page 437 bytes, one a character: é
  // counts as 1, not as its 2 UTF-8 bytes.
  Cp437Result text = Utf8ToCp437Strict(node.as_string()->get(), glyphs);
  Place place = At(node);
  if (!text.bytes) {
    // The column of the character itself, for a plain string on one line.
    place.column += 1 + static_cast<int>(text.bad_index);
    problems_.Error(place, std::string(what) + ": " + text.why);
    return std::nullopt;
  }
  if (text.bytes->empty() || text.bytes->size() > max) {
    problems_.Error(place, std::string(what) + " has " + std::to_string(text.bytes->size()) +
                               " characters; it must have 1 to " + std::to_string(max));
    return std::nullopt;
  }
  return text.bytes;
}

}  // namespace kit
