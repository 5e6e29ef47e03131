// The door's log for the sysop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "door/log.h"

namespace {

// A log file: the time, the process and the node on every line, and nothing
// a caller typed can start a line of its own or reach the sysop's terminal.
TEST(DoorLog, AppendsOneLineAnEventToAFile) {
  const auto path =
      std::filesystem::temp_directory_path() / ("qmdoor_log_" + std::to_string(getpid()) + ".log");
  { std::ofstream(path) << "an earlier line\n"; }
  std::string error;
  ASSERT_TRUE(host::DoorLog::Open(path.string(), "", 0640, &error)) << error;
  EXPECT_EQ(host::DoorLog::Destination(), path.string());
  host::DoorLog::SetNode(3);
  host::DoorLog::Line("terminal \"%s\", %s", "xterm\n2026-01-01 qmdoor[1] node 9: forged\x1b[2J",
                      "ANSI-BBS");
  host::DoorLog::Line("exit code %d", 0);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "an earlier line");
  const std::regex line_format(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d{4} qmdoor\[)" +
                               std::to_string(getpid()) + R"(\] node 3: (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, line_format)) << lines[1];
  EXPECT_EQ(m[1].str(), "terminal \"xterm?2026-01-01 qmdoor[1] node 9: forged?[2J\", ANSI-BBS");
  ASSERT_TRUE(std::regex_match(lines[2], m, line_format)) << lines[2];
  EXPECT_EQ(m[1].str(), "exit code 0");
  EXPECT_FALSE(host::DoorLog::Open("/nonexistent/dir/qm.log", "", 0640, &error));
  EXPECT_NE(error.find("/nonexistent/dir/qm.log"), std::string::npos) << error;
  std::filesystem::remove(path);
}

}  // namespace
