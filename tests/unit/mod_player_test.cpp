#include "audio/mod_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/mod_file.h"
#include "music/intro_tune.h"
#include "music/mod_writer.h"

namespace {

using audio::ModPlayer;
using pc::MusicPlayer;

const std::string kModulePath = std::string(QM_SOURCE_DIR) + "/QM_MUSIC.DAT";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "qm_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A module of one short pattern: a square tone held on channel 1 for eight
// rows at speed 1, 160 ms in all, so a test soon hears it come round again.
std::vector<uint8_t> ShortModule() {
  music::Module m;
  m.title = "short";
  music::Instrument tone{"tone", {}, 64, 0, 0, 32};
  for (int i = 0; i < 32; ++i) tone.data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
  m.instruments.push_back(tone);
  music::Pattern p{};
  p[0][0] = {12, 1, 0xF, 1};
  p[7][1] = {-1, 0, 0xD, 0};
  m.patterns.push_back(p);
  m.order = {0};
  return music::WriteMod(m);
}

// Where the music is first heard: a busy machine may let the output play a
// silent buffer or two before the first one the player fills.
std::size_t FirstSound(const std::vector<int16_t>& stereo) {
  std::size_t first = 0;
  while (first + 1 < stereo.size() && stereo[first] == 0 && stereo[first + 1] == 0) first += 2;
  return first;
}

// The player on SDL's disk driver, which writes what it plays to a file in
// real time, or on its dummy driver, which throws it away.
class PlayerOnDriver {
 public:
  explicit PlayerOnDriver(const char* driver, const std::string& name = "out.raw")
      : out_path_(TempPath(name)) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", out_path_.c_str(), 1);
    std::remove(out_path_.c_str());
  }
  ~PlayerOnDriver() { std::remove(out_path_.c_str()); }

  uint16_t Play(const std::string& file, int16_t mode = ModPlayer::kPlayOverAndOver,
                uint16_t device = MusicPlayer::kSoundBlaster) {
    player.DetectOutputs();
    player.SetChannelVolumes(255, 255, 255, 255);
    uint16_t result = 0xFFFF;
    player.PlayModule(result, device, 16000, 0, mode, file);
    return result;
  }

  // Stereo 16-bit frames written so far.
  std::vector<int16_t> Written() const {
    const std::vector<uint8_t> bytes = ReadFile(out_path_);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
  }

  // Waits until the output holds at least FRAMES stereo frames, counted from
  // the start or, with FROM_FIRST_SOUND, from the music's first sound: the
  // disk driver keeps a real card's pace, which a loaded machine can fall
  // behind.
  bool WaitForFrames(std::size_t frames, bool from_first_sound = false) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::vector<int16_t> out = Written();
      const std::size_t from = from_first_sound ? FirstSound(out) : 0;
      if (out.size() - from >= 2 * frames) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ModPlayer player;

 private:
  std::string out_path_;
};

