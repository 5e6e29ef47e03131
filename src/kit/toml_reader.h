#pragma once
// Typed reading of a parsed TOML document that reports what is missing, of
// the wrong type, out of range or unknown, each at its place in the file.
#include <toml++/toml.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kit/problems.h"
#include "kit/text.h"

namespace kit {

class TomlReader {
 public:
  TomlReader(std::string file, Problems& problems) : file_(std::move(file)), problems_(problems) {}

  Place At(const toml::source_region& region) const;
  Place At(const toml::node& node) const { return At(node.source()); }
  Problems& problems() { return problems_; }
  const std::string& file() const { return file_; }

  // Every key of `table` must be one of `known`; the others are errors.
  bool OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> known);

  const toml::table* Table(const toml::table& parent, std::string_view key);
  const toml::node* Need(const toml::table& parent, std::string_view key);
  std::optional<std::string> String(const toml::table& parent, std::string_view key, bool required);
  std::optional<int64_t> Integer(const toml::node& node, int64_t min, int64_t max,
                                 std::string_view what);
  // A string of the kit in code page 437, of 1 to `max` characters.
  std::optional<std::string> Text(const toml::node& node, Glyphs glyphs, std::size_t max,
                                  std::string_view what);

 private:
  std::string file_;
  Problems& problems_;
};

std::string_view TypeName(const toml::node& node);

}  // namespace kit
