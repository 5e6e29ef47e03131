// The drop file a BBS writes for the door (DOOR32.SYS), read field by field.
#include <gtest/gtest.h>

#include <string>

#include "door/drop_file.h"

namespace {

TEST(DoorDropFile, ReadsEveryFieldWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text;
    for (const char* line : {"2", "7", "115200", "Mystic 1.12", "42", "Ada Lovelace", "Countess",
                             "20", "37", "1", "3"}) {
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

TEST(DoorDropFile, ShortOrDamagedFiles) {
  const auto short_file = door::ParseDoor32Sys("0\r\n0\r\n");
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->comm_type, door::DropFile::kLocal);
  EXPECT_EQ(short_file->alias, "");
  EXPECT_EQ(short_file->minutes_left, 0);
  for (const char* bad : {"", "2\r\n", "telnet\r\n5\r\n", "2\r\nfive\r\n"}) {
    EXPECT_FALSE(door::ParseDoor32Sys(bad).has_value()) << bad;
  }
  EXPECT_FALSE(door::ReadDoor32Sys("/nonexistent/DOOR32.SYS").has_value());
}

}  // namespace
