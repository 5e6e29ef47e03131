#include "music/intro_tune.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "music/instruments.h"

namespace music {
namespace {

enum InstrumentNumber : int { kLead = 1, kBass, kChord, kKick, kSnare, kClosedHat, kOpenHat };

constexpr int kRowsPerBar = 16;
constexpr int kBars = kRows / kRowsPerBar;

// Tracker effects used here.
constexpr int kArpeggio = 0x0;
constexpr int kVibrato = 0x4;
constexpr int kVolumeSlide = 0xA;
constexpr int kSetVolume = 0xC;
constexpr int kExtended = 0xE;  // with 0xC0 + tick: cut the note at that tick
constexpr int kSetSpeed = 0xF;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "intro tune: %s\n", what.c_str());
  std::abort();
}

// "A4", "C#5", "Bb3": the MIDI number of a note name.
int Midi(std::string_view name) {
  static constexpr int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') Fail("bad note " + std::string(name));
  int pc = kSteps[name[0] - 'A'];
  std::size_t i = 1;
  if (name[i] == '#')
    ++pc, ++i;
  else if (name[i] == 'b')
    --pc, ++i;
  return 12 * (name[i] - '0' + 1) + pc;
}

// The tracker note (0 = C-1) of a MIDI note on an instrument whose C-1
// sounds the given MIDI note.
int TrackerNote(int midi, int c1_midi) {
  const int note = midi - c1_midi;
  if (note < 0 || note > 35) Fail("note out of range: " + std::to_string(midi));
  return note;
}

constexpr int kLeadC1 = 48;    // 32-byte cycle: C-1 sounds C3
constexpr int kBassC1 = 36;    // 64-byte cycle: C-1 sounds C2
constexpr int kChordC1 = 48;   // 32-byte cycle
constexpr int kDrumNote = 24;  // C-3

struct Chord {
  int root;  // pitch class, 0 = C
  bool minor;
};

// "Am", "F", "C#m": the root's pitch class and whether the chord is minor.
Chord ParseChord(std::string_view name) {
  const bool minor = name.size() > 1 && name.back() == 'm';
  const std::string root(name.substr(0, name.size() - (minor ? 1 : 0)));
  return {Midi(root + "4") % 12, minor};
}

// A melody line: notes with their lengths in rows ("E5:3"), rests ("r:2"),
// bar lines ("|") that are checked to fall every 16 rows. Long notes get a
// gentle vibrato after their attack; a note marked "~" ("B5:8~") fades out
// over its last four rows.
void WriteLead(Pattern& p, std::string_view line, int volume = -1) {
  std::istringstream in{std::string(line)};
  std::string token;
  int row = 0;
  while (in >> token) {
    if (token == "|") {
      if (row % kRowsPerBar != 0)
        Fail("bar line at row " + std::to_string(row) + " in " + std::string(line));
      continue;
    }
    const std::size_t colon = token.find(':');
    if (colon == std::string::npos) Fail("bad token " + token);
    const bool fades = token.back() == '~';
    const int length =
        std::stoi(token.substr(colon + 1, token.size() - colon - 1 - (fades ? 1 : 0)));
    const std::string name = token.substr(0, colon);
    if (row + length > kRows) Fail("melody longer than a pattern: " + std::string(line));
    Cell& first = p[static_cast<std::size_t>(row)][kLeadChannel];
    if (name == "r") {
      first.effect = kSetVolume;
      first.param = 0;
    } else {
      first.note = TrackerNote(Midi(name), kLeadC1);
      first.instrument = kLead;
      if (volume >= 0) first.effect = kSetVolume, first.param = volume;
      for (int r = row + 3; length >= 6 && r < row + length; ++r) {
        Cell& c = p[static_cast<std::size_t>(r)][kLeadChannel];
        c.effect = kVibrato;
        c.param = 0x43;
      }
      for (int r = std::max(row + 1, row + length - 4); fades && r < row + length; ++r) {
        Cell& c = p[static_cast<std::size_t>(r)][kLeadChannel];
        c.effect = kVolumeSlide;
        c.param = 0x03;
      }
    }
    row += length;
  }
  if (row != kRows) Fail("melody of " + std::to_string(row) + " rows: " + std::string(line));
}

enum class BassStyle { kPulse, kOctaves, kHalves, kDrive };

