// The door's settings file: every option as a key, errors with the line they
// are on, and the command line over the file over the defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "door/settings.h"

namespace {

namespace fs = std::filesystem;

// Owns a temporary file holding the given text, which is deleted with the object. The process id
// and a running count make up its name, so two files alive at once, or two test processes side by
// side, do not meet. Copying is deleted because two owners would remove the same path.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& text)
      : path_(fs::temp_directory_path() / ("qmdoor_settings_" + std::to_string(getpid()) + "_" +
                                           std::to_string(++count_) + ".conf")) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~SettingsFile() { fs::remove(path_); }
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  // Shared by all instances and raised before use, so the first file ends in _1. It is a plain
  // int: create these objects from one thread.
  static inline int count_ = 0;
  fs::path path_;
};

// The file is gone once this returns, so a path in the error text is for reading, not for opening.
std::optional<door::DoorOptions> Read(const std::string& text, std::string* error = nullptr) {
  const SettingsFile file(text);
  return door::ReadDoorSettings(file.path(), {}, error);
}

TEST(DoorSettings, EveryOptionHasItsKey) {
  const auto o = Read(R"(# the sysop's settings
drop_file = "/bbs/node1/DOOR32.SYS"
stdio = true
socket = 5
telnet = false
connect = "127.0.0.1:4000"
log = "/var/log/qmdoor.log"
answers = "/srv/qm/answers"
kit = "/srv/qm/night-owls"
file_mode = 0o660
dir_mode = "0770"
idle = 240
time_left = 90.5
warning = 30
output = "ansi"
palette = true
ice = false
safe_glyphs = false
farewell_hold = 1.5
bps = 960
user_number = 42
alias = "Countess"
on_answer = "/opt/qm/mail-application"
on_answer_timeout = 20
on_answer_log = "/srv/qm/hook.log"
program_switches = ["/N", "/S"]
)");
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->drop_file, "/bbs/node1/DOOR32.SYS");
  EXPECT_TRUE(o->stdio);
  EXPECT_EQ(o->socket, 5);
  // telnet is an optional, and an unset optional does not equal false, so this passes only if the
  // key was really read. The same holds for safe_glyphs below.
  EXPECT_EQ(o->telnet, false);
  EXPECT_EQ(o->connect, "127.0.0.1:4000");
  EXPECT_EQ(o->log, "/var/log/qmdoor.log");
  EXPECT_EQ(o->answers, "/srv/qm/answers");
  EXPECT_EQ(o->kit, "/srv/qm/night-owls");
  // The two modes are written in two ways: 0o660 is a TOML octal integer, while "0770" is a string
  // whose digits are read as octal.
  EXPECT_EQ(o->file_mode, 0660u);
  EXPECT_EQ(o->dir_mode, 0770u);
  EXPECT_EQ(o->idle_seconds, 240);
  EXPECT_EQ(o->time_left_seconds, 90.5);
  EXPECT_EQ(o->warning_seconds, 30);
  EXPECT_EQ(o->output, "ansi");
  EXPECT_TRUE(o->palette);
  EXPECT_FALSE(o->ice);
  EXPECT_EQ(o->safe_glyphs, false);
  EXPECT_EQ(o->farewell_hold_seconds, 1.5);
  EXPECT_EQ(o->bytes_per_second, 960);
  EXPECT_EQ(o->user_number, 42);
  EXPECT_EQ(o->alias, "Countess");
  EXPECT_EQ(o->on_answer, "/opt/qm/mail-application");
  EXPECT_EQ(o->on_answer_timeout_seconds, 20);
  EXPECT_EQ(o->on_answer_log, "/srv/qm/hook.log");
  EXPECT_EQ(o->program_args, (std::vector<std::string>{"/N", "/S"}));
  // An empty file is a valid one. It also tells "not set" from "set to false", which the settings
  // above cannot show.
  const auto empty = Read("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->telnet.has_value()) << "left to the BBS";
  EXPECT_FALSE(empty->safe_glyphs.has_value()) << "left to the BBS";
  EXPECT_EQ(empty->file_mode, 0640u);
  EXPECT_EQ(empty->dir_mode, 0750u);
}

