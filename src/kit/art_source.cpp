// The project's own source form of a picture, plain UTF-8 that diffs and
// edits like text. Lines before the first section that begin with '#' are
// comments; then three sections of 25 lines each:
//   glyphs:  the characters as their Unicode look-alikes; a short line is
//            filled with blanks to 80
//   fg:      one hex digit 0-F a cell, the foreground colour
//   bg:      one digit 0-7 a cell, the background colour
// A logo in this form has only a glyphs section, of up to 17 lines.
#include <map>
#include <string>
#include <vector>

#include "kit/pictures.h"
#include "kit/text.h"

namespace kit {
namespace {

struct Section {
  int header_line = 0;  // the line of "glyphs:", "fg:" or "bg:"
  std::vector<std::string> lines;
};

using Sections = std::map<std::string, Section>;

bool IsHeader(std::string_view line) {
  return line == "glyphs:" || line == "fg:" || line == "bg:";
}

Section SplitLines(std::string_view text) {
  Section section;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    section.lines.emplace_back(line);
  }
  return section;
}

std::optional<Sections> ReadSections(std::string_view name, std::string_view text,
                                     Problems& problems) {
  Sections sections;
  Section* current = nullptr;
  const Section all = SplitLines(text);
  for (int number = 1; const std::string& line : all.lines) {
    if (IsHeader(line)) {
      const std::string key(line.substr(0, line.size() - 1));
      if (sections.contains(key)) {
        problems.Error({std::string(name), number, 1}, "a second " + key + " section");
        return std::nullopt;
      }
      current = &sections[key];
      current->header_line = number;
    } else if (current != nullptr) {
      current->lines.emplace_back(line);
    } else if (!line.empty() && !line.starts_with('#')) {
      problems.Error({std::string(name), number, 1},
                     "text before the first section (glyphs:, fg: or bg:)");
      return std::nullopt;
    }
    ++number;
  }
  return sections;
}

// Blank lines at a section's end are where the next one begins, not rows.
void DropTrailingBlankLines(Section& section, std::size_t keep) {
  while (section.lines.size() > keep && section.lines.back().empty()) section.lines.pop_back();
}

const Section* Need(const Sections& sections, const std::string& key, std::size_t rows,
                    std::string_view name, Problems& problems) {
  const auto it = sections.find(key);
  if (it == sections.end()) {
    problems.Error({std::string(name)}, "no " + key + ": section");
    return nullptr;
  }
  if (it->second.lines.size() != rows) {
    problems.Error({std::string(name), it->second.header_line, 1},
                   "the " + key + " section has " + std::to_string(it->second.lines.size()) +
                       " lines; a picture has " + std::to_string(rows));
    return nullptr;
  }
  return &it->second;
}

std::optional<std::string> GlyphRow(std::string_view name, int line, std::string_view utf8,
                                    std::size_t width, Glyphs glyphs, Problems& problems) {
  Cp437Result row = Utf8ToCp437Strict(utf8, glyphs);
  if (!row.bytes) {
    problems.Error({std::string(name), line, static_cast<int>(row.bad_index) + 1}, row.why);
    return std::nullopt;
  }
  if (row.bytes->size() > width) {
    problems.Error({std::string(name), line, static_cast<int>(width) + 1},
                   "the line is wider than " + std::to_string(width) + " characters");
    return std::nullopt;
  }
  return row.bytes;
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// One row of colour digits into the cells' attributes (fg low, bg high).
bool ColourRow(std::string_view name, const Section& section, int row, int limit, int shift,
               Picture& picture, Problems& problems) {
  const std::string& digits = section.lines[row];
  const int line = section.header_line + 1 + row;
  if (digits.size() != static_cast<std::size_t>(kColumns)) {
    problems.Error({std::string(name), line, 1},
                   "a colour line has 80 digits, this one " + std::to_string(digits.size()));
    return false;
  }
  for (int x = 0; x < kColumns; ++x) {
    const int v = Digit(digits[x]);
    if (v >= limit) {
      problems.Error({std::string(name), line, x + 1},
                     std::string("'") + digits[x] + "' is no colour digit" +
                         (limit == 8 ? " of a background (0-7)" : " (0-9, A-F)"));
      return false;
    }
    picture.cells[(row * kColumns + x) * 2 + 1] |= static_cast<uint8_t>(v << shift);
  }
  return true;
}

}  // namespace

std::optional<Picture> LoadArtPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems) {
  std::optional<Sections> sections = ReadSections(name, bytes, problems);
  if (!sections) return std::nullopt;
  for (auto& [key, section] : *sections) DropTrailingBlankLines(section, kRows);
  const Section* glyphs = Need(*sections, "glyphs", kRows, name, problems);
  const Section* fg = Need(*sections, "fg", kRows, name, problems);
  const Section* bg = Need(*sections, "bg", kRows, name, problems);
  if (glyphs == nullptr || fg == nullptr || bg == nullptr) return std::nullopt;
  // The glyphs go straight into the cells, so a glyph whose byte the console
  // would obey is as good as any other here.
  Picture picture;
  for (int y = 0; y < kRows; ++y) {
    std::optional<std::string> row = GlyphRow(name, glyphs->header_line + 1 + y, glyphs->lines[y],
                                              kColumns, Glyphs::kAny, problems);
    if (!row) return std::nullopt;
    row->resize(kColumns, ' ');
    for (int x = 0; x < kColumns; ++x) picture.cells[(y * kColumns + x) * 2] = (*row)[x];
    if (!ColourRow(name, *fg, y, 16, 0, picture, problems) ||
        !ColourRow(name, *bg, y, 8, 4, picture, problems))
      return std::nullopt;
  }
  return picture;
}

std::optional<std::vector<std::string>> LoadLogo(std::string_view name, std::string_view bytes,
                                                 Problems& problems) {
  Section lines;
  const std::string ext = ExtensionOf(name);
  if (ext != "art" && ext != "txt") {
    problems.Error({std::string(name)}, "a logo is a .txt or an .art file");
    return std::nullopt;
  }
  if (ext == "art") {
    std::optional<Sections> sections = ReadSections(name, bytes, problems);
    if (!sections) return std::nullopt;
    if (!sections->contains("glyphs") || sections->size() != 1) {
      problems.Error({std::string(name)}, "a logo in .art form has a glyphs: section and no other");
      return std::nullopt;
    }
    lines = (*sections)["glyphs"];
  } else {
    lines = SplitLines(bytes);
  }
  DropTrailingBlankLines(lines, 0);
  if (lines.lines.size() > static_cast<std::size_t>(kMaxLogoLines)) {
    problems.Error(
        {std::string(name), lines.header_line + kMaxLogoLines + 1, 1},
        "the logo has " + std::to_string(lines.lines.size()) + " lines; it may have at most 17");
    return std::nullopt;
  }
  std::vector<std::string> logo;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    std::optional<std::string> row =
        GlyphRow(name, lines.header_line + 1 + static_cast<int>(i), lines.lines[i], kMaxLogoWidth,
                 Glyphs::kNoControls, problems);
    if (!row) return std::nullopt;
    logo.push_back(std::move(*row));
  }
  return logo;
}

}  // namespace kit