// The bass: the chord's root in the octave from E2 up, in one of a few
// rhythms; eighth notes are clipped a little short for bounce.
void WriteBass(Pattern& p, int bar, Chord chord, BassStyle style) {
  const int root = 40 + (chord.root - 4 + 12) % 12;
  struct Hit {
    int row, offset, cut_tick;
  };
  std::vector<Hit> hits;
  switch (style) {
    case BassStyle::kPulse:
      for (int r = 0; r < kRowsPerBar; r += 2) hits.push_back({r, 0, 3});
      break;
    case BassStyle::kOctaves:
      for (int r = 0; r < kRowsPerBar; r += 2) hits.push_back({r, (r / 2) % 2 == 1 ? 12 : 0, 3});
      break;
    case BassStyle::kHalves:
      hits = {{0, 0, -1}, {8, 7, -1}};
      break;
    case BassStyle::kDrive:
      for (int r = 0; r < kRowsPerBar; ++r) hits.push_back({r, r == 14 ? 12 : 0, -1});
      break;
  }
  for (const Hit& h : hits) {
    const int row = bar * kRowsPerBar + h.row;
    Cell& c = p[static_cast<std::size_t>(row)][kBassChannel];
    c.note = TrackerNote(root + h.offset, kBassC1);
    c.instrument = kBass;
    if (h.cut_tick >= 0) {
      Cell& next = p[static_cast<std::size_t>(row + 1)][kBassChannel];
      next.effect = kExtended;
      next.param = 0xC0 | h.cut_tick;
    }
  }
}

// Arpeggiated chords: every row runs root, third and fifth through the
// ticks; the pluck comes again on a 3-3-2 rhythm.
void WriteChords(Pattern& p, int bar, Chord chord, bool plucked = true) {
  const int root = 53 + (chord.root - 5 + 12) % 12;
  const int param = chord.minor ? 0x37 : 0x47;
  for (int r = 0; r < kRowsPerBar; ++r) {
    Cell& c = p[static_cast<std::size_t>(bar * kRowsPerBar + r)][kChordChannel];
    c.effect = kArpeggio;
    c.param = param;
    const bool pluck = plucked ? (r % 8 == 0 || r % 8 == 3 || r % 8 == 6) : r == 0;
    if (pluck) {
      c.note = TrackerNote(root, kChordC1);
      c.instrument = kChord;
    }
  }
}

// One bar of drums: K kick, S snare, s soft snare, H hat, h soft hat,
// O open hat, R a snare roll step that grows louder, "." nothing.
void WriteDrums(Pattern& p, int bar, std::string_view hits) {
  if (hits.size() != kRowsPerBar) Fail("drum bar of wrong length: " + std::string(hits));
  for (int r = 0; r < kRowsPerBar; ++r) {
    Cell& c = p[static_cast<std::size_t>(bar * kRowsPerBar + r)][kDrumChannel];
    int instrument = 0, volume = -1;
    switch (hits[static_cast<std::size_t>(r)]) {
      case 'K':
        instrument = kKick;
        break;
      case 'S':
        instrument = kSnare;
        volume = 48;
        break;
      case 's':
        instrument = kSnare;
        volume = 24;
        break;
      case 'H':
        instrument = kClosedHat;
        volume = 30;
        break;
      case 'h':
        instrument = kClosedHat;
        volume = 16;
        break;
      case 'O':
        instrument = kOpenHat;
        volume = 26;
        break;
      case 'R':
        instrument = kSnare;
        volume = 14 + 3 * r;
        break;
      case '.':
        break;
      default:
        Fail("bad drum " + std::string(hits));
    }
    if (instrument == 0) continue;
    c.note = kDrumNote;
    c.instrument = instrument;
    if (volume >= 0) c.effect = kSetVolume, c.param = volume;
  }
}

struct Section {
  const char* chords[kBars];
  BassStyle bass;
  const char* drums[kBars];
  const char* lead;  // nullptr: the lead rests
  bool plucked_chords = true;
  bool echo = false;  // the chord channel echoes the lead instead
};

constexpr int kEchoDelay = 3;
constexpr int kEchoVolume = 18;

// The lead once more on the chord channel, three rows late and softer.
void WriteEcho(Pattern& p) {
  for (int r = kRows - 1; r >= 0; --r) {
    Cell& echo = p[static_cast<std::size_t>(r)][kChordChannel];
    echo = r >= kEchoDelay ? p[static_cast<std::size_t>(r - kEchoDelay)][kLeadChannel] : Cell{};
    if (echo.note >= 0) echo.effect = kSetVolume, echo.param = kEchoVolume;
  }
  // The chord still ringing from the pattern before stops with the bar line.
  p[0][kChordChannel].effect = kSetVolume;
  p[0][kChordChannel].param = 0;
}

constexpr const char* kThemeQuestion =
    "E5:3 E5:3 D5:2 C5:4 B4:2 C5:2 | A4:6 C5:2 F5:4 E5:2 D5:2 | "
    "E5:3 G5:3 E5:2 C5:4 D5:2 E5:2 | D5:8 B4:4 G4:4";
constexpr const char* kThemeAnswer =
    "E5:3 E5:3 D5:2 C5:4 B4:2 C5:2 | A4:4 C5:2 F5:2 E5:2 F5:2 A5:4 | "
    "G5:6 F5:2 D5:4 B4:2 D5:2 | C5:4 B4:2 A4:10";

constexpr const char* kGroove = "K.H.S.H.K.KHS.Hh";
constexpr const char* kFill = "K.H.S.H.K.S.SSSS";
constexpr const char* kHalfTime = "K.h.H.h.S.h.H.hK";
constexpr const char* kHalfFill = "K.h.H.h.S.h.SSSS";