// Each fault names the file, the line it is on, and what was wanted.
TEST(DoorSettings, ErrorsNameTheirLine) {
  const struct {
    const char* text;
    int line;
    // Must occur somewhere in the message. An empty string is found in any text, so the first row
    // checks the line number alone.
    const char* says;
  } cases[] = {
      {"idle = 10\nanswers = \"/srv\n", 2, ""},  // not TOML: an open string
      {"idle = 10\n\nanwsers = \"/srv\"\n", 3, "no setting is called anwsers"},
      {"idle = \"soon\"\n", 1, "idle: a number"},
      {"idle = -5\n", 1, "idle: not a value it takes"},
      {"# modes\nfile_mode = 640\n", 2, "octal"},
      {"dir_mode = 0o600\n", 1, "dir_mode: not a value it takes"},  // the door could not enter it
      {"file_mode = \"0999\"\n", 1, "file_mode: not a value it takes"},
      {"palette = \"yes\"\n", 1, "palette: true or false"},
      {"answers = 5\n", 1, "answers: a string"},
      {"output = \"rip\"\n", 1, "output: not a value it takes"},
      {"x = 1\nprogram_switches = [\"/N\", 2]\n", 1, "no setting is called x"},
      {"program_switches = [\"/N\", 2]\n", 1, "program_switches: a list of strings"},
      {"on_answer_timeout = 0\n", 1, "on_answer_timeout: not a value it takes"},
      {"[door]\nidle = 5\n", 1, "no setting is called door"},
  };
  for (const auto& c : cases) {
    const SettingsFile file(c.text);
    std::string error;
    EXPECT_FALSE(door::ReadDoorSettings(file.path(), {}, &error).has_value()) << c.text;
    // rfind with position 0 can match only at the start, so the result 0 means that the message
    // begins with path, line and colon.
    EXPECT_EQ(error.rfind(file.path() + ":" + std::to_string(c.line) + ": ", 0), 0u)
        << c.text << " -> " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
  }
  // A file that cannot be opened has no line to name, so just its path is looked for.
  std::string error;
  EXPECT_FALSE(door::ReadDoorSettings("/nonexistent/qmdoor.conf", {}, &error).has_value());
  EXPECT_NE(error.find("/nonexistent/qmdoor.conf"), std::string::npos) << error;
}

