#pragma once
// The sysop's program run for every answer file a call closed (qmdoor
// --on-answer). It runs detached from the call: in a session of its own, under
// a supervisor that outlives the door, so that neither the caller nor the BBS
// node ever waits for it. The caller's handle and answers reach it only through
// its environment, never through a command line a shell parses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace door {

// The longest the caller's handle and a failure's reason reach the program
// (in QM_CALLER_HANDLE and QM_ANSWER_REASON): a longer one is cut there, and
// the log says so. Far below what a system takes for one variable (128 KB).
constexpr std::size_t kMaxHookValueBytes = 4096;

struct AnswerHook {
  std::string program;  // absolute path
  int64_t timeout_ns = 60'000'000'000;
  std::string log_path;  // absolute path
};

// Checks that PROGRAM can be run (found, a regular file, executable; a name
// without a slash is looked up in PATH), that the log can be appended to and
// that the timeout is above 0 and at most a day, and makes both paths
// absolute. Nothing, with the reason, otherwise.
std::optional<AnswerHook> PrepareAnswerHook(const std::string& program, double timeout_seconds,
                                            const std::string& log_path, std::string* error);

struct HookCaller {
  std::string handle;  // exactly as the drop file gave it
  long user_number = 0;
  std::string dir;  // the caller's answer directory, absolute
  int node = 0;
};

struct HookFile {
  std::string path;    // absolute
  std::string form;    // QM_DIST.APP
  std::string status;  // complete, partial or failed
  std::string reason;  // why it failed, empty otherwise
};

// Starts the supervisor, which runs the program once for each file in turn,
// [PROGRAM, path] with the QM_ variables set, kills it with every process it
// started when it outlasts the time limit, and appends its exit status and the
// first lines of its output to the log. Returns at once; false when the
// supervisor could not be started.
bool StartAnswerHooks(const AnswerHook& hook, const HookCaller& caller,
                      const std::vector<HookFile>& files);

}  // namespace door
