// The sysop's --on-answer program: run once per answer file, detached from
// the call, with the caller's text only in its environment, killed with its
// process group when it hangs, and every run logged without control bytes.
#include "door/answer_hook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/form_scripts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A handle that a shell would act on in four ways, and a terminal in one.
const std::string kHostileHandle = "O'Brien \"$(touch pwned)\" `id` ; rm -rf x \x1b]0;t\x07";

class AnswerHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-hook-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "caller");
    log_ = (dir_ / "on-answer.log").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A hook script; its body can use $OUT, a file of its own for this run.
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\nOUT=\"" << dir_.string()
                        << "/out-$QM_NODE-$(basename \"$1\")\"\n"
                        << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  door::AnswerHook Prepare(const std::string& program, double timeout = 20) {
    std::string error;
    auto hook = door::PrepareAnswerHook(program, timeout, log_, &error);
    EXPECT_TRUE(hook.has_value()) << error;
    return hook.value_or(door::AnswerHook{});
  }

  door::HookCaller Caller(const std::string& handle = "Zephyr") const {
    return {handle, 42, (dir_ / "caller").string(), 3};
  }

  door::HookFile File(const std::string& name, const std::string& status) const {
    return {(dir_ / "caller" / name).string(), "QM_DIST.APP", status,
            status == "failed" ? "No space left on device" : ""};
  }

  // The log once it has `entries` entries (each begins with the year).
  std::string WaitForLog(int entries, double seconds = 20) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::string text;
    while (Clock::now() < until) {
      text = fs::exists(log_) ? qmtest::ReadFileBytes(log_) : "";
      int n = 0;
      for (std::size_t at = 0; (at = text.find("\n20", at)) != std::string::npos; ++at) ++n;
      if (!text.empty() && text.starts_with("20") && n + 1 >= entries && text.back() == '\n') {
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the log has not got " << entries << " entries:\n" << text;
    return text;
  }

  std::string Out(const std::string& file) const {
    const fs::path p = dir_ / ("out-3-" + file);
    return fs::exists(p) ? qmtest::ReadFileBytes(p) : "";
  }

  fs::path dir_;
  std::string log_;
};

TEST_F(AnswerHookTest, EachFileGetsOneRunWithItsPathAndVariables) {
  const std::string program = Script("record.sh",
                                     "{ printf 'argc=%s\\n' $#; printf 'arg1=%s\\n' \"$1\";"
                                     "  env | grep '^QM_' | sort; } >\"$OUT\"\n"
                                     "echo \"told the sysop about $QM_ANSWER_STATUS\"");
  const door::AnswerHook hook = Prepare(program);
  const struct {
    const char* file;
    const char* status;
  } cases[] = {{"QM_DIST.APP", "complete"}, {"QM_PROG.APP", "partial"}, {"QM_COMP.APP", "failed"}};
  std::vector<door::HookFile> files;
  for (const auto& c : cases) files.push_back(File(c.file, c.status));
  ASSERT_TRUE(door::StartAnswerHooks(hook, Caller(), files));
  const std::string log = WaitForLog(3);
  for (const auto& c : cases) {
    const std::string path = (dir_ / "caller" / c.file).string();
    const std::string want = std::string("argc=1\narg1=") + path + "\nQM_ANSWER_FILE=" + path +
                             "\nQM_ANSWER_FORM=QM_DIST.APP\nQM_ANSWER_REASON=" +
                             (std::string(c.status) == "failed" ? "No space left on device" : "") +
                             "\nQM_ANSWER_STATUS=" + c.status +
                             "\nQM_CALLER_DIR=" + (dir_ / "caller").string() +
                             "\nQM_CALLER_HANDLE=Zephyr\nQM_CALLER_NUMBER=42\nQM_NODE=3\n";
    EXPECT_EQ(Out(c.file), want) << c.file;
    EXPECT_NE(log.find(path + " (" + c.status + "): " + program + " exit 0"), std::string::npos)
        << log;
    EXPECT_NE(log.find("    | told the sysop about " + std::string(c.status) + "\n"),
              std::string::npos)
        << log;
  }
  // The runs come one after another, in the order of the files.
  EXPECT_LT(log.find("QM_DIST.APP (complete)"), log.find("QM_PROG.APP (partial)"));
  EXPECT_LT(log.find("QM_PROG.APP (partial)"), log.find("QM_COMP.APP (failed)"));
}