// Defaults, then the settings file (the one --config names, or the installed
// one), then the command line; relative paths are taken from the current
// directory and logged as absolute ones.
TEST(DoorSettings, TheCommandLineOverridesTheFileThatOverridesTheDefaults) {
  // Both files set idle and answers to different values, so the result tells which one was read:
  // 100 for the installed file, 200 for the named one.
  const SettingsFile installed("idle = 100\nanswers = \"/srv/installed\"\n");
  const SettingsFile named(
      "idle = 200\ntelnet = false\nsafe_glyphs = true\nanswers = \"rel/answers\"\n"
      "program_switches = [\"/N\"]\n");
  // In the last row --telnet stands before --config and still beats the file's false, so the order
  // of the arguments does not matter. The same row shows that switches after "--" replace the
  // file's list: the result is /S, not /N and /S.
  const struct {
    std::vector<std::string> args;
    // The path used when --config is not given. A missing file here is no error: the third row
    // still gets the default idle of 300.
    std::string default_config;
    double idle;
    std::optional<bool> telnet;
    std::string answers;
    std::vector<std::string> program_args;
  } cases[] = {
      {{}, "", 300, std::nullopt, fs::current_path() / "answers", {}},
      {{}, installed.path(), 100, std::nullopt, "/srv/installed", {}},
      {{}, "/nonexistent/qmdoor.conf", 300, std::nullopt, fs::current_path() / "answers", {}},
      {{"--idle", "50"}, installed.path(), 50, std::nullopt, "/srv/installed", {}},
      {{"--config", named.path()},
       installed.path(),
       200,
       false,
       fs::current_path() / "rel/answers",
       {"/N"}},
      {{"--telnet", "--config", named.path(), "--answers", "/x", "--", "/S"},
       "",
       200,
       true,
       "/x",
       {"/S"}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto o = door::LoadDoorOptions(c.args, c.default_config, &error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->idle_seconds, c.idle) << testing::PrintToString(c.args);
    EXPECT_EQ(o->telnet, c.telnet) << testing::PrintToString(c.args);
    EXPECT_EQ(o->answers, c.answers) << testing::PrintToString(c.args);
    EXPECT_EQ(o->program_args, c.program_args) << testing::PrintToString(c.args);
  }
  const auto relative =
      door::LoadDoorOptions({"--log", "door.log", "--on-answer-log", "h.log"}, "", nullptr);
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->log, (fs::current_path() / "door.log").string());
  EXPECT_EQ(relative->on_answer_log, (fs::current_path() / "h.log").string());
  {
    // The current directory belongs to the whole process. It is put back before the assertion,
    // because a failing ASSERT returns at once and would leave later tests in the temporary
    // directory.
    const fs::path here = fs::current_path();
    fs::current_path(fs::path(named.path()).parent_path());
    const auto o =
        door::LoadDoorOptions({"--config", fs::path(named.path()).filename()}, "", nullptr);
    fs::current_path(here);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->config, named.path()) << "the log names the file in full";
  }
  // These two are words with a meaning of their own, not file names, so they must not be turned
  // into absolute paths.
  for (const char* kept : {"-", "syslog"}) {
    EXPECT_EQ(door::LoadDoorOptions({"--log", kept}, "", nullptr)->log, kept);
  }
  std::string error;
  EXPECT_FALSE(door::LoadDoorOptions({"--config", "/nonexistent/named.conf"}, "", &error));
  EXPECT_NE(error.find("/nonexistent/named.conf"), std::string::npos)
      << "a file named on the command line must be there: " << error;
}

// The settings file the package installs shows every key at its default:
// with each one set, it still reads, and changes nothing.
TEST(DoorSettings, TheInstalledExampleHoldsTheDefaults) {
  // If the file cannot be opened the loop reads nothing, keys stays 0 and the assertion after the
  // loop fails, so a wrong path cannot pass unnoticed.
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/docs/qmdoor.conf");
  std::string text;
  int keys = 0;
  for (std::string line; std::getline(in, line);) {
    // A line such as "# idle = 300" loses its first two characters and becomes a live setting.
    // Prose in the example must not contain " = ", or it would be uncommented too. Other lines are
    // kept, so line numbers in an error still fit the file.
    const bool setting = line.rfind("# ", 0) == 0 && line.find(" = ") != std::string::npos;
    keys += setting;
    text += (setting ? line.substr(2) : line) + "\n";
  }
  ASSERT_GT(keys, 0);
  std::string error;
  auto o = Read(text, &error);
  ASSERT_TRUE(o.has_value()) << error;
  const door::DoorOptions defaults;
  EXPECT_EQ(o->answers, defaults.answers);
  EXPECT_EQ(o->log, defaults.log);
  EXPECT_EQ(o->file_mode, defaults.file_mode);
  EXPECT_EQ(o->dir_mode, defaults.dir_mode);
  EXPECT_EQ(o->output, defaults.output);
  EXPECT_EQ(o->idle_seconds, defaults.idle_seconds);
  EXPECT_EQ(o->warning_seconds, defaults.warning_seconds);
  EXPECT_EQ(o->farewell_hold_seconds, defaults.farewell_hold_seconds);
  EXPECT_EQ(o->on_answer_timeout_seconds, defaults.on_answer_timeout_seconds);
  EXPECT_EQ(o->ice, defaults.ice);
  EXPECT_EQ(o->palette, defaults.palette);
}

}  // namespace
