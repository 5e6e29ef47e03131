#include "support/ansi_screen.h"

#include <string>
#include <vector>

#include "pc/cp437.h"

namespace qmtest {
namespace {

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  std::string cur;
  for (char c : params) {
    if (c == ';') {
      out.push_back(cur.empty() ? 0 : std::stoi(cur));
      cur.clear();
    } else if (c >= '0' && c <= '9') {
      cur += c;
    }
  }
  out.push_back(cur.empty() ? 0 : std::stoi(cur));
  return out;
}

}  // namespace

int AnsiScreen::AnsiColorOf(int pc_color) {
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPcToAnsi[pc_color & 7] + (pc_color & 8);
}

void AnsiScreen::Put(char32_t glyph) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    x_ = 81;
    Advance();
  }
  Cell& c = cells_[static_cast<std::size_t>((y_ - 1) * 80 + x_ - 1)];
  c.glyph = glyph;
  c.fg = fg_true_ ? -1 : fg_ + (bold_ && fg_ < 8 ? 8 : 0);
  c.bg = bg_true_ ? -1 : bg_ + (blink_ && bg_ < 8 ? 8 : 0);
  c.fg_rgb = fg_rgb_;
  c.bg_rgb = bg_rgb_;
  if (utf8_ && x_ == 80) {
    wrap_pending_ = true;
    return;
  }
  ++x_;
  Advance();
}

void AnsiScreen::Advance() {
  if (x_ > 80) {
    x_ = 1;
    LineFeed();
  }
}

void AnsiScreen::LineFeed() {
  if (++y_ > 25) {
    y_ = 25;
    ++scrolls_;
    for (int i = 0; i < 80 * 24; ++i)
      cells_[static_cast<std::size_t>(i)] = cells_[static_cast<std::size_t>(i + 80)];
    for (int i = 80 * 24; i < 80 * 25; ++i) cells_[static_cast<std::size_t>(i)] = Cell{};
  }
}

void AnsiScreen::Sgr(std::string_view params) {
  const std::vector<int> n = Numbers(params);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int v = n[i];
    if (v == 0) {
      fg_ = 7, bg_ = 0, bold_ = blink_ = fg_true_ = bg_true_ = false;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 5) {
      blink_ = true;
    } else if (v >= 30 && v <= 37) {
      fg_ = v - 30, fg_true_ = false;
    } else if (v >= 40 && v <= 47) {
      bg_ = v - 40, bg_true_ = false;
    } else if (v >= 90 && v <= 97) {
      fg_ = v - 90 + 8, fg_true_ = false;
    } else if (v >= 100 && v <= 107) {
      bg_ = v - 100 + 8, bg_true_ = false;
    } else if ((v == 38 || v == 48) && i + 4 < n.size() && n[i + 1] == 2) {
      const uint32_t rgb = static_cast<uint32_t>((n[i + 2] << 16) | (n[i + 3] << 8) | n[i + 4]);
      if (v == 38) fg_true_ = true, fg_rgb_ = rgb;
      if (v == 48) bg_true_ = true, bg_rgb_ = rgb;
      i += 4;
    }
  }
}

void AnsiScreen::Csi(std::string_view params, char final) {
  wrap_pending_ = false;
  if (!params.empty() && params[0] == '?') return;
  const std::vector<int> n = Numbers(params);
  switch (final) {
    case 'H':
      y_ = n[0] == 0 ? 1 : n[0];
      x_ = n.size() < 2 || n[1] == 0 ? 1 : n[1];
      break;
    case 'C':
      x_ = std::min(80, x_ + (n[0] == 0 ? 1 : n[0]));
      break;
    case 'J':
      if (n[0] == 2) cells_.fill(Cell{});
      break;
    case '@': {
      const std::size_t row = static_cast<std::size_t>((y_ - 1) * 80);
      for (int x = 80; x > x_; --x)
        cells_[row + static_cast<std::size_t>(x - 1)] =
            cells_[row + static_cast<std::size_t>(x - 2)];
      cells_[row + static_cast<std::size_t>(x_ - 1)] = Cell{};
      break;
    }
    case 'm':
      Sgr(params);
      break;
    default:
      break;
  }
}

void AnsiScreen::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto b = static_cast<uint8_t>(pending_[i]);
    if (b == 0x1b) {
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < pending_.size() && (pending_[j] < 0x40 || pending_[j] > 0x7e)) ++j;
        if (j >= pending_.size()) break;
        Csi(std::string_view(pending_).substr(i + 2, j - i - 2), pending_[j]);
        i = j + 1;
      } else if (pending_[i + 1] == ']') {
        const std::size_t end = pending_.find("\x1b\\", i);
        if (end == std::string::npos) break;
        const std::string osc = pending_.substr(i + 2, end - i - 2);
        unsigned idx = 0, r = 0, g = 0, bl = 0;
        if (std::sscanf(osc.c_str(), "4;%u;rgb:%x/%x/%x", &idx, &r, &g, &bl) == 4 && idx < 16) {
          palette[idx] = static_cast<int64_t>((r << 16) | (g << 8) | bl);
        }
        i = end + 2;
      } else {
        i += 2;
      }
      continue;
    }
    if (b == '\r' || b == '\n') {  // the two controls every terminal acts on
      wrap_pending_ = false;
      if (b == '\r') {
        x_ = 1;
      } else {
        LineFeed();
      }
      ++i;
      continue;
    }
    if (b == '\a' || (drop_controls_ && (b < 0x20 || b == 0x7F))) {
      ++i;
      continue;
    }
    if (utf8_ && b >= 0x80) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + len > pending_.size()) break;
      const std::string cp = pc::Utf8ToCp437(std::string_view(pending_).substr(i, len));
      Put(cp.empty() ? U'?' : pc::kCp437ToUnicode[static_cast<uint8_t>(cp[0])]);
      i += len;
      continue;
    }
    Put(utf8_ ? static_cast<char32_t>(b) : pc::kCp437ToUnicode[b]);
    ++i;
  }
  pending_.erase(0, i);
}

bool ScreenShows(std::string_view bytes, const std::string& text) {
  AnsiScreen screen;
  screen.Feed(bytes);
  for (int y = 1; y <= 25; ++y) {
    std::string row;
    for (int x = 1; x <= 80; ++x) {
      const char32_t g = screen.At(x, y).glyph;
      row += g < 0x80 ? static_cast<char>(g) : '?';
    }
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace qmtest
