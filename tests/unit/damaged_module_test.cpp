// QM_MUSIC.DAT as a user's directory may hold it: cut short anywhere, with
// wild sample lengths and loop points, patterns the file does not hold, empty,
// or not a file at all. The player answers 1 (cannot load) or plays; it never
// crashes, hangs or reads past what it was given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/mod_file.h"
#include "audio/mod_player.h"
#include "support/form_scripts.h"

namespace {

using audio::ModPlayer;
using qm::MusicPlayer;

const std::string kModulePath = std::string(QM_SOURCE_DIR) + "/QM_MUSIC.DAT";
constexpr const char* kName = "QM_MUSIC.DAT";

std::vector<uint8_t> Module() {
  std::ifstream in(kModulePath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::vector<uint8_t>& bytes) {
  std::ofstream out(kName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Sample i's header fields (big-endian words), as the module format lays them out.
std::size_t SampleField(int sample, std::size_t field) {
  return audio::kModSampleHeaderOffset +
         static_cast<std::size_t>(sample) * audio::kModSampleHeaderBytes + field;
}
constexpr std::size_t kLength = 22, kFinetune = 24, kVolume = 25, kLoopStart = 26, kLoopLength = 28;
constexpr std::size_t kSongLength = 950;

void PutWord(std::vector<uint8_t>& m, std::size_t at, unsigned words) {
  m[at] = static_cast<uint8_t>(words >> 8);
  m[at + 1] = static_cast<uint8_t>(words);
}

// Pads or cuts the file to exactly the size its header announces.
void FitToAnnounced(std::vector<uint8_t>& m) {
  m.resize(audio::AnnouncedModuleSize(m));
}

// The player on SDL's dummy output: real loading, mixing and output timing,
// nothing heard.
struct DummyOutput {
  DummyOutput() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    player.DetectOutputs();
  }
  uint16_t Play(uint16_t device = MusicPlayer::kSoundBlaster) {
    uint16_t result = 0xFFFF;
    player.PlayModule(result, device, 16000, 0, ModPlayer::kPlayOverAndOver, kName);
    return result;
  }
  ModPlayer player;
};

// Plays for a moment when the module started, so its mixing runs over the
// damaged data; then stops.
void ExpectLoadsOrRefuses(DummyOutput& out, const std::string& what) {
  const uint16_t result = out.Play();
  ASSERT_TRUE(result == MusicPlayer::kPlaying || result == MusicPlayer::kCannotLoad)
      << what << ": result " << result;
  if (result == MusicPlayer::kPlaying) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_GT(out.player.GetStats().callbacks, 0) << what;
  }
  out.player.StopModule();
  EXPECT_FALSE(out.player.Playing()) << what;
}

TEST(DamagedModule, EveryCutIsIncompleteAndOnlyTheWholeFileIsComplete) {
  const std::vector<uint8_t> m = Module();
  ASSERT_EQ(audio::AnnouncedModuleSize(m), m.size()) << "our module announces its own size";
  for (std::size_t len = 0; len < m.size(); ++len) {
    ASSERT_FALSE(audio::ModuleComplete({m.data(), len})) << "cut at " << len;
  }
  EXPECT_TRUE(audio::ModuleComplete(m));
}

TEST(DamagedModule, FilesCutInEveryRegionGiveResultOne) {
  const std::vector<uint8_t> m = Module();
  const std::size_t patterns_end = m.size() - [&] {
    std::size_t samples = 0;
    for (int s = 0; s < audio::kModSamples; ++s) {
      samples += 2u * ((m[SampleField(s, kLength)] << 8) | m[SampleField(s, kLength) + 1]);
    }
    return samples;
  }();
  // The edges of every region: title, each sample header, song length, order
  // list, signature, each pattern, the sample data; and a stride across all.
  std::vector<std::size_t> cuts = {0,
                                   1,
                                   19,
                                   20,
                                   audio::kModOrderListOffset - 2,
                                   kSongLength,
                                   kSongLength + 1,
                                   audio::kModOrderListOffset + 64,
                                   1080,
                                   1083,
                                   1084,
                                   1085,
                                   patterns_end - 1,
                                   patterns_end,
                                   patterns_end + 1,
                                   m.size() - 2,
                                   m.size() - 1};
  for (int s = 0; s < audio::kModSamples; ++s) cuts.push_back(SampleField(s, 0) + 15);
  for (std::size_t p = 1084; p < patterns_end; p += audio::kModPatternBytes) {
    cuts.insert(cuts.end(), {p - 1, p + 1, p + 512});
  }
  for (std::size_t at = 0; at < m.size(); at += 211) cuts.push_back(at);

  qmtest::ScopedTempDir dir;
  DummyOutput out;
  for (std::size_t cut : cuts) {
    WriteBytes({m.begin(), m.begin() + static_cast<std::ptrdiff_t>(cut)});
    EXPECT_EQ(out.Play(), MusicPlayer::kCannotLoad) << "cut at " << cut;
    EXPECT_FALSE(out.player.Playing());
  }
}

TEST(DamagedModule, WildSampleFieldsAndPatternNumbersLoadOrAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {"every sample 65535 words long, file padded",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s) PutWord(m, SampleField(s, kLength), 0xFFFF);
         FitToAnnounced(m);
       }},
      {"loop start past the sample's end",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s)
           PutWord(m, SampleField(s, kLoopStart), 0xFFF0);
       }},
      {"loop longer than the sample",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s) {
           PutWord(m, SampleField(s, kLoopStart), 1);
           PutWord(m, SampleField(s, kLoopLength), 0xFFFF);
         }
       }},
      {"loop of length zero and one",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s) {
           PutWord(m, SampleField(s, kLoopLength), static_cast<unsigned>(s % 2));
         }
       }},
      {"finetune and volume out of range",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s) {
           m[SampleField(s, kFinetune)] = 0xFF;
           m[SampleField(s, kVolume)] = 0xFF;
         }
       }},
      {"every sample empty, file cut to fit",
       [](std::vector<uint8_t>& m) {
         for (int s = 0; s < audio::kModSamples; ++s) PutWord(m, SampleField(s, kLength), 0);
         FitToAnnounced(m);
       }},
      {"order list names pattern 255, file not padded",
       [](std::vector<uint8_t>& m) { m[audio::kModOrderListOffset + 3] = 255; }},
      {"order list names pattern 255, file padded",
       [](std::vector<uint8_t>& m) {
         m[audio::kModOrderListOffset + 3] = 255;
         FitToAnnounced(m);
       }},
      {"order list names patterns 64..191 beyond the song length, padded",
       [](std::vector<uint8_t>& m) {
         for (int i = 0; i < audio::kModOrderPositions; ++i)
           m[audio::kModOrderListOffset + static_cast<std::size_t>(i)] =
               static_cast<uint8_t>(64 + i);
         FitToAnnounced(m);
       }},
      {"song length 0", [](std::vector<uint8_t>& m) { m[kSongLength] = 0; }},
      {"song length 255", [](std::vector<uint8_t>& m) { m[kSongLength] = 255; }},
      {"restart position 255", [](std::vector<uint8_t>& m) { m[kSongLength + 1] = 255; }},
      {"pattern data all 0xFF",
       [](std::vector<uint8_t>& m) {
         std::fill(m.begin() + 1084, m.begin() + 1084 + audio::kModPatternBytes, 0xFF);
       }},
  };
  qmtest::ScopedTempDir dir;
  DummyOutput out;
  for (const Case& c : cases) {
    std::vector<uint8_t> m = Module();
    c.damage(m);
    WriteBytes(m);
    ExpectLoadsOrRefuses(out, c.what);
  }
}

