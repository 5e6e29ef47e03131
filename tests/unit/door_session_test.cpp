// The whole program behind the door, with the test as the caller on the other
// end of a socket pair, in real time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/program.h"
#include "door/backend.h"
#include "door/link.h"
#include "driver/program.h"
#include "support/ansi_screen.h"
#include "support/form_scripts.h"

namespace {

using Ending = door::DoorBackend::Ending;
using Clock = std::chrono::steady_clock;

class DoorCall {
 public:
  // typed_before: on the line before the door starts, as a caller's keys at
  // the BBS's prompt are.
  DoorCall(door::DoorTiming timing, bool telnet = false, bool detect = false,
           const std::string& typed_before = "") {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    Send(typed_before);
    door_ = std::thread([this, timing, telnet, detect] {
      door::DoorLink link(fds_[0], fds_[0], telnet);
      door::DoorBackend backend(link, {}, timing);
      pc::Machine machine(backend);
      backend.Begin(detect, 1'000'000'000);
      utf8_ = backend.mode().utf8();
      qm::NoMusicPlayer no_music;
      qm::RunOptions options;
      code_ = qm::RunProgram(machine, no_music, {"/N"}, options);
      ended_at_ = Clock::now();
      ending_ = backend.ending();
      backend.Finish(200'000'000);
      close(fds_[0]);
      done_ = true;
    });
    reader_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        const ssize_t n = read(fds_[1], buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~DoorCall() {
    HangUp();
    if (door_.joinable()) door_.join();
    if (reader_.joinable()) reader_.join();
  }

  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void HangUp() {
    if (!hung_up_) shutdown(fds_[1], SHUT_RDWR);
    hung_up_ = true;
  }
  // Waits for the door to end, at most the given time; false when it did not.
  bool WaitEnd(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done_ && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) return false;
    door_.join();
    return true;
  }
  bool WaitOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits until some row of the caller's screen shows the text.
  bool WaitScreen(const std::string& text, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (qmtest::ScreenShows(Output(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  int code() const { return code_; }
  Ending ending() const { return ending_; }
  bool utf8() const { return utf8_; }
  Clock::time_point ended_at() const { return ended_at_; }

 private:
  int fds_[2] = {-1, -1};
  std::thread door_, reader_;
  std::mutex mutex_;
  std::string output_;
  std::atomic<bool> done_{false};
  bool hung_up_ = false;
  int code_ = -2;
  Ending ending_ = Ending::kNone;
  bool utf8_ = false;
  Clock::time_point ended_at_{};
};

std::string DistKeys(std::size_t fields) {
  std::string keys = "\r";  // the first entry of the menu
  const auto& answers = qmtest::FormAnswers(qm::AppKind::Dist);
  for (std::size_t i = 0; i < fields && i < answers.size(); ++i) keys += answers[i] + "\r\n";
  return keys;
}

bool NoTemporaryFiles(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".tmp") return false;
  }
  return true;
}

TEST(DoorSession, ACallerFillsAFormAndGetsTheSameFileAsAtTheKeyboard) {
  qmtest::ScopedTempDir dir;
  DoorCall call({});
  ASSERT_TRUE(call.WaitScreen("Distribution Site Application", std::chrono::seconds(30)));
  call.Send(DistKeys(SIZE_MAX));
  // A whole form in real time: the limits leave room for a loaded machine and
  // a sanitizer build, and cost nothing when the call goes well.
  ASSERT_TRUE(call.WaitOutput("\x1b[", std::chrono::seconds(20)));
  // The menu is back once the file is closed; then Esc leaves.
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(dir.path() / "QM_DIST.APP") && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "QM_DIST.APP"));
  ASSERT_TRUE(call.WaitScreen("Distribution Site Application", std::chrono::seconds(30)));
  call.Send("\x1b");
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(60)));
  EXPECT_EQ(call.code(), 0);
  EXPECT_EQ(call.ending(), Ending::kNone);
  EXPECT_EQ(qmtest::ReadFileBytes(dir.path() / "QM_DIST.APP"),
            qmtest::ExpectedAnswerFile(qm::AppKind::Dist));
  EXPECT_TRUE(NoTemporaryFiles(dir.path()));
}

TEST(DoorSession, HangingUpInAFieldKeepsTheCompletedLinesAndEndsAtOnce) {
  qmtest::ScopedTempDir dir;
  DoorCall call({});
  ASSERT_TRUE(call.WaitScreen("Distribution Site Application", std::chrono::seconds(30)));
  std::string keys = DistKeys(3);
  keys += "55512";  // half of the fourth answer
  call.Send(keys);
  // Wait until the half answer is on the caller's screen.
  ASSERT_TRUE(call.WaitScreen("555-12", std::chrono::seconds(60)));
  const auto hang_up = Clock::now();
  call.HangUp();
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(5)));
  EXPECT_LT(call.ended_at() - hang_up, std::chrono::seconds(1));
  EXPECT_EQ(call.code(), 255);
  EXPECT_EQ(call.ending(), Ending::kHangUp);
  const std::string file = qmtest::ReadFileBytes(dir.path() / "QM_DIST.APP");
  const std::string full = qmtest::ExpectedAnswerFile(qm::AppKind::Dist);
  EXPECT_EQ(full.rfind(file, 0), 0u) << "what is there is the start of the whole file";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(file.find(qmtest::FormAnswers(qm::AppKind::Dist)[i] + "\r\n"), std::string::npos)
        << "answer " << i;
  }
  EXPECT_EQ(file.find("555-12"), std::string::npos) << "the unfinished answer is not a line";
  EXPECT_TRUE(NoTemporaryFiles(dir.path()));
}