TEST_F(AnswerHookTest, AHostileHandleReachesTheProgramOnlyAsAValue) {
  const std::string program = Script("handle.sh",
                                     "printf '%s' \"$QM_CALLER_HANDLE\" >\"$OUT\"\n"
                                     "printf 'handle: %s\\n' \"$QM_CALLER_HANDLE\"");
  ASSERT_TRUE(door::StartAnswerHooks(Prepare(program), Caller(kHostileHandle),
                                     {File("QM_DIST.APP", "complete")}));
  const std::string log = WaitForLog(1);
  EXPECT_EQ(Out("QM_DIST.APP"), kHostileHandle);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "caller" / "pwned"));
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos) << log;
  EXPECT_NE(log.find("\\x1b]0;t\\x07"), std::string::npos) << log;
}

// A program that hangs is ended at its time limit with every process it
// started: those in its process group, and one that left the group for a
// session of its own (setsid), as a daemon does.
TEST_F(AnswerHookTest, AProgramThatHangsIsKilledWithEveryProcessItStarted) {
  const std::string program = Script("hang.sh",
                                     "sleep 1000 &\nchild=$!\n"
                                     "setsid sleep 1000 &\n"
                                     "echo \"$$ $child $!\" >\"$OUT\"\n"
                                     "echo 'still \x1b[2Jthinking'\nwait");
  const auto started = Clock::now();
  ASSERT_TRUE(
      door::StartAnswerHooks(Prepare(program, 0.5), Caller(), {File("QM_DIST.APP", "complete")}));
  const std::string log = WaitForLog(1);
  EXPECT_NE(log.find("did not end within 0.5 s: killed with every process it started"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("    | still \\x1b[2Jthinking\n"), std::string::npos) << log;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
  std::istringstream pids(Out("QM_DIST.APP"));
  pid_t script = 0, child = 0, daemon = 0;
  ASSERT_TRUE(pids >> script >> child >> daemon);
  // Gone, or dead and waiting for whoever inherited it to reap it.
  auto running = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return stat >> pid_field >> name >> state && state != "Z";
  };
  for (int i = 0; i < 250 && (running(script) || running(child) || running(daemon)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(running(script)) << "the script still runs";
  EXPECT_FALSE(running(child)) << "the script's child still runs";
  EXPECT_FALSE(running(daemon)) << "the child in a session of its own still runs";
  if (running(daemon)) kill(daemon, SIGKILL);
}

// The caller's handle and the failure's reason reach the program whole up to
// a length any system takes in its environment; a longer one is cut there,
// and the log says so instead of holding it all.
TEST_F(AnswerHookTest, LongValuesAreCutToWhatAnEnvironmentTakes) {
  const std::string program = Script("long.sh",
                                     "printf '%s' \"$QM_CALLER_HANDLE\" >\"$OUT\"\n"
                                     "echo started");
  const std::string handle = std::string(200 * 1024, 'h');
  ASSERT_TRUE(
      door::StartAnswerHooks(Prepare(program), Caller(handle), {File("QM_DIST.APP", "complete")}));
  const std::string log = WaitForLog(1);
  EXPECT_NE(log.find("exit 0"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("    | started"), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(Out("QM_DIST.APP"), handle.substr(0, door::kMaxHookValueBytes));
  EXPECT_NE(log.find("QM_CALLER_HANDLE cut to " + std::to_string(door::kMaxHookValueBytes) +
                     " of 204800 bytes"),
            std::string::npos)
      << log.substr(0, 2000);
  EXPECT_LT(log.size(), 2048u) << "the log holds no whole 200 KB handle";
}

// The door returns at once, leaves no child to reap, and hands on none of its
// descriptors (the caller's socket among them): the BBS has the line back
// while the program still runs.
TEST_F(AnswerHookTest, TheCallNeverWaitsForTheProgram) {
  const std::string program = Script("slow.sh", "sleep 1\necho done >\"$OUT\"");
  int line[2];
  ASSERT_EQ(pipe(line), 0);  // inherited, as the caller's socket is
  ASSERT_TRUE(
      door::StartAnswerHooks(Prepare(program), Caller(), {File("QM_DIST.APP", "complete")}));
  EXPECT_EQ(Out("QM_DIST.APP"), "") << "the door waited for the program";
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "the door has a child left";
  close(line[1]);
  char byte;
  EXPECT_EQ(read(line[0], &byte, 1), 0) << "someone still holds the line";
  EXPECT_EQ(Out("QM_DIST.APP"), "") << "the line came back only after the program";
  close(line[0]);
  WaitForLog(1);
  EXPECT_EQ(Out("QM_DIST.APP"), "done\n");
}

TEST_F(AnswerHookTest, AProgramThatCannotRunIsRefusedAtStartUp) {
  const std::string not_executable = (dir_ / "plain.sh").string();
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const struct {
    std::string program;
    const char* says;
  } cases[] = {
      {(dir_ / "missing.sh").string(), "no such program"},
      {"qm-no-such-program-anywhere", "no such program"},
      {not_executable, "not an executable file"},
      {dir_.string(), "not an executable file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(door::PrepareAnswerHook(c.program, 60, log_, &error).has_value()) << c.program;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(door::PrepareAnswerHook("/bin/true", 60, (dir_ / "no" / "log").string(), &error));
  EXPECT_NE(error.find("--on-answer-log"), std::string::npos) << error;
  // The time limit is above 0 and a day at most: past that the deadline in
  // nanoseconds would overflow (before the door's options refused it).
  for (const double timeout : {0.0, -1.0, 86'400.001, 1e29, HUGE_VAL, -HUGE_VAL, double{NAN}}) {
    error.clear();
    EXPECT_FALSE(door::PrepareAnswerHook("/bin/true", timeout, log_, &error)) << timeout;
    EXPECT_NE(error.find("--on-answer-timeout"), std::string::npos) << timeout << ": " << error;
  }
  EXPECT_TRUE(door::PrepareAnswerHook("/bin/true", 86'400, log_, &error)) << error;
  // A name without a slash is looked up in PATH once, as a shell would.
  const auto found = door::PrepareAnswerHook("true", 60, log_, &error);
  ASSERT_TRUE(found.has_value()) << error;
  EXPECT_TRUE(found->program.starts_with("/")) << found->program;
}

TEST_F(AnswerHookTest, ExitStatusesAndSignalsAreLogged) {
  const std::string program =
      Script("status.sh",
             "case \"$1\" in *DIST*) exit 3;; *PROG*) kill -TERM $$;; esac\n"
             "exec /nonexistent/program");
  ASSERT_TRUE(
      door::StartAnswerHooks(Prepare(program), Caller(),
                             {File("QM_DIST.APP", "complete"), File("QM_PROG.APP", "complete"),
                              File("QM_COMP.APP", "complete")}));
  const std::string log = WaitForLog(3);
  EXPECT_NE(log.find("(complete): " + program + " exit 3 after"), std::string::npos) << log;
  EXPECT_NE(log.find("killed by signal 15"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 127"), std::string::npos) << log;
  // A script whose interpreter is missing passes the start-up check but
  // cannot be run: the log says why.
  const std::string broken = (dir_ / "broken.sh").string();
  std::ofstream(broken) << "#!/nonexistent/interpreter\n";
  fs::permissions(broken, fs::perms::owner_all);
  ASSERT_TRUE(door::StartAnswerHooks(Prepare(broken), Caller(), {File("QM_ANSI.APP", "partial")}));
  const std::string more = WaitForLog(4);
  EXPECT_NE(more.find("    | cannot run " + broken + ": No such file or directory"),
            std::string::npos)
      << more;
}

}  // namespace
