/*
 * Reads a TOML settings file by turning each key into the command-line words it stands for and
 * handing those to ParseDoorOptions, so a value from the file passes the same parser as a typed
 * one. The key table gives the option words, Words checks the TOML type and builds the word list,
 * and ReadDoorSettings applies one key after another over a base. LoadDoorOptions joins file and
 * command line, and parses the command line twice: first to learn which settings file to read,
 * then over what that file gave.
 */
#include "door/settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace door {
namespace {

// The TOML type a key's value must have; it also decides how Words spells that value as option
// words.
enum class Kind { kSwitch, kText, kNumber, kMode, kList };

// A key of the file and the option words it stands for: a switch's words for
// true and false (nullptr: nothing to say), any other's option.
struct Key {
  const char* name;
  Kind kind;
  const char* on;
  const char* off = nullptr;
};

// A key that is not listed here is refused by ReadDoorSettings, and each option word has to be one
// ParseDoorOptions takes.
constexpr Key kKeys[] = {
    {"drop_file", Kind::kText, "--dropfile"},
    {"stdio", Kind::kSwitch, "--stdio"},
    {"socket", Kind::kNumber, "--socket"},
    {"telnet", Kind::kSwitch, "--telnet", "--no-telnet"},
    {"connect", Kind::kText, "--connect"},
    {"log", Kind::kText, "--log"},
    {"answers", Kind::kText, "--answers"},
    {"kit", Kind::kText, "--kit"},
    {"file_mode", Kind::kMode, "--file-mode"},
    {"dir_mode", Kind::kMode, "--dir-mode"},
    {"idle", Kind::kNumber, "--idle"},
    {"time_left", Kind::kNumber, "--time-left"},
    {"warning", Kind::kNumber, "--warning"},
    {"output", Kind::kText, "--output"},
    {"palette", Kind::kSwitch, "--palette", "--no-palette"},
    {"ice", Kind::kSwitch, "--ice", "--no-ice"},
    {"safe_glyphs", Kind::kSwitch, "--safe-glyphs", "--no-safe-glyphs"},
    {"farewell_hold", Kind::kNumber, "--farewell-hold"},
    {"bps", Kind::kNumber, "--bps"},
    {"user_number", Kind::kNumber, "--user-number"},
    {"alias", Kind::kText, "--alias"},
    {"on_answer", Kind::kText, "--on-answer"},
    {"on_answer_timeout", Kind::kNumber, "--on-answer-timeout"},
    {"on_answer_log", Kind::kText, "--on-answer-log"},
    {"program_switches", Kind::kList, "--"},
};

// Settings files are a screenful; anything this size is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

const Key* FindKey(std::string_view name) {
  for (const Key& k : kKeys) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

std::string Number(const toml::node& node) {
  // The node must be an integer or a float, which Words checks first; for another type
  // as_floating_point would give null here.
  if (const auto* i = node.as_integer()) return std::to_string(i->get());
  char buf[40];
  // 17 significant digits let a double read back as the same value, and their longest form fits
  // easily in the buffer. 0.1 comes out as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", node.as_floating_point()->get());
  return buf;
}

// The words for one key's value; false with the reason when its type is wrong.
bool Words(const Key& key, const toml::node& node, std::vector<std::string>& words,
           std::string& why) {
  switch (key.kind) {
    case Kind::kSwitch:
      if (!node.is_boolean()) return why = "true or false", false;
      // palette = false gives --no-palette, while stdio = false has no word and leaves the list
      // empty, which still counts as success.
      if (const char* w = node.as_boolean()->get() ? key.on : key.off) words.push_back(w);
      return true;
    case Kind::kText:
      if (!node.is_string()) return why = "a string in quotes", false;
      words = {key.on, node.as_string()->get()};
      return true;
    case Kind::kNumber:
      if (!node.is_integer() && !node.is_floating_point()) return why = "a number", false;
      words = {key.on, Number(node)};
      return true;
    case Kind::kMode:
      // A string goes on as written; whether it is a mode is left to ParseDoorOptions.
      if (node.is_string()) return words = {key.on, node.as_string()->get()}, true;
      // 640 would be a decimal number, and not the mode meant.
      if (!node.is_integer() || (node.as_integer()->flags() & toml::value_flags::format_as_octal) ==
                                    toml::value_flags::none) {
        return why = "an octal mode, such as 0o640 or \"0640\"", false;
      }
      // The parsed value of 0o640 is 416, so it is written back in octal to give the digits 640
      // again.
      words = {key.on, (std::ostringstream() << std::oct << node.as_integer()->get()).str()};
      return true;
    case Kind::kList:
      if (!node.is_array()) return why = "a list of strings, such as [\"/N\"]", false;
      // The list starts with "--" so that the items after it go to the program: ["/N"] becomes the
      // two words -- and /N.
      words = {key.on};
      for (const toml::node& item : *node.as_array()) {
        if (!item.is_string()) return why = "a list of strings, such as [\"/N\"]", false;
        words.push_back(item.as_string()->get());
      }
      return true;
  }
  return false;
}

std::optional<std::string> ReadText(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // One byte more than the limit is asked for, so a file of exactly the limit passes and a longer
  // one is noticed without being read whole.
  std::string text(kMaxSettingsBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxSettingsBytes) {
    *error = path + ": larger than a settings file can be";
    return std::nullopt;
  }
  return text;
}

std::string At(const std::string& path, const toml::source_region& where) {
  return path + ":" + std::to_string(where.begin.line) + ": ";
}

std::string Absolute(const std::string& path) {
  // An empty path stays empty because it has a meaning of its own, as for log and on_answer_log;
  // made absolute it would name the current directory.
  if (path.empty() || path.front() == '/') return path;
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

std::optional<DoorOptions> ReadDoorSettings(const std::string& path, const DoorOptions& base,
                                            std::string* error) {
  // Holds the reason locally because error may be null, and ReadText and Words write theirs
  // without checking.
  std::string why;
  const auto text = ReadText(path, &why);
  auto fail = [error](const std::string& what) {
    if (error != nullptr) *error = what;
    return std::nullopt;
  };
  if (!text) return fail(why);
  toml::table table;
  try {
    table = toml::parse(*text, path);
  } catch (const toml::parse_error& e) {
    return fail(At(path, e.source()) + std::string(e.description()));
  }
  // In the file's order, so that the first fault reported is the first there.
  std::vector<std::pair<std::string_view, const toml::node*>> settings;
  // The table iterates by key name, so the file's order has to be rebuilt from the source lines.
  // The pairs point into table, which must outlive them.
  for (const auto& [name, node] : table) settings.emplace_back(name.str(), &node);
  std::stable_sort(settings.begin(), settings.end(), [](const auto& a, const auto& b) {
    return a.second->source().begin.line < b.second->source().begin.line;
  });
  DoorOptions o = base;
  for (const auto& [name, node] : settings) {
    const std::string at = At(path, node->source());
    const Key* key = FindKey(name);
    if (key == nullptr) return fail(at + "no setting is called " + std::string(name));
    std::vector<std::string> words;
    if (!Words(*key, *node, words, why)) return fail(at + key->name + ": " + why + " is wanted");
    // One key at a time over the result so far, so a refusal can be pinned on that key's line. A
    // failure drops everything gathered; the caller never gets half a file.
    auto next = ParseDoorOptions(words, &why, o);
    if (!next) return fail(at + key->name + ": not a value it takes (" + why + ")");
    o = std::move(*next);
  }
  return o;
}

std::optional<DoorOptions> LoadDoorOptions(const std::vector<std::string>& args,
                                           const std::string& default_config, std::string* error) {
  // Refuses a bad command line before the settings file is opened. Apart from config its values
  // are dropped, since they lie over the defaults and not over the file.
  auto first = ParseDoorOptions(args, error);
  if (!first) return std::nullopt;
  DoorOptions base;
  std::string config = first->config;
  std::error_code ec;
  // Only the default file may be absent. One named with --config skips this test, so
  // ReadDoorSettings reports it when it cannot be opened.
  if (config.empty() && !default_config.empty() && std::filesystem::exists(default_config, ec)) {
    config = default_config;
  }
  if (!config.empty()) {
    auto settings = ReadDoorSettings(config, base, error);
    if (!settings) return std::nullopt;
    base = std::move(*settings);
  }
  auto o = ParseDoorOptions(args, error, base);
  if (!o) return std::nullopt;
  o->answers = Absolute(o->answers);
  // "-" and "syslog" are words and not files; Absolute would turn them into paths in the current
  // directory.
  if (o->log != "-" && o->log != "syslog") o->log = Absolute(o->log);
  o->on_answer_log = Absolute(o->on_answer_log);
  // Taken from the local variable, so that a default file that was used is recorded too.
  o->config = Absolute(config);
  return o;
}

}  // namespace door
