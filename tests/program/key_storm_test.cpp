// Long random sessions on the headless machine: every byte, extended codes,
// pasted bursts, lock keys, pauses and breaks. Whatever is pressed, the run
// ends with one of the program's own exit codes, and every answer file it
// wrote still has the answer-file format.
//
// QM_STORM_SESSIONS and QM_STORM_SEED (environment) lengthen the run or
// replay one seed; `make fuzz` runs many more sessions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/answer_format.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

using qmtest::AnswerKinds;
using qmtest::CheckAnswerFile;

enum class Profile {
  kAnything,     // every byte, breaks included: most runs end early
  kFormFilling,  // no Esc, Ctrl-C or break: the run wanders through the forms
};

struct StormResult {
  int64_t virtual_ms = 0;
  int keys = 0;
};

class Storm {
 public:
  Storm(uint64_t seed, Profile profile) : rng_(seed), profile_(profile) {}

  // Scripts `events` random events; returns the number of keys scripted.
  int Script(qmtest::HeadlessBackend& b, int events) {
    int keys = 0;
    for (int i = 0; i < events; ++i) {
      const int roll = Uniform(0, 999);
      if (roll < 520) {
        b.Key(RandomKey());
        ++keys;
      } else if (roll < 640) {
        b.Type("\r");
        ++keys;
      } else if (roll < 740) {
        b.Extended(RandomScan());
        ++keys;
      } else if (roll < 800) {
        const int n = Uniform(1, 300);
        std::string burst;
        for (int k = 0; k < n; ++k) burst += static_cast<char>(RandomByte());
        b.Paste(burst);
        keys += n;
      } else if (roll < 900) {
        b.Wait(static_cast<uint32_t>(Uniform(0, 1500)));
      } else if (roll < 940) {
        static constexpr uint8_t kLocks[] = {pc::kbflag::kScrollLock, pc::kbflag::kNumLock,
                                             pc::kbflag::kCapsLock};
        b.ToggleLock(kLocks[Uniform(0, 2)]);
      } else if (roll < 998 || profile_ == Profile::kFormFilling) {
        b.Extended(static_cast<uint8_t>(Uniform(0, 1) != 0 ? 72 : 80));
        ++keys;
      } else {
        b.Break();
      }
    }
    return keys;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  uint8_t RandomByte() {
    for (;;) {
      const auto ch = static_cast<uint8_t>(Uniform(0, 255));
      if (profile_ == Profile::kFormFilling && (ch == 3 || ch == 27)) continue;
      return ch;
    }
  }

  uint8_t RandomScan() {
    for (;;) {
      const auto scan = static_cast<uint8_t>(Uniform(0, 255));
      if (profile_ == Profile::kFormFilling && (scan == 3 || scan == 27)) continue;
      return scan;
    }
  }

  pc::KeyStroke RandomKey() {
    const uint8_t ch = RandomByte();
    // Mostly the scan code a keyboard would send; sometimes any at all.
    const uint8_t scan =
        Uniform(0, 9) == 0 ? static_cast<uint8_t>(Uniform(0, 255)) : pc::ScanCodeFor(ch);
    return {ch, scan};
  }

  std::mt19937_64 rng_;
  Profile profile_;
};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// Every answer file in the current directory has the format; only the form
// that was running when the run ended may be unfinished, and only when the
// run did not end through the farewell screen.
void CheckAnswerFiles(int exit_code, const std::string& context) {
  int unfinished = 0;
  for (const auto& kind : AnswerKinds()) {
    const char* name = qmtest::AnswerFileName(kind.kind);
    if (!std::filesystem::exists(name)) continue;
    const std::string bytes = qmtest::ReadFileBytes(name);
    if (CheckAnswerFile(bytes, kind, true).empty()) continue;
    ++unfinished;
    EXPECT_EQ(CheckAnswerFile(bytes, kind, false), "") << context << " " << name;
  }
  EXPECT_LE(unfinished, exit_code == 0 ? 0 : 1) << context;
}

// Sessions are spread over shards (separate tests) so they run in parallel.
constexpr int kShards = 4;

void RunStorms(Profile profile, int shard, int sessions, int events, const char* name) {
  const uint64_t base = static_cast<uint64_t>(EnvInt("QM_STORM_SEED", 1994));
  const int count = EnvInt("QM_STORM_SESSIONS", sessions);
  for (int s = shard; s < count; s += kShards) {
    const uint64_t seed = base + static_cast<uint64_t>(s);
    const std::string context = std::string(name) + " seed " + std::to_string(seed);
    qmtest::ScopedTempDir dir;
    // Some runs have a sound card: the detection screen finds it and the
    // music's error message (no module can be played here) takes a key.
    qmtest::MachineSetup setup{.files_on_disk = true};
    if (seed % 6 == 0) setup.cards.push_back({});
    qmtest::TestMachine t(setup);
    // A run that goes on far longer in machine time than any storm can
    // explain has hung, and ends with its own exit code.
    t.backend.SetTimeLimit(static_cast<int64_t>(events) * 4'000'000'000LL + 120'000'000'000LL);
    t.backend.SetKeepFrames(false);
    t.backend.SetIdleLimit(3000);
    Storm storm(seed, profile);
    storm.Script(t.backend, events);
    // Half the wandering runs end with a break wherever they happen to be.
    if (profile == Profile::kFormFilling && seed % 2 == 1) t.backend.Break();
    const int code =
        t.Run(seed % 3 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"/N"});
    EXPECT_TRUE(code == 0 || code == 255 || code == qmtest::HeadlessBackend::kScriptEnded)
        << context << ": exit code " << code;
    CheckAnswerFiles(code, context);
    if (EnvInt("QM_STORM_VERBOSE", 0) != 0) {
      int files = 0;
      for (const auto& kind : AnswerKinds())
        files += std::filesystem::exists(qmtest::AnswerFileName(kind.kind));
      std::printf("%s: exit %d after %lld ms, %d answer files\n", context.c_str(), code,
                  static_cast<long long>(t.backend.NowNs() / 1'000'000), files);
    }
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "replay with QM_STORM_SEED=" << seed << " QM_STORM_SESSIONS=1";
      return;
    }
  }
}

class KeyStorm : public ::testing::TestWithParam<int> {};

TEST_P(KeyStorm, AnythingPressedEndsWithTheProgramsOwnExitCodes) {
  RunStorms(Profile::kAnything, GetParam(), 40, 400, "anything");
}

TEST_P(KeyStorm, FormsFilledAtRandomKeepTheAnswerFileFormat) {
  RunStorms(Profile::kFormFilling, GetParam(), 8, 3000, "forms");
}

INSTANTIATE_TEST_SUITE_P(Shard, KeyStorm, ::testing::Range(0, kShards));

}  // namespace
