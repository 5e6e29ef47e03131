/*
 * Tests the generated intro tune from its bytes up to its sound. The generator's output is
 * compared with the committed file, then taken apart by offset as a MOD file, loaded with libxmp,
 * and finally rendered to samples whose loudness is measured. The loop test takes the song's
 * length from libxmp and uses it to find the loop point in the rendered samples.
 */
#include "music/intro_tune.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/render.h"

namespace {

std::vector<uint8_t> CommittedModule() {
  // A file that can't be opened gives an empty vector and no error, so the caller has to check for
  // that before comparing.
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/QM_MUSIC.DAT", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Words in a MOD file are big-endian: bytes 0x01 0x00 make 256. Sample lengths and loop points are
// counted in such 2-byte words, hence the 2 * length further down.
unsigned Word(const std::vector<uint8_t>& f, std::size_t at) {
  return (f[at] << 8) | f[at + 1];
}

// The result is a fraction of full scale. The end is cut to the samples there are, and an empty
// range gives 0.0, so a render that stops short fails the loudness checks instead of reading past
// its end.
double Rms(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  to = std::min(to, s.size());
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) / 32768.0 : 0.0;
}

constexpr int kRate = 16000;

TEST(IntroTune, CommittedModuleIsWhatTheGeneratorWrites) {
  const std::vector<uint8_t> committed = CommittedModule();
  ASSERT_FALSE(committed.empty()) << "QM_MUSIC.DAT missing at the repository root";
  EXPECT_TRUE(committed == music::IntroTuneFile())
      << "QM_MUSIC.DAT is out of date: run `make music`";
  EXPECT_TRUE(music::IntroTuneFile() == music::IntroTuneFile());
}

TEST(IntroTune, FileIsAValid31InstrumentFourChannelModule) {
  const std::vector<uint8_t> f = music::IntroTuneFile();
  // The size check comes first because the fixed offsets below are read directly: a 20-byte title,
  // 31 sample headers of 30 bytes, the song length at 950, the restart position at 951, 128 order
  // entries from 952, the tag at 1080 and the patterns from 1084.
  ASSERT_GE(f.size(), 1084u);
  EXPECT_LT(f.size(), 100u * 1024);
  EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "M.K.");
  const unsigned song_length = f[950];
  ASSERT_GE(song_length, 1u);
  ASSERT_LE(song_length, 128u);
  EXPECT_LT(f[951], song_length) << "restart position inside the song";
  unsigned highest = 0;
  for (std::size_t i = 0; i < 128; ++i) {
    if (i >= song_length) {
      EXPECT_EQ(f[952 + i], 0) << "unused order position " << i;
    }
    highest = std::max<unsigned>(highest, f[952 + i]);
  }
  std::vector<bool> used(highest + 1);
  for (std::size_t i = 0; i < song_length; ++i) used[f[952 + i]] = true;
  EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }))
      << "every stored pattern is played";

  std::size_t sample_bytes = 0;
  for (std::size_t s = 0; s < 31; ++s) {
    const std::size_t h = 20 + 30 * s;
    const unsigned length = Word(f, h + 22), loop_start = Word(f, h + 26),
                   loop_length = Word(f, h + 28);
    EXPECT_LE(f[h + 25], 64) << "volume of sample " << s + 1;
    EXPECT_LE(f[h + 24], 15) << "finetune of sample " << s + 1;
    EXPECT_GE(loop_length, 1u) << "sample " << s + 1;
    if (loop_length > 1) {
      EXPECT_LE(loop_start + loop_length, length) << "loop of sample " << s + 1;
    }
    sample_bytes += 2 * length;
  }
  // A pattern takes 64 rows of 4 channels at 4 bytes, 1024 in total, and the numbers start at 0,
  // hence highest + 1. Equality also rules out stray bytes after the last sample.
  EXPECT_EQ(f.size(), 1084 + (highest + 1) * 1024 + sample_bytes);

  // Notes are ProTracker periods of the three octaves; instruments exist.
  const std::size_t patterns_end = 1084 + (highest + 1) * 1024;
  for (std::size_t at = 1084; at < patterns_end; at += 4) {
    // The period is 12 bits wide and the instrument number is split over two high nibbles. Bytes
    // 0x11 0xAC 0x20 give period 0x1AC, or 428, and instrument 0x10 | 2, or 18. A 0 in either
    // means the cell does not set it.
    const unsigned period = ((f[at] & 0x0F) << 8) | f[at + 1];
    const unsigned instrument = (f[at] & 0xF0) | (f[at + 2] >> 4);
    if (period != 0) {
      EXPECT_GE(period, 113u) << at;
      EXPECT_LE(period, 856u) << at;
    }
    if (instrument != 0) {
      EXPECT_GT(Word(f, 20 + 30 * (instrument - 1) + 22), 0u) << at;
    }
  }
}