// The song, pattern by pattern.
const Section kSections[] = {
    // 0: intro. Chords and bass with a light beat; the lead only picks up
    // into the theme. Its first rest silences what it held before the loop.
    {{"Am", "F", "C", "G"},
     BassStyle::kPulse,
     {"K...H...K...H...", "K...H...K...H...", "K...H...K...H...", "K...H...K.H.S.SO"},
     "r:48 | r:8 B4:2 C5:2 D5:4"},
    // 1: theme, the question.
    {{"Am", "F", "C", "G"},
     BassStyle::kOctaves,
     {kGroove, kGroove, kGroove, kFill},
     kThemeQuestion},
    // 2: theme, the answer, coming home to A.
    {{"Am", "F", "G", "Am"}, BassStyle::kOctaves, {kGroove, kGroove, kGroove, kFill}, kThemeAnswer},
    // 3: bridge, half time, turning to E major.
    {{"Dm", "Am", "F", "E"},
     BassStyle::kOctaves,
     {kHalfTime, kHalfTime, kHalfTime, kHalfTime},
     "F5:4 E5:2 D5:2 A4:4 D5:2 E5:2 | C5:6 B4:2 A4:4 E4:4 | "
     "F4:2 A4:2 C5:2 F5:2 E5:2 C5:2 A4:4 | B4:6 C5:2 B4:4 G#4:4"},
    // 4: bridge, higher, leading back to the theme.
    {{"Dm", "Am", "F", "E"},
     BassStyle::kOctaves,
     {kHalfTime, kHalfTime, kHalfTime, kHalfFill},
     "A5:4 G5:2 F5:2 D5:4 E5:2 F5:2 | E5:6 D5:2 C5:4 A4:2 C5:2 | "
     "A4:2 C5:2 F5:2 A5:2 F5:4 E5:2 C5:2 | E5:8 D5:2 C5:2 B4:4"},
    // 5: breakdown: long notes over held chords.
    {{"Am", "F", "C", "G"},
     BassStyle::kHalves,
     {"K.......h.......", "K.......h.......", "K.......h.......", "K.......K.s.s.SS"},
     "A5:12 G5:4 | F5:8 E5:8 | E5:12 D5:2 E5:2 | D5:16",
     false},
    // 6: build: broken chords, a driving bass, a snare roll into the top.
    {{"Am", "F", "G", "E"},
     BassStyle::kDrive,
     {kGroove, kGroove, "K.H.S.H.K.H.S.S.", "RRRRRRRRRRRRRRRR"},
     "A4:2 C5:2 E5:2 A5:2 E5:2 C5:2 A4:2 C5:2 | F4:2 A4:2 C5:2 F5:2 C5:2 A4:2 F4:2 A4:2 | "
     "G4:2 B4:2 D5:2 G5:2 D5:2 B4:2 G4:2 B4:2 | E5:4 G#5:4 B5:8~"},
    // 7, 8: the theme again, echoed.
    {{"Am", "F", "C", "G"},
     BassStyle::kOctaves,
     {kGroove, kGroove, kGroove, kFill},
     kThemeQuestion,
     true,
     true},
    {{"Am", "F", "G", "Am"},
     BassStyle::kOctaves,
     {kGroove, kGroove, kGroove, kFill},
     kThemeAnswer,
     true,
     true},
};

// The theme, the bridge, the theme echoed, then the breakdown and the build
// that leads back to the intro.
constexpr uint8_t kOrder[] = {0, 1, 2, 3, 4, 7, 8, 5, 6};

Pattern MakePattern(const Section& s, bool first) {
  Pattern p{};
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord chord = ParseChord(s.chords[bar]);
    WriteBass(p, bar, chord, s.bass);
    if (!s.echo) WriteChords(p, bar, chord, s.plucked_chords);
    WriteDrums(p, bar, s.drums[bar]);
  }
  if (s.lead != nullptr) {
    WriteLead(p, s.lead);
    if (s.echo) WriteEcho(p);
  } else {
    // Silences whatever the lead held when the song comes round again.
    p[0][kLeadChannel].effect = kSetVolume;
    p[0][kLeadChannel].param = 0;
  }
  if (first) {
    p[0][kBassChannel].effect = kSetSpeed;
    p[0][kBassChannel].param = 6;
  }
  return p;
}

}  // namespace

Module ComposeIntroTune() {
  Module m;
  m.title = "qm night shift";
  m.instruments = {PulseLead(), SawBass(), SquareChord(), Kick(), Snare(), ClosedHat(), OpenHat()};
  bool first = true;
  for (const Section& s : kSections) {
    m.patterns.push_back(MakePattern(s, first));
    first = false;
  }
  m.order.assign(std::begin(kOrder), std::end(kOrder));
  return m;
}

std::vector<uint8_t> IntroTuneFile() {
  return WriteMod(ComposeIntroTune());
}

}  // namespace music