double Rms(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  if (to <= from) return 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(ModuleLength, AnnouncedSizeCountsHeaderPatternsAndSamples) {
  const std::vector<uint8_t> file = ReadFile(kModulePath);
  ASSERT_GT(file.size(), audio::kModHeaderBytes);
  EXPECT_EQ(audio::AnnouncedModuleSize(file), file.size());
  EXPECT_TRUE(audio::ModuleComplete(file));

  std::vector<uint8_t> header(file.begin(), file.begin() + audio::kModHeaderBytes);
  // Every order position counts, also those past the song length.
  const auto orders = header.begin() + audio::kModOrderListOffset;
  const std::size_t patterns = *std::max_element(orders, orders + audio::kModOrderPositions) + 1u;
  std::vector<uint8_t> far = header;
  far[audio::kModOrderListOffset + 127] = 40;
  EXPECT_EQ(audio::AnnouncedModuleSize(far) - audio::AnnouncedModuleSize(header),
            (41 - patterns) * audio::kModPatternBytes);
  // A sample's length is in words.
  std::vector<uint8_t> longer = header;
  longer[20 + 22 + 1] ^= 1;  // first sample's length, low byte
  EXPECT_EQ(static_cast<long>(audio::AnnouncedModuleSize(longer)) -
                static_cast<long>(audio::AnnouncedModuleSize(header)),
            (file[43] & 1) ? -2 : 2);
}

TEST(ModuleLength, CutFilesAreIncomplete) {
  const std::vector<uint8_t> file = ReadFile(kModulePath);
  const std::size_t cuts[] = {0,
                              20,
                              audio::kModHeaderBytes - 1,
                              audio::kModHeaderBytes,
                              audio::kModHeaderBytes + 1500,
                              file.size() - 1};
  for (std::size_t cut : cuts) {
    const std::span<const uint8_t> part(file.data(), cut);
    EXPECT_FALSE(audio::ModuleComplete(part)) << "cut at " << cut;
  }
  std::vector<uint8_t> padded = file;
  padded.push_back(0);
  EXPECT_TRUE(audio::ModuleComplete(padded)) << "bytes past the announced end do no harm";
}

TEST(ModPlayer, PlaysOurModuleOnTheDiskDriverAtTheRateAskedFor) {
  PlayerOnDriver d("disk");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(d.Play(kModulePath), MusicPlayer::kPlaying);
  EXPECT_TRUE(d.player.Playing());
  EXPECT_EQ(d.player.OutputRate(), 16000);
  Sleep(1200);
  d.player.StopModule();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(d.player.Playing());

  const std::vector<int16_t> out = d.Written();
  const double frames = static_cast<double>(out.size()) / 2;
  // The disk driver writes in real time: about 16,000 frames a second.
  EXPECT_GT(frames, 16000 * elapsed * 0.5);
  EXPECT_LT(frames, 16000 * elapsed * 1.2 + 4 * ModPlayer::kBufferFrames);
  EXPECT_GT(Rms(out, 0, out.size()), 0.02);
}

// The disk driver writes each callback's buffer as it comes, so the ramp that
// ends the music starts on a buffer boundary: from the music's level straight
// down to nothing over the ramp's length, then silence to the end of the
// file. A cut would leave a loud sample next to a silent one.
TEST(ModPlayer, StopRampsDownInsideOneBufferAndLeavesSilence) {
  constexpr int kRampFrames = 16000 * ModPlayer::kRampMs / 1000;
  for (int run = 0; run < 3; ++run) {
    PlayerOnDriver d("disk", "ramp.raw");
    ASSERT_EQ(d.Play(kModulePath), MusicPlayer::kPlaying);
    Sleep(400 + 37 * run);
    d.player.StopModule();
    EXPECT_FALSE(d.player.Playing());
    // The output is closed aside, after it plays out the two buffers it holds.
    Sleep(3 * ModPlayer::kBufferFrames * 1000 / 16000 + 50);
    const std::vector<int16_t> out = d.Written();
    ASSERT_EQ(out.size() % (2 * ModPlayer::kBufferFrames), 0u) << "whole buffers only";
    std::size_t last = out.size();
    while (last > 0 && out[last - 1] == 0) --last;
    ASSERT_GT(last, 0u) << "run " << run << ": nothing was heard";
    const std::size_t ramp_start =
        (last - 1) / 2 / ModPlayer::kBufferFrames * ModPlayer::kBufferFrames;
    ASSERT_GE(ramp_start, static_cast<std::size_t>(ModPlayer::kBufferFrames));
    int16_t loudest_before = 0;
    for (std::size_t i = 2 * (ramp_start - ModPlayer::kBufferFrames); i < 2 * ramp_start; ++i) {
      loudest_before = std::max<int16_t>(loudest_before, static_cast<int16_t>(std::abs(out[i])));
    }
    EXPECT_GT(loudest_before, 1000) << "run " << run << ": the music was playing up to the stop";
    for (int i = 0; i < kRampFrames; ++i) {
      const int bound = 32767 * (kRampFrames - 1 - i) / kRampFrames + 1;
      for (int c = 0; c < 2; ++c) {
        ASSERT_LE(std::abs(out[2 * (ramp_start + i) + c]), bound)
            << "run " << run << ": frame " << i << " of the ramp";
      }
    }
    EXPECT_LE(last, 2 * (ramp_start + kRampFrames)) << "run " << run << ": silence after the ramp";
  }
}

// Bytes 1080-1083 name the tracker that wrote the module; the player reads
// every module as four channels whatever they say, and the file is left as
// it was.
TEST(ModPlayer, EverySignaturePlaysAsFourChannelsWithTheSameMix) {
  const std::vector<uint8_t> module = ReadFile(kModulePath);
  ASSERT_EQ(std::string(module.begin() + 1080, module.begin() + 1084), "M.K.");
  const std::string signatures[] = {
      "M.K.", "M!K!", "FLT4", "4CHN", "8CHN", "ZZZZ", std::string(4, '\0'), "\x80\xA5\xFE\xFF"};
  constexpr std::size_t kCompared = 2 * 3000;  // frames, stereo
  std::vector<int16_t> reference;
  for (const std::string& signature : signatures) {
    std::vector<uint8_t> copy = module;
    std::copy(signature.begin(), signature.end(), copy.begin() + 1080);
    const std::string path = TempPath("signature.mod");
    WriteFile(path, copy);
    std::vector<int16_t> out;
    int channels = 0;
    {
      PlayerOnDriver d("disk", "signature.raw");
      ASSERT_EQ(d.Play(path), MusicPlayer::kPlaying) << testing::PrintToString(signature);
      ASSERT_TRUE(d.WaitForFrames(kCompared / 2, /*from_first_sound=*/true))
          << testing::PrintToString(signature);
      channels = d.player.GetStats().channels;
      d.player.StopModule();
      out = d.Written();
    }
    EXPECT_EQ(ReadFile(path), copy) << "the file is not changed";
    std::remove(path.c_str());
    EXPECT_EQ(channels, 4) << testing::PrintToString(signature);
    const std::size_t first = FirstSound(out);  // the mix is compared from there on
    ASSERT_GE(out.size() - first, kCompared) << testing::PrintToString(signature);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
    out.resize(kCompared);
    if (reference.empty()) {
      reference = out;
      ASSERT_GT(Rms(reference, 0, reference.size()), 0.02) << "the tune is heard from the start";
    }
    EXPECT_TRUE(out == reference) << testing::PrintToString(signature) << " mixes differently";
  }
}

TEST(ModPlayer, ModeFourKeepsPlayingPastTheModulesEnd) {
  const std::string file = TempPath("short.mod");
  WriteFile(file, ShortModule());
  struct Case {
    int16_t mode;
    bool loops;
  } cases[] = {{ModPlayer::kPlayOverAndOver, true}, {0, false}};
  for (const Case& c : cases) {
    PlayerOnDriver d("disk", "loop.raw");
    ASSERT_EQ(d.Play(file, c.mode), MusicPlayer::kPlaying);
    ASSERT_TRUE(d.WaitForFrames(16000 * 900 / 1000)) << "mode " << c.mode;
    const ModPlayer::Stats stats = d.player.GetStats();
    const std::vector<int16_t> out = d.Written();
    d.player.StopModule();
    // 160 ms of module; look at what was written after 400 ms.
    const std::size_t from = 2 * 16000 * 400 / 1000;
    ASSERT_GT(out.size(), from + 2000) << "mode " << c.mode;
    if (c.loops) {
      EXPECT_GT(Rms(out, from, out.size()), 0.05) << "mode " << c.mode;
      EXPECT_GE(stats.loops, 2);
    } else {
      EXPECT_EQ(Rms(out, from, out.size()), 0.0) << "mode " << c.mode;
    }
  }
  std::remove(file.c_str());
}

TEST(ModPlayer, ChannelVolumesScaleTheChannels) {
  const std::string file = TempPath("vol.mod");
  WriteFile(file, ShortModule());
  struct Case {
    uint8_t volume;
    bool audible;
  } cases[] = {{0, false}, {255, true}};
  for (const Case& c : cases) {
    PlayerOnDriver d("disk", "vol.raw");
    d.player.DetectOutputs();
    d.player.SetChannelVolumes(c.volume, 255, 255, 255);
    uint16_t result = 0xFFFF;
    d.player.PlayModule(result, MusicPlayer::kSoundBlaster, 16000, 0, 4, file);
    ASSERT_EQ(result, MusicPlayer::kPlaying);
    ASSERT_TRUE(d.WaitForFrames(16000 * 400 / 1000));
    const std::vector<int16_t> out = d.Written();
    d.player.StopModule();
    EXPECT_EQ(Rms(out, 0, out.size()) > 0.05, c.audible) << "volume " << int{c.volume};
  }
  std::remove(file.c_str());
}

TEST(ModPlayer, FilesThatCannotBeReadAsFarAsAnnouncedGiveResultOne) {
  const std::vector<uint8_t> module = ReadFile(kModulePath);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool exists = true;
  } cases[] = {
      {"missing", {}, false},
      {"empty", {}},
      {"cut inside the header", {module.begin(), module.begin() + 600}},
      {"cut inside the patterns", {module.begin(), module.begin() + 3000}},
      {"cut inside the sample data", {module.begin(), module.end() - 500}},
      {"one byte short", {module.begin(), module.end() - 1}},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("cut.mod");
    std::remove(path.c_str());
    if (c.exists) WriteFile(path, c.bytes);
    PlayerOnDriver d("dummy");
    EXPECT_EQ(d.Play(path), MusicPlayer::kCannotLoad) << c.name;
    EXPECT_FALSE(d.player.Playing()) << c.name;
    std::remove(path.c_str());
  }
}

