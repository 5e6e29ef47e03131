#include "music/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace music {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source: the same bytes on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Scales the wave so its loudest point sits at `peak` and turns it into
// signed bytes; an odd length gets one more silent byte.
std::vector<int8_t> ToBytes(const std::vector<double>& wave, double peak) {
  double max = 1e-9;
  for (double v : wave) max = std::max(max, std::abs(v));
  std::vector<int8_t> out;
  out.reserve(wave.size() + 1);
  for (double v : wave) {
    const long q = std::lround(v / max * peak * 127.0);
    out.push_back(static_cast<int8_t>(std::clamp(q, -127L, 127L)));
  }
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

// One cycle of a band-limited wave from its harmonic amplitudes (sine
// phase), smoothed with Lanczos sigma factors so the edges don't ring.
void AddCycle(std::vector<double>& wave, int length, const std::function<double(int)>& harmonic,
              int harmonics, double amplitude) {
  for (int i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / length;
    double v = 0;
    for (int k = 1; k <= harmonics; ++k) {
      const double x = kPi * k / (harmonics + 1);
      const double sigma = std::sin(x) / x;
      v += sigma * harmonic(k) * std::sin(2 * kPi * k * t);
    }
    wave.push_back(v * amplitude);
  }
}

// The harmonic amplitudes of a pulse wave of the given duty cycle. Laid out
// in sine phase the spectrum is the pulse's and every cycle starts at zero.
double PulseHarmonic(int k, double duty) {
  return 2.0 / (kPi * k) * std::sin(kPi * k * duty);
}

std::vector<double> Envelope(std::size_t n, double rate, double attack_s, double decay_s,
                             double tail_s) {
  std::vector<double> env(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double e = std::exp(-t / decay_s);
    if (t < attack_s) e *= t / attack_s;
    const double left = static_cast<double>(n - i) / rate;
    if (left < tail_s) e *= left / tail_s;
    env[i] = e;
  }
  return env;
}

}  // namespace

Instrument PulseLead() {
  // A bright start that settles into a slowly swept pulse width.
  constexpr int kAttackCycles = 24;
  constexpr int kLoopCycles = 64;
  std::vector<double> wave;
  for (int m = 0; m < kAttackCycles + kLoopCycles; ++m) {
    double duty, amp;
    if (m < kAttackCycles) {
      const double f = static_cast<double>(m) / kAttackCycles;
      duty = 0.5 - 0.2 * f;
      amp = 0.72 + 0.28 * std::exp(-m / 5.0);
    } else {
      duty = 0.30 + 0.12 * std::sin(2 * kPi * (m - kAttackCycles) / kLoopCycles);
      amp = 0.72;
    }
    AddCycle(
        wave, kLeadCycle, [duty](int k) { return PulseHarmonic(k, duty); }, 12, amp);
  }
  for (int i = 0; i < kLeadCycle; ++i) wave[static_cast<std::size_t>(i)] *= (i + 1.0) / kLeadCycle;
  Instrument ins{"pulse lead", ToBytes(wave, 0.95), 56, 1, 0, 0};
  ins.loop_start = kAttackCycles * kLeadCycle;
  ins.loop_length = kLoopCycles * kLeadCycle;
  return ins;
}

Instrument SawBass() {
  // A saw whose filter closes quickly after the pluck, then holds.
  constexpr int kAttackCycles = 40;
  constexpr int kLoopCycles = 4;
  std::vector<double> wave;
  for (int m = 0; m < kAttackCycles + kLoopCycles; ++m) {
    const int at = std::min(m, kAttackCycles);
    const double cutoff = 2.5 + 12.0 * std::exp(-at / 7.0);
    const double amp = 0.62 + 0.38 * std::exp(-at / 9.0);
    AddCycle(
        wave, kBassCycle,
        [cutoff](int k) {
          const double r = k / cutoff;
          return 1.0 / k / std::sqrt(1.0 + r * r * r * r);
        },
        20, amp);
  }
  Instrument ins{"saw bass", ToBytes(wave, 0.95), 44, 1, 0, 0};
  ins.loop_start = kAttackCycles * kBassCycle;
  ins.loop_length = kLoopCycles * kBassCycle;
  return ins;
}

Instrument SquareChord() {
  // A square pluck for arpeggiated chords, dying away to a quiet hold.
  constexpr int kAttackCycles = 48;
  std::vector<double> wave;
  for (int m = 0; m <= kAttackCycles; ++m) {
    const double amp = 0.28 + 0.72 * std::exp(-m / 11.0);
    AddCycle(
        wave, kChordCycle, [](int k) { return k % 2 == 1 ? 4.0 / (kPi * k) : 0.0; }, 11, amp);
  }
  Instrument ins{"square chord", ToBytes(wave, 0.95), 24, 1, 0, 0};
  ins.loop_start = kAttackCycles * kChordCycle;
  ins.loop_length = kChordCycle;
  return ins;
}

Instrument Kick() {
  const std::size_t n = static_cast<std::size_t>(0.28 * kDrumRate);
  const std::vector<double> env = Envelope(n, kDrumRate, 0.001, 0.12, 0.02);
  Noise noise(0x1994);
  std::vector<double> wave(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double freq = 46.0 + 125.0 * std::exp(-t / 0.028);
    phase += 2 * kPi * freq / kDrumRate;
    const double click = noise.Next() * std::exp(-t / 0.0015) * 0.25;
    wave[i] = std::tanh(1.8 * (std::sin(phase) * env[i] + click));
  }
  return {"kick", ToBytes(wave, 0.98), 64, 0, 0, 0};
}

Instrument Snare() {
  const std::size_t n = static_cast<std::size_t>(0.22 * kDrumRate);
  Noise noise(0xC0FFEE);
  std::vector<double> wave(n);
  double low = 0, prev = 0;
  const std::vector<double> tail = Envelope(n, kDrumRate, 0.0005, 1e9, 0.02);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double tone = 0.55 * std::sin(2 * kPi * 188 * t) * std::exp(-t / 0.035) +
                        0.25 * std::sin(2 * kPi * 332 * t) * std::exp(-t / 0.025);
    const double white = noise.Next();
    low += 0.45 * (white - low);  // soften the very top
    const double band = low - 0.6 * prev;
    prev = low;
    const double rattle = 0.8 * band * std::exp(-t / 0.065);
    wave[i] = std::tanh(1.4 * (tone + rattle)) * tail[i];
  }
  return {"snare", ToBytes(wave, 0.95), 64, 0, 0, 0};
}

namespace {

Instrument Hat(const char* name, double length_s, double decay_s, uint32_t seed) {
  const std::size_t n = static_cast<std::size_t>(length_s * kDrumRate);
  const std::vector<double> env = Envelope(n, kDrumRate, 0.0003, decay_s, 0.01);
  Noise noise(seed);
  std::vector<double> wave(n);
  double prev = 0, prev2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double white = noise.Next();
    wave[i] = (white - 2 * prev + prev2) * 0.5 * env[i];  // a second difference: only the highs
    prev2 = prev;
    prev = white;
  }
  return {name, ToBytes(wave, 0.9), 64, 0, 0, 0};
}

}  // namespace

Instrument ClosedHat() {
  return Hat("closed hat", 0.05, 0.012, 0xBB5);
}
Instrument OpenHat() {
  return Hat("open hat", 0.24, 0.07, 0xB0B);
}

}  // namespace music