// Seeded random damage: bytes of the header overwritten, runs of the body
// scrambled, the file cut or padded. The length check agrees with the size,
// and the player loads or refuses.
TEST(DamagedModule, RandomDamageLoadsOrIsRefused) {
  const std::vector<uint8_t> original = Module();
  std::mt19937 rng(1994);
  auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  qmtest::ScopedTempDir dir;
  DummyOutput out;
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> m = original;
    const int hits = 1 + static_cast<int>(pick(12));
    for (int h = 0; h < hits; ++h)
      m[pick(audio::kModHeaderBytes)] = static_cast<uint8_t>(pick(256));
    if (pick(2) == 0) {
      const std::size_t at = pick(m.size());
      for (std::size_t i = at; i < std::min(m.size(), at + pick(400)); ++i)
        m[i] = static_cast<uint8_t>(pick(256));
    }
    if (pick(3) == 0) m.resize(pick(m.size() * 2 + 1));
    if (m.size() >= audio::kModHeaderBytes) {
      EXPECT_EQ(audio::ModuleComplete(m), m.size() >= audio::AnnouncedModuleSize(m));
    } else {
      EXPECT_FALSE(audio::ModuleComplete(m));
    }
    WriteBytes(m);
    ExpectLoadsOrRefuses(out, "round " + std::to_string(round));
  }
}

// Names that are not a regular file: each is refused at once. A FIFO with no
// writer would block a plain open for ever.
TEST(DamagedModule, ADirectoryAFifoOrAnEmptyFileGiveResultOneWithoutWaiting) {
  struct Case {
    const char* what;
    void (*make)();
  } cases[] = {
      {"zero-length file", [] { WriteBytes({}); }},
      {"directory", [] { std::filesystem::create_directory(kName); }},
      {"FIFO", [] { ASSERT_EQ(mkfifo(kName, 0644), 0); }},
      {"link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kName); }},
      {"dangling link", [] { std::filesystem::create_symlink("nowhere", kName); }},
  };
  for (const Case& c : cases) {
    qmtest::ScopedTempDir dir;
    c.make();
    DummyOutput out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out.Play(), MusicPlayer::kCannotLoad) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    EXPECT_FALSE(out.player.Playing()) << c.what;
  }
}

}  // namespace
