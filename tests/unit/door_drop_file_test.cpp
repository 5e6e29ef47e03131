// The drop file a BBS writes for the door (DOOR32.SYS), read field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/drop_file.h"
#include "support/form_scripts.h"

namespace {

namespace fs = std::filesystem;

// The eleven lines all hold different values, so two fields read in the wrong order would show up.
TEST(DoorDropFile, ReadsEveryFieldWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text;
    for (const char* line : {"2", "7", "115200", "Mystic 1.12", "42", "Ada Lovelace", "Countess",
                             "20", "37", "1", "3"}) {
      // With CR LF, a CR left on the line would make the text fields differ from the expected
      // names.
      text += std::string(line) + eol;
    }
    const auto d = door::ParseDoor32Sys(text);
    ASSERT_TRUE(d.has_value()) << "line end " << (eol[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(d->comm_type, door::DropFile::kTelnet);
    EXPECT_EQ(d->handle, 7);
    EXPECT_EQ(d->baud, 115200);
    EXPECT_EQ(d->bbs_name, "Mystic 1.12");
    EXPECT_EQ(d->user_number, 42);
    EXPECT_EQ(d->real_name, "Ada Lovelace");
    EXPECT_EQ(d->alias, "Countess");
    EXPECT_EQ(d->security_level, 20);
    EXPECT_EQ(d->minutes_left, 37);
    EXPECT_EQ(d->emulation, 1);
    EXPECT_EQ(d->node, 3);
  }
}

// The first two lines, connection type and handle, are required and must be numbers. Anything
// after them may be missing and then keeps its default, such as 0 minutes left.
TEST(DoorDropFile, ShortOrDamagedFiles) {
  const auto short_file = door::ParseDoor32Sys("0\r\n0\r\n");
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->comm_type, door::DropFile::kLocal);
  EXPECT_EQ(short_file->alias, "");
  EXPECT_EQ(short_file->minutes_left, 0);
  for (const char* bad : {"", "2\r\n", "telnet\r\n5\r\n", "2\r\nfive\r\n"}) {
    EXPECT_FALSE(door::ParseDoor32Sys(bad).has_value()) << bad;
  }
}

// What a careless sysop or a hostile BBS script may name with -d: the door
// reads only a small regular file, and never waits for one.
TEST(DoorDropFile, OnlyASmallRegularFileIsRead) {
  qmtest::ScopedTempDir dir;
  const fs::path good = dir.path() / "DOOR32.SYS";
  std::ofstream(good) << "2\r\n5\r\n";
  const fs::path fifo = dir.path() / "fifo";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir.path() / "big";
  std::ofstream(big) << "2\r\n5\r\n" << std::string(10 << 20, 'x');
  const fs::path just_over = dir.path() / "just-over";
  // The two lines take 6 bytes, so the file has 6 + kMaxDropFileBytes - 5 bytes, exactly one over
  // the limit.
  std::ofstream(just_over) << "2\r\n5\r\n" << std::string(door::kMaxDropFileBytes - 5, ' ');
  fs::create_symlink(good, dir.path() / "link-to-good");
  // Links are followed here, unlike for a caller's directory, so it is the target that must be a
  // regular file. This one can be read without end, and a reader waiting for the end of the file
  // would never finish.
  fs::create_symlink("/dev/zero", dir.path() / "link-to-zero");
  struct Row {
    fs::path path;
    const char* why;  // empty: read
  };
  const std::vector<Row> table = {
      {good, ""},
      {dir.path() / "link-to-good", ""},
      {"/nonexistent/DOOR32.SYS", "No such file"},
      {"/dev/zero", "not a regular file"},
      {dir.path() / "link-to-zero", "not a regular file"},
      {fifo, "not a regular file"},
      {dir.path(), "not a regular file"},
      {big, "larger than 8 KB"},
      {just_over, "larger than 8 KB"},
  };
  for (const Row& row : table) {
    std::string why;
    const auto drop = door::ReadDoor32Sys(row.path.string(), &why);
    EXPECT_EQ(drop.has_value(), *row.why == '\0') << row.path << ": " << why;
    EXPECT_NE(why.find(row.why), std::string::npos) << row.path << ": " << why;
    // Every readable row leads to handle 5; a refused one has no value, and the -1 comes from a
    // default DropFile. That default keeps a missing handle distinct from 0, which is a valid
    // number in a drop file.
    EXPECT_EQ(drop.value_or(door::DropFile{}).handle, drop ? 5 : -1) << row.path;
  }
}

}  // namespace
