#pragma once
// What the terminal says it can do, asked the way careful terminal libraries
// ask: its name and version (XTVERSION), its own terminfo for 24-bit colour
// (XTGETTCAP RGB and Tc), a 24-bit colour set and read back (DECRQSS),
// whether it has synchronized output (DECRQM of mode 2026) and whether it
// tells its palette (OSC 4 with "?"), all fenced by a Primary DA request. Every terminal answers
// DA, and answers in order, so once the DA answer is in, nothing else is coming; a terminal that
// knows none of the other requests costs one round trip.
#include <string>
#include <string_view>

namespace term {

// The bytes that ask. They set a colour for the read-back and put the
// default colours back before the DA request.
std::string_view CapabilityQuery();

struct TermAnswers {
  bool complete = false;       // the DA answer came: every answer is in
  std::string version;         // XTVERSION's text, such as "XTerm(379)"
  bool rgb_tcap = false;       // XTGETTCAP knows RGB or Tc
  bool sgr_readback = false;   // DECRQSS gave the 24-bit colour back as set
  int sync_mode = -1;          // DECRQM's answer for mode 2026 (0 unknown to it), -1 none
  bool palette_reply = false;  // OSC 4 told a palette colour: it takes palette changes
  std::string rest;            // bytes that were no answer (keys typed meanwhile)
};

// Reads what has arrived so far. A sequence cut off at the end counts as not
// yet arrived; `complete` says whether waiting for more is worth it.
TermAnswers ParseTermAnswers(std::string_view bytes);

// 24-bit colour by what the terminal said: its terminfo, the read-back, or a
// name known to take 24-bit colour.
bool AnswersSayTrueColor(const TermAnswers& answers);
// Synchronized output by what the terminal said: it knows mode 2026 (set or
// reset now, or set for good).
bool AnswersSaySync(const TermAnswers& answers);

}  // namespace term