TEST(IntroTune, LibraryLoadsItAsFourChannelsOfAMinuteAndMore) {
  const std::vector<uint8_t> f = music::IntroTuneFile();
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, f.data(), static_cast<long>(f.size())), 0);
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  EXPECT_EQ(info.mod->chn, 4);
  EXPECT_EQ(info.mod->ins, 31);
  EXPECT_GE(info.seq_data[0].duration, 60'000) << "milliseconds before the tune comes round";
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST(IntroTune, EveryChannelIsHeardAndNothingClips) {
  const std::vector<uint8_t> f = music::IntroTuneFile();
  const music::Render all = music::RenderModule(f, kRate, 72);
  ASSERT_TRUE(all.ok);
  int16_t peak = 0;
  for (int16_t s : all.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  EXPECT_LT(peak, 29000) << "a little headroom below full scale";
  EXPECT_GT(Rms(all.samples, 0, all.samples.size()), 0.08);
  for (int channel = 0; channel < 4; ++channel) {
    // The extra argument renders a single channel, counted from 0, so a silent one can't hide
    // behind the other three.
    const music::Render solo = music::RenderModule(f, kRate, 72, channel);
    ASSERT_TRUE(solo.ok);
    EXPECT_GT(Rms(solo.samples, 0, solo.samples.size()), 0.015) << "channel " << channel + 1;
  }
}

TEST(IntroTune, LoopComesRoundWithoutAGap) {
  const std::vector<uint8_t> f = music::IntroTuneFile();
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, f.data(), static_cast<long>(f.size())), 0);
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  const double song_s = info.seq_data[0].duration / 1000.0;
  xmp_release_module(ctx);
  xmp_free_context(ctx);

  // Eight seconds past the end leave room for the four seconds compared below, yet are too short
  // for a second loop.
  const music::Render r = music::RenderModule(f, kRate, song_s + 8);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.loops, 1);
  // Every tenth of a second across the loop point has sound, and the
  // second time round starts as loud as the first.
  const std::size_t loop_at = static_cast<std::size_t>(song_s * kRate) * 2;
  // Samples are interleaved stereo, so a tenth of a second is 1600 frames, or 3200 values. The
  // loop below covers one second on either side of the loop point.
  const std::size_t tenth = kRate / 10 * 2;
  for (std::size_t at = loop_at - 10 * tenth; at < loop_at + 10 * tenth; at += tenth) {
    EXPECT_GT(Rms(r.samples, at, at + tenth), 0.02) << "at " << at / 2.0 / kRate << " s";
  }
  const double first = Rms(r.samples, 0, 4 * kRate * 2);
  const double again = Rms(r.samples, loop_at, loop_at + 4 * kRate * 2);
  // The ratio is taken in decibels; 1.5 dB either way allows the second start to be about 1.19
  // times as loud as the first.
  EXPECT_NEAR(20 * std::log10(again / first), 0.0, 1.5);
}

}  // namespace
