#include "terminal/term_caps.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace term {
namespace {

constexpr char kEsc = '\x1b';
// The read-back colour: values no terminal would report by accident.
constexpr std::array<std::string_view, 3> kProbeRgb = {"17", "34", "51"};
// Terminals known to take 24-bit colour, by the start of their XTVERSION text.
constexpr std::array<std::string_view, 7> kTrueColorNames = {
    "kitty", "foot", "WezTerm", "contour", "iTerm2", "mintty", "ghostty"};

// The numbers of an SGR read-back such as "0;38:2::17:34:51m", empty fields dropped.
std::vector<std::string_view> SgrFields(std::string_view sgr) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= sgr.size(); ++i) {
    if (i == sgr.size() || sgr[i] == ';' || sgr[i] == ':' || sgr[i] == 'm') {
      if (i > start) fields.push_back(sgr.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

bool ReadsBackProbeColor(std::string_view sgr) {
  const std::vector<std::string_view> f = SgrFields(sgr);
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    if (f[i] != "38" || f[i + 1] != "2") continue;
    // 38;2;R;G;B, or 38:2:CS:R:G:B with a colour-space number.
    for (std::size_t at : {i + 2, i + 3}) {
      if (at + 2 < f.size() && f[at] == kProbeRgb[0] && f[at + 1] == kProbeRgb[1] &&
          f[at + 2] == kProbeRgb[2]) {
        return true;
      }
    }
  }
  return false;
}

// The body of a DCS answer, between "ESC P" and the string terminator.
void ReadDcs(std::string_view body, TermAnswers& out) {
  if (body.starts_with(">|")) {
    out.version = std::string(body.substr(2));
  } else if (body.starts_with("1+r")) {
    // One or more NAME[=VALUE] in hex, split by ';': RGB is 524742, Tc 5463.
    std::string_view names = body.substr(3);
    while (!names.empty()) {
      const std::size_t end = names.find(';');
      std::string_view entry = names.substr(0, end);
      entry = entry.substr(0, entry.find('='));
      if (entry == "524742" || entry == "5463") out.rgb_tcap = true;
      names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    }
  } else if (body.size() >= 3 && body.substr(1, 2) == "$r") {
    // Some xterms had the valid/invalid digit the wrong way round: the colour decides.
    if (ReadsBackProbeColor(body.substr(3))) out.sgr_readback = true;
  }
}

// An OSC answer at the start of bytes: how many bytes it takes, 0 when it is
// not all in yet. It ends in BEL, ST, or (as some terminals send it) a lone
// ESC that begins the next answer.
std::size_t ReadOsc(std::string_view bytes, TermAnswers& out) {
  std::size_t end = 2;
  while (end < bytes.size() && bytes[end] != '\a' && bytes[end] != kEsc) ++end;
  if (end >= bytes.size() || (bytes[end] == kEsc && end + 1 >= bytes.size())) return 0;
  if (bytes.substr(2, end - 2).starts_with("4;")) out.palette_reply = true;
  if (bytes[end] == '\a') return end + 1;
  return bytes[end + 1] == '\\' ? end + 2 : end + 1;
}

}  // namespace

std::string_view CapabilityQuery() {
  return "\x1b[>0q"                           // XTVERSION
         "\x1bP+q524742\x1b\\"                // XTGETTCAP RGB
         "\x1bP+q5463\x1b\\"                  // XTGETTCAP Tc
         "\x1b[38;2;17;34;51m\x1bP$qm\x1b\\"  // DECRQSS of SGR after a 24-bit colour
         "\x1b[0m"
         "\x1b[?2026$p"  // DECRQM of synchronized output
         "\x1b]4;1;?\a"  // OSC 4: palette colour 1 (BEL: some answer an ST with a lone ESC)
         "\x1b[c";       // Primary DA
}

TermAnswers ParseTermAnswers(std::string_view bytes) {
  TermAnswers out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc || i + 1 >= bytes.size()) {
      out.rest += bytes[i++];
      continue;
    }
    if (bytes[i + 1] == 'P') {
      std::size_t end = i + 2;
      while (end < bytes.size() && bytes[end] != '\a' &&
             !(bytes[end] == kEsc && end + 1 < bytes.size() && bytes[end + 1] == '\\')) {
        ++end;
      }
      if (end >= bytes.size() || (bytes[end] == kEsc && end + 1 >= bytes.size())) {
        out.rest += bytes.substr(i);  // cut off: not in yet
        return out;
      }
      ReadDcs(bytes.substr(i + 2, end - (i + 2)), out);
      i = end + (bytes[end] == '\a' ? 1 : 2);
      continue;
    }
    if (bytes[i + 1] == ']') {
      const std::size_t taken = ReadOsc(bytes.substr(i), out);
      if (taken == 0) {
        out.rest += bytes.substr(i);  // cut off: not in yet
        return out;
      }
      i += taken;
      continue;
    }
    if (bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
             static_cast<unsigned char>(bytes[end]) < 0x40) {
        ++end;
      }
      if (end >= bytes.size()) {
        out.rest += bytes.substr(i);
        return out;
      }
      const std::string_view body = bytes.substr(i + 2, end - (i + 2));
      if (bytes[end] == 'y' && body.starts_with("?2026;") && body.ends_with("$")) {
        out.sync_mode = std::atoi(std::string(body.substr(6)).c_str());
        i = end + 1;
        continue;
      }
      if (bytes[end] == 'c' && i + 2 < end && bytes[i + 2] == '?') {
        out.complete = true;  // Primary DA: the last answer
        out.rest += bytes.substr(end + 1);
        return out;
      }
      out.rest += bytes.substr(i, end + 1 - i);  // a key, not an answer
      i = end + 1;
      continue;
    }
    out.rest += bytes[i++];
  }
  return out;
}

bool AnswersSaySync(const TermAnswers& answers) {
  return answers.sync_mode >= 1 && answers.sync_mode <= 3;
}

bool AnswersSayTrueColor(const TermAnswers& answers) {
  if (answers.rgb_tcap || answers.sgr_readback) return true;
  for (std::string_view name : kTrueColorNames) {
    if (std::string_view(answers.version).starts_with(name)) return true;
  }
  return false;
}

}  // namespace term
