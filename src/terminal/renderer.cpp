/*
 * Builds the escape sequences that bring the local terminal from what it last showed to the
 * current view. A frame clears if needed, then writes the changed cells, the lamp row and the
 * cursor, in that order, and comes out empty when nothing changed. The members remember what the
 * terminal shows, so each returned string has to reach it, in order; after other output,
 * Invalidate makes the next frame paint everything.
 */
#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keyboard.h"

namespace term {
namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// Attributes are reset before the erase, since many terminals fill erased cells with the current
// background colour.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

// Columns count from 1: " NUM " fills 1 to 5, so its lamp is at 6, and the seven characters of "
// CAPS " put the next at 14. A changed label needs new columns here, because RenderLamps jumps
// straight to them.
struct Lamp {
  uint8_t bit;
  int column;
};
// " NUM ●  CAPS ●  SCROLL ●    F7 F8 F9 lock keys · Ctrl-\ break"
constexpr std::string_view kLampLabels[] = {" NUM ", "  CAPS ", "  SCROLL "};
constexpr std::array<Lamp, 3> kLamps = {
    {{pc::kbflag::kNumLock, 6}, {pc::kbflag::kCapsLock, 14}, {pc::kbflag::kScrollLock, 24}}};
constexpr std::string_view kLampHint = "    F7 F8 F9 lock keys \xC2\xB7 Ctrl-\\ break";
constexpr std::string_view kLampLit = "\xE2\x97\x8F";    // ● U+25CF
constexpr std::string_view kLampUnlit = "\xE2\x97\x8B";  // ○ U+25CB

// The words of a text in lines of at most `width` characters.
std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  // At least 1: with a limit of 0 the cutting loop below would never shorten the word.
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    while (word.size() > limit) {  // a word wider than the window is cut into pieces
      if (!line.empty()) lines.push_back(std::move(line));
      lines.emplace_back(word.substr(0, limit));
      line.clear();
      // With a limit of 4, "abcdefghij" gives "abcd" and "efgh", and "ij" starts the next line.
      word.remove_prefix(limit);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

Renderer::Renderer(host::OutputMode mode) : encoder_(mode) {
  Invalidate();
}

void Renderer::Invalidate() {
  full_ = true;
  diff_.Forget();
  lamps_drawn_ = false;
}

std::string Renderer::Frame(const View& view) {
  std::string out;
  Frame(view, out);
  return out;
}

void Renderer::Frame(const View& view, std::string& out) {
  out.clear();
  if (sync_) out += kSyncBegin;
  // Marks where drawing starts. If out is no longer than this at the end, nothing was drawn and
  // the opening sync sequence is dropped too.
  const std::size_t body = out.size();
  if (full_) {
    out += kClear;
    diff_.Cleared(host::kDefaultColor, host::kDefaultColor);
  }
  diff_.Render(view.cells, view.dac, out);
  if (lamp_row_) RenderLamps(view.lamps, out);
  // Last, because drawing cells or lamps moves the terminal's cursor away from its place in the
  // view.
  RenderCursor(view, out, body);
  full_ = false;
  painted_ = true;
  if (out.size() == body) {
    out.clear();
  } else if (sync_) {
    out += kSyncEnd;
  }
}

void Renderer::RenderLamps(uint8_t lamps, std::string& out) {
  auto lamp_color = [this](bool lit) -> uint32_t {
    switch (mode()) {
      case host::OutputMode::kTrueColor:
        return lit ? 0x55FF55 : 0x555555;
      case host::OutputMode::kPaletteLinux:
        return host::kDefaultColor;  // its 16 colours follow the DAC
      default:
        // Indices into the 256-colour set, beyond the 16 colours that palette mode changes.
        return lit ? 83 : 240;
    }
  };
  auto draw_lamp = [&](const Lamp& lamp) {
    const bool lit = (lamps & lamp.bit) != 0;
    diff_.SetPen(lamp_color(lit), host::kDefaultColor, out);
    out += lit ? kLampLit : kLampUnlit;
  };
  if (!lamps_drawn_) {
    diff_.MoveTo(1, kLampRow, out);
    for (std::size_t i = 0; i < kLamps.size(); ++i) {
      diff_.SetPen(host::kDefaultColor, host::kDefaultColor, out);
      out += kLampLabels[i];
      draw_lamp(kLamps[i]);
    }
    diff_.SetPen(host::kDefaultColor, host::kDefaultColor, out);
    out += kLampHint;
    out += "\x1b[K";
    // After the hint the diff is told its column is unknown, so it does not rely on a stale
    // position.
    diff_.LoseColumn();
  } else {
    for (const Lamp& lamp : kLamps) {
      // XOR leaves the bits that changed: 0x20 now against 0x60 before gives 0x40, so only the
      // Caps lamp is redrawn.
      if (((lamps ^ lamps_shown_) & lamp.bit) == 0) continue;
      diff_.MoveTo(lamp.column, kLampRow, out);
      draw_lamp(lamp);
      diff_.SetColumn(lamp.column + 1);
    }
  }
  lamps_drawn_ = true;
  lamps_shown_ = lamps;
}

void Renderer::RenderCursor(const View& view, std::string& out, std::size_t body) {
  if (view.cursor_visible) {
    const bool moved =
        out.size() > body || view.cursor_x != cursor_shown_x_ || view.cursor_y != cursor_shown_y_;
    // A cursor coming back from hidden is always placed again, since its position is not recorded
    // while it is hidden.
    if (moved || !cursor_shown_) diff_.MoveTo(view.cursor_x, view.cursor_y, out);
    if (!cursor_shown_) out += "\x1b[?25h";
    cursor_shown_x_ = view.cursor_x;
    cursor_shown_y_ = view.cursor_y;
  } else if (cursor_shown_) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = view.cursor_visible;
}

std::string Renderer::SizeNotice(int columns, int rows, bool inside_tmux) {
  Invalidate();
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string how =
      inside_tmux ? "Inside tmux its status line takes a row: make the outer window 80x27, or "
                    "turn the line off with: tmux set status off"
                  : "Make the window larger by its edge or the terminal's menu, or start the "
                    "terminal at that size (such as xterm -geometry 80x26).";
  // The roomy wording where it fits, then without the advice, else one
  // that fits any window of 20x5.
  const std::vector<std::string> wordings[] = {
      {"Terminal too small: " + size + ".",
       "This program needs 80x25 (80x26 also shows the keyboard lamps).", how,
       "It waits until the window is large enough, then goes on where it stood."},
      {"Terminal too small: " + size + ".",
       "This program needs 80x25 (80x26 also shows the keyboard lamps).",
       "It waits until the window is large enough, then goes on where it stood."},
      {"Window " + size + " too small: needs 80x25 (80x26 shows lamps). The program waits."},
  };
  std::vector<std::string> lines;
  for (const std::vector<std::string>& wording : wordings) {
    lines.clear();
    for (const std::string& paragraph : wording) {
      for (std::string& line : WrapWords(paragraph, columns)) lines.push_back(std::move(line));
    }
    // Stops at the first wording that fits the height; if none does, lines holds the last one, and
    // the loop below cuts it at the window's rows.
    if (std::cmp_less_equal(lines.size(), rows)) break;
  }
  std::string out(sync_ ? kSyncBegin : std::string_view());
  out += PaletteReset();  // so the notice is legible whatever a fade left
  out += kClear;
  for (int row = 0; row < rows && std::cmp_less(row, lines.size()); ++row) {
    // The break goes between lines, not after the last, where it would scroll a full window and
    // lose the top line.
    if (row > 0) out += "\r\n";
    out += lines[static_cast<std::size_t>(row)];
  }
  if (sync_) out += kSyncEnd;
  return out;
}

}  // namespace term
