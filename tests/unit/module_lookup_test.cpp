// Which QM_MUSIC.DAT the player opens: the current directory's whenever there
// is one there (even one it cannot play), otherwise the first installed one.
#include "audio/module_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using audio::LocateModule;
using audio::ModuleDirsFor;

constexpr const char* kName = "QM_MUSIC.DAT";

class ModuleLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qm-lookup-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"cwd", "first", "second"}) fs::create_directories(root_ / d);
    saved_ = fs::current_path();
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(root_);
  }
  void Put(const fs::path& path) { std::ofstream(path) << "x"; }
  std::vector<std::string> Dirs() const {
    return {(root_ / "missing").string(), (root_ / "first").string(), (root_ / "second").string()};
  }

  fs::path root_, saved_;
};

TEST_F(ModuleLookup, CurrentDirectoryFirstThenInstalledInOrder) {
  struct Case {
    const char* what;
    bool in_cwd, in_first, in_second;
    std::string expected;  // relative to root_, or kName itself
  };
  const Case cases[] = {
      {"the current directory's wins over both", true, true, true, kName},
      {"none here: the first installed", false, true, true, "first/QM_MUSIC.DAT"},
      {"a later directory when the first lacks it", false, false, true, "second/QM_MUSIC.DAT"},
      {"nowhere: the bare name, so the player says it is missing", false, false, false, kName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"cwd", "first", "second"}) fs::remove(root_ / d / kName);
    if (c.in_cwd) Put(root_ / "cwd" / kName);
    if (c.in_first) Put(root_ / "first" / kName);
    if (c.in_second) Put(root_ / "second" / kName);
    const std::string expected =
        c.expected == kName ? std::string(kName) : (root_ / c.expected).string();
    EXPECT_EQ(LocateModule(kName, Dirs()), expected);
  }
}

// Whatever stands in the current directory under that name is the user's, and
// the player judges it: a directory there is refused, not passed over for
// another module. A link that points nowhere names no file, so the installed
// module plays.
TEST_F(ModuleLookup, AnythingInTheCurrentDirectoryIsTheOneJudged) {
  Put(root_ / "first" / kName);
  fs::create_directory(root_ / "cwd" / kName);
  EXPECT_EQ(LocateModule(kName, Dirs()), kName) << "a directory of that name";
  fs::remove(root_ / "cwd" / kName);
  fs::create_symlink(root_ / "nowhere", root_ / "cwd" / kName);
  EXPECT_EQ(LocateModule(kName, Dirs()), (root_ / "first" / kName).string())
      << "a dangling link names no module";
}

TEST_F(ModuleLookup, ANameWithADirectoryIsNeverLookedUpElsewhere) {
  Put(root_ / "first" / kName);
  EXPECT_EQ(LocateModule("./QM_MUSIC.DAT", Dirs()), "./QM_MUSIC.DAT");
  EXPECT_EQ(LocateModule("sub/QM_MUSIC.DAT", Dirs()), "sub/QM_MUSIC.DAT");
}

TEST(ModuleDirs, FromTheExecutableThenTheBuiltInDataDirectory) {
  const std::vector<std::string> dirs = ModuleDirsFor("/opt/qm/bin/qmapp");
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(fs::path(dirs[0]).lexically_normal(), "/opt/qm/share/qmapp");
  EXPECT_EQ(dirs[1], "/opt/qm/bin");
  EXPECT_TRUE(fs::path(dirs[2]).is_absolute()) << dirs[2];
  EXPECT_EQ(fs::path(dirs[2]).filename(), "qmapp");
  // An executable that could not be found leaves only the built-in directory.
  EXPECT_EQ(ModuleDirsFor(""), std::vector<std::string>{dirs[2]});
  EXPECT_EQ(ModuleDirsFor("/qmapp")[1], "/");
}

}  // namespace