TEST(DoorSession, AnIdleCallerIsDropped) {
  qmtest::ScopedTempDir dir;
  door::DoorTiming timing;
  timing.idle_ns = 2'500'000'000;
  DoorCall call(timing);
  const auto start = Clock::now();
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(10)));
  EXPECT_EQ(call.ending(), Ending::kIdle);
  EXPECT_GE(call.ended_at() - start, std::chrono::milliseconds(2400));
  EXPECT_EQ(call.code(), 255) << "the run itself ends on the break path";
}

// Bytes that are no key (a NUL a second, telnet's no-operation, a terminal's
// report) keep no caller past the idle limit.
TEST(DoorSession, BytesThatAreNoKeyDoNotKeepACallerAlive) {
  struct Row {
    const char* what;
    bool telnet;
    std::string bytes;
  };
  const std::vector<Row> table = {
      {"a NUL", false, std::string(1, '\0')},
      {"an IAC NOP", true, "\xff\xf1"},
      {"a title report", false, "\x1b]l title\x1b\\"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    qmtest::ScopedTempDir dir;
    door::DoorTiming timing;
    timing.idle_ns = 2'000'000'000;
    DoorCall call(timing, row.telnet);
    const auto start = Clock::now();
    bool ended = false;
    while (!ended && Clock::now() - start < std::chrono::seconds(8)) {
      call.Send(row.bytes);
      ended = call.WaitEnd(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(ended) << "still there after 8 s";
    EXPECT_TRUE(!ended || call.ending() == Ending::kIdle);
  }
}

TEST(DoorSession, TheTimeLeftIsHonouredWithANoticeFirst) {
  qmtest::ScopedTempDir dir;
  door::DoorTiming timing;
  timing.time_left_ns = 4'000'000'000;
  timing.warning_ns = 2'000'000'000;
  DoorCall call(timing);
  ASSERT_TRUE(call.WaitOutput("nearly up", std::chrono::seconds(4)));
  const auto notice = Clock::now();
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(6)));
  EXPECT_EQ(call.ending(), Ending::kTimeUp);
  EXPECT_GE(call.ended_at() - notice, std::chrono::milliseconds(1500));
  EXPECT_NE(call.Output().find("closes in 2 seconds"), std::string::npos);
}

// A 2400-baud line carries 240 bytes a second: the start-up's flashes and
// fades are drawn in as many steps as fit, never queued up behind each other.
TEST(DoorSession, ASlowLineGetsFewerStepsNotABacklog) {
  qmtest::ScopedTempDir dir;
  door::DoorTiming slow;
  slow.bytes_per_second = 240;
  std::size_t fast_bytes = 0;
  {
    DoorCall fast({});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    fast_bytes = fast.Output().size();
  }
  DoorCall call(slow);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::size_t sent = call.Output().size();
  // One frame may overrun the budget; the next waits until the line has caught up.
  const std::size_t largest_frame = 4000;
  EXPECT_LE(sent, 3 * 240 + largest_frame);
  EXPECT_GT(fast_bytes, 3 * sent) << "without a cap every step is drawn";
}

// What a caller typed before the door drew anything (the Enter after the
// door's number at the BBS's prompt, say) is not meant for the door, on a
// plain line or over telnet, nor is an Enter that comes the moment its first
// bytes go out (the second of two a caller pressed to start it, which ENiGMA½
// passes on once the door runs); what comes once the menu is up is. Other
// keys count from the first screen on (a Ctrl-C then ends the door: see the
// hostile callers' table). Each row is a call of its own, run beside the
// others.
struct EarlyKeys {
  const char* name;
  const char* typed_before;
  const char* on_the_first_screen;
  const char* at_the_menu;
  bool form_opens;
  bool telnet;
};

void PrintTo(const EarlyKeys& c, std::ostream* os) {
  *os << c.name;
}

class KeysBeforeTheFirstScreen : public ::testing::TestWithParam<EarlyKeys> {};

TEST_P(KeysBeforeTheFirstScreen, AreDropped) {
  const EarlyKeys& c = GetParam();
  qmtest::ScopedTempDir dir;
  DoorCall call({}, c.telnet, false, c.typed_before);
  if (*c.on_the_first_screen != '\0') {
    // The title, drawn within milliseconds of the start: the keys come once
    // the first screen has gone out.
    ASSERT_TRUE(call.WaitScreen("Quillmarstone", std::chrono::seconds(5)));
    call.Send(c.on_the_first_screen);
  }
  ASSERT_TRUE(call.WaitScreen("Distribution Site Application", std::chrono::seconds(30)));
  call.Send(c.at_the_menu);
  // The form's first field, or a moment of the menu without one. The form
  // comes after the menu's fade out, which on a loaded machine takes many
  // times its own length: the wait for it is long, the moment without it is
  // not.
  const bool opened =
      call.WaitScreen("Real Name", c.form_opens ? std::chrono::seconds(30) : std::chrono::seconds(3));
  EXPECT_EQ(opened, c.form_opens) << c.name;
  call.HangUp();
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(
    DoorSession, KeysBeforeTheFirstScreen,
    ::testing::Values(EarlyKeys{"PlainEnter", "\r", "", "", false, false},
                      EarlyKeys{"PlainTwoLines", "\r\n\r\n", "", "", false, false},
                      EarlyKeys{"PlainEnterAsTheDoorBegins", "", "\r", "", false, false},
                      EarlyKeys{"PlainEnterBeforeAndAsItBegins", "\r", "\r\n", "", false, false},
                      EarlyKeys{"PlainEnterAtTheMenu", "", "", "\r", true, false},
                      EarlyKeys{"TelnetEnter", "\r", "", "", false, true},
                      EarlyKeys{"TelnetTwoLines", "\r\n\r\n", "", "", false, true},
                      EarlyKeys{"TelnetEnterAsTheDoorBegins", "", "\r", "", false, true},
                      EarlyKeys{"TelnetEnterBeforeAndAsItBegins", "\r", "\r\n", "", false, true},
                      EarlyKeys{"TelnetEnterAtTheMenu", "", "", "\r", true, true}),
    [](const ::testing::TestParamInfo<EarlyKeys>& info) { return std::string(info.param.name); });

// The client's side of telnet: the door's offers, a terminal type, and a
// 0xFF typed by the caller arriving doubled.
TEST(DoorSession, TelnetNegotiatesAndChoosesTheScreenFromTheTerminalType) {
  qmtest::ScopedTempDir dir;
  DoorCall call({}, true, true);
  ASSERT_TRUE(call.WaitOutput("\xff\xfd\x18", std::chrono::seconds(2)));  // DO TTYPE
  const std::string offers = call.Output();
  for (const char* want :
       {"\xff\xfb\x01", "\xff\xfb\x03", "\xff\xfb\x00", "\xff\xfd\x00", "\xff\xfe\x22"}) {
    EXPECT_NE(offers.find(want), std::string::npos)
        << "offer " << int{static_cast<uint8_t>(want[2])};
  }
  call.Send("\xff\xfb\x18");                                                          // WILL TTYPE
  ASSERT_TRUE(call.WaitOutput("\xff\xfa\x18\x01\xff\xf0", std::chrono::seconds(2)));  // SEND
  call.Send(std::string("\xff\xfa\x18\x00xterm-256color\xff\xf0", 20));
  call.Send("\xff\xfb\x1f");  // WILL NAWS: refused
  ASSERT_TRUE(call.WaitOutput("\xff\xfe\x1f", std::chrono::seconds(2)));
  ASSERT_TRUE(call.WaitOutput("\xe2\x96", std::chrono::seconds(5))) << "UTF-8 block glyphs";
  EXPECT_TRUE(call.utf8());
  call.HangUp();
  ASSERT_TRUE(call.WaitEnd(std::chrono::seconds(3)));
}

}  // namespace
