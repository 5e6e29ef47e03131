// The door's log for the sysop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "door/log.h"
#include "support/form_scripts.h"

namespace {

// A log file: the time, the process and the node on every line, and nothing
// a caller typed can start a line of its own or reach the sysop's terminal.
TEST(DoorLog, AppendsOneLineAnEventToAFile) {
  const auto path =
      std::filesystem::temp_directory_path() / ("qmdoor_log_" + std::to_string(getpid()) + ".log");
  { std::ofstream(path) << "an earlier line\n"; }
  std::string error;
  ASSERT_TRUE(door::DoorLog::Open(path.string(), "", 0640, &error)) << error;
  EXPECT_EQ(door::DoorLog::Destination(), path.string());
  door::DoorLog::SetNode(3);
  door::DoorLog::Line("terminal \"%s\", %s", "xterm\n2026-01-01 qmdoor[1] node 9: forged\x1b[2J",
                      "ANSI-BBS");
  door::DoorLog::Line("exit code %d", 0);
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
  EXPECT_FALSE(door::DoorLog::Open("/nonexistent/dir/qm.log", "", 0640, &error));
  EXPECT_NE(error.find("/nonexistent/dir/qm.log"), std::string::npos) << error;
  std::filesystem::remove(path);
}

// A log the sysop names (--log, --on-answer-log) is opened without waiting and
// never through a link: a FIFO nobody reads, a link planted at the name and a
// device are refused at once; a FIFO that is read takes the lines.
TEST(DoorLog, OpensOnlyARegularFileOrAReadFifoAndNeverWaits) {
  qmtest::ScopedTempDir dir;
  const std::filesystem::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path outside = dir.path() / "outside";
  std::ofstream(outside) << "outside\n";
  std::filesystem::create_symlink(outside, dir.path() / "planted");
  struct Row {
    std::filesystem::path path;
    const char* why;  // empty: opened
  };
  const std::vector<Row> table = {
      {dir.path() / "new.log", ""},       {fifo, "a FIFO that no process reads"},
      {dir.path() / "planted", "a link"}, {"/dev/zero", "neither a regular file nor a FIFO"},
      {dir.path(), "Is a directory"},
  };
  for (const Row& row : table) {
    std::string why;
    const int fd = door::OpenLogFile(row.path.string(), &why);
    EXPECT_EQ(fd >= 0, *row.why == '\0') << row.path << ": " << why;
    EXPECT_NE(why.find(row.why), std::string::npos) << row.path << ": " << why;
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(qmtest::ReadFileBytes(outside), "outside\n");
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  ASSERT_TRUE(door::DoorLog::Open(fifo.string(), "", 0640, &why)) << why;
  door::DoorLog::Line("through the FIFO");
  char buf[256];
  const ssize_t n = read(reader, buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf, static_cast<std::size_t>(n)).find("through the FIFO"),
            std::string::npos);
  close(reader);
  door::DoorLog::Line("nobody reads this: dropped, not waited for");
}

}  // namespace