TEST(ModPlayer, SecondPlayModuleGivesResultTwoAndTheFirstGoesOn) {
  PlayerOnDriver d("disk");
  ASSERT_EQ(d.Play(kModulePath), MusicPlayer::kPlaying);
  Sleep(200);
  uint16_t second = 0xFFFF;
  d.player.PlayModule(second, MusicPlayer::kSoundBlaster, 16000, 0, 4, "no such file");
  EXPECT_EQ(second, MusicPlayer::kAlreadyPlaying);
  const int64_t frames_then = d.player.GetStats().frames;
  Sleep(400);
  EXPECT_GT(d.player.GetStats().frames, frames_then);
  EXPECT_GT(Rms(d.Written(), 0, d.Written().size()), 0.02);
  d.player.StopModule();
}

TEST(ModPlayer, DummyDriverPlaysAndStopIsSafeAtAnyTime) {
  PlayerOnDriver d("dummy");
  d.player.StopModule();  // nothing playing: nothing happens
  ASSERT_EQ(d.Play(kModulePath), MusicPlayer::kPlaying);
  Sleep(300);
  EXPECT_GT(d.player.GetStats().callbacks, 0);
  d.player.StopModule();
  d.player.StopModule();
  EXPECT_FALSE(d.player.Playing());
  // Once stopped, a module can be started again.
  EXPECT_EQ(d.Play(kModulePath), MusicPlayer::kPlaying);
}

// The module is fine in both cases: the result is not the one whose message
// blames the file.
TEST(ModPlayer, NothingToPlayOnIsNotAFileError) {
  {
    PlayerOnDriver d("dummy");
    EXPECT_EQ(d.Play(kModulePath, 4, MusicPlayer::kNoDevice), ModPlayer::kNoOutput);
    EXPECT_FALSE(d.player.Playing());
  }
  {
    PlayerOnDriver d("nonexistent");
    EXPECT_EQ(d.Play(kModulePath), ModPlayer::kNoOutput);
    EXPECT_FALSE(d.player.Playing());
  }
}

}  // namespace
