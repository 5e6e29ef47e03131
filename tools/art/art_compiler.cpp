// The art compiler: reads the pictures and the logo from their editable
// source form in assets/ and writes them out either as C++ (the ScreenImage
// records and LogoLines linked into the program) or as raw .BIN files
// (2 bytes a cell, 160 bytes a row), the format the text-mode art editors
// open and ansilove renders.
//
//   qm_art_compiler source ASSETS_DIR OUT.cpp
//   qm_art_compiler bin    ASSETS_DIR OUT_DIR
//
// A picture (NAME.art) has three sections, each 25 lines of 80 cells:
//   glyphs:  the characters, written as their Unicode look-alikes in UTF-8;
//            short lines are padded with blanks
//   fg:      one hex digit 0-F a cell, the foreground colour
//   bg:      one digit 0-7 a cell, the background colour
// The logo (logo.art) has a glyphs section of 17 lines: 1-11 are padded to
// 76 characters and 12-17 to 78. Lines before the first section that start
// with '#' are comments.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kLogoLines = 17;

struct Picture {
  const char* file;      // in the assets directory
  const char* function;  // the accessor the program calls
  const char* bin;       // the raw file name for the art editors
};

constexpr std::array<Picture, 5> kPictures = {{
    {"menu_screen.art", "MenuScreen", "MENU.BIN"},
    {"form_screen.art", "FormScreen", "FORM.BIN"},
    {"scriptor_screen.art", "ScriptorScreen", "SCRIPTOR.BIN"},
    {"title_screen.art", "TitleScreen", "TITLE.BIN"},
    {"farewell_screen.art", "FarewellScreen", "FAREWELL.BIN"},
}};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

std::u32string DecodeUtf8(const std::string& s, const std::string& where) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = b;
    if (b >= 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else if (b >= 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0x80) {
      Fail(where, "broken UTF-8");
    }
    if (i + extra >= s.size() + (extra == 0 ? 1 : 0)) Fail(where, "broken UTF-8");
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += 1 + extra;
  }
  return out;
}

// The sections of one source file, by name, each a list of lines.
std::map<std::string, std::vector<std::string>> ReadSections(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string(), "cannot open");
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "glyphs:" || line == "fg:" || line == "bg:") {
      current = &sections[line.substr(0, line.size() - 1)];
      continue;
    }
    if (current == nullptr) {
      if (!line.empty() && line[0] != '#') Fail(path.string(), "text before the first section");
      continue;
    }
    current->push_back(line);
  }
  return sections;
}

const std::vector<std::string>& Section(const std::map<std::string, std::vector<std::string>>& s,
                                        const std::string& name, size_t lines,
                                        const std::string& where) {
  auto it = s.find(name);
  if (it == s.end()) Fail(where, "no " + name + " section");
  if (it->second.size() != lines)
    Fail(where, name + " has " + std::to_string(it->second.size()) + " lines, wants " +
                    std::to_string(lines));
  return it->second;
}

// One line of glyphs as CP437 bytes, padded with blanks to its width.
std::string GlyphLine(const std::string& utf8, size_t width, const std::string& where) {
  std::string out;
  for (char32_t cp : DecodeUtf8(utf8, where)) {
    const int b = cp == 0 ? 0 : pc::UnicodeToCp437(cp);
    if (b < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      Fail(where, std::string("character ") + hex + " is not in code page 437");
    }
    out += static_cast<char>(b);
  }
  if (out.size() > width) Fail(where, "wider than " + std::to_string(width));
  out.resize(width, ' ');
  return out;
}

int Digit(char c, int limit, const std::string& where) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (v < 0 || v >= limit) Fail(where, std::string("bad colour digit '") + c + "'");
  return v;
}

// The 4000 cell bytes of one picture.
std::vector<uint8_t> ReadPicture(const std::filesystem::path& path) {
  const std::string name = path.string();
  const auto sections = ReadSections(path);
  const auto& glyphs = Section(sections, "glyphs", kRows, name);
  const auto& fg = Section(sections, "fg", kRows, name);
  const auto& bg = Section(sections, "bg", kRows, name);
  std::vector<uint8_t> cells;
  for (int y = 0; y < kRows; ++y) {
    const std::string where = name + " row " + std::to_string(y + 1);
    const std::string chars = GlyphLine(glyphs[y], kColumns, where);
    if (fg[y].size() != kColumns || bg[y].size() != kColumns)
      Fail(where, "colour lines must be 80 digits");
    for (int x = 0; x < kColumns; ++x) {
      cells.push_back(static_cast<uint8_t>(chars[x]));
      cells.push_back(
          static_cast<uint8_t>(Digit(fg[y][x], 16, where) | (Digit(bg[y][x], 8, where) << 4)));
    }
  }
  return cells;
}

std::vector<std::string> ReadLogo(const std::filesystem::path& path) {
  const std::string name = path.string();
  const auto sections = ReadSections(path);
  const auto& glyphs = Section(sections, "glyphs", kLogoLines, name);
  std::vector<std::string> lines;
  for (int i = 0; i < kLogoLines; ++i)
    lines.push_back(
        GlyphLine(glyphs[i], i < 11 ? 76 : 78, name + " line " + std::to_string(i + 1)));
  return lines;
}

std::string CppString(const std::string& bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      out += esc;
    }
  }
  return out + "\"";
}

void WriteSource(const std::filesystem::path& assets, const std::filesystem::path& out_path) {
  std::ostringstream out;
  out << "// Generated by qm_art_compiler from assets/; edit the art there.\n"
         "#include \"assets/logo.h\"\n#include \"assets/pictures.h\"\n\n"
         "namespace qm {\nnamespace {\n\n";
  for (const Picture& pic : kPictures) {
    const auto cells = ReadPicture(assets / pic.file);
    out << "constexpr ScreenImage k" << pic.function << " = {\n    80, 0, 25, 0, 160, 15,";
    for (size_t i = 0; i < cells.size(); ++i) {
      out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(cells[i]) << ",";
    }
    out << "\n};\n\n";
  }
  out << "constexpr std::array<std::string_view, 17> kLogoLines = {\n";
  for (const std::string& line : ReadLogo(assets / "logo.art"))
    out << "    " << CppString(line) << ",\n";
  out << "};\n\n}  // namespace\n\n";
  for (const Picture& pic : kPictures)
    out << "const ScreenImage& " << pic.function << "() { return k" << pic.function << "; }\n";
  out << "const std::array<std::string_view, 17>& LogoLines() { return kLogoLines; }\n\n"
         "}  // namespace qm\n";
  std::ofstream file(out_path, std::ios::binary);
  file << out.str();
  if (!file) Fail(out_path.string(), "cannot write");
}

void WriteBin(const std::filesystem::path& path, const std::vector<uint8_t>& cells) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(cells.data()),
             static_cast<std::streamsize>(cells.size()));
  if (!file) Fail(path.string(), "cannot write");
}

// The pictures as 4000-byte .BIN files, and the logo as 17 rows of light
// grey on black, so that it renders like the head of an answer file.
void WriteBins(const std::filesystem::path& assets, const std::filesystem::path& out_dir) {
  std::filesystem::create_directories(out_dir);
  for (const Picture& pic : kPictures) WriteBin(out_dir / pic.bin, ReadPicture(assets / pic.file));
  std::vector<uint8_t> logo;
  for (std::string line : ReadLogo(assets / "logo.art")) {
    line.resize(kColumns, ' ');
    for (char c : line) {
      logo.push_back(static_cast<uint8_t>(c));
      logo.push_back(0x07);
    }
  }
  WriteBin(out_dir / "LOGO.BIN", logo);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s source|bin ASSETS_DIR OUT\n", argv[0]);
    return 2;
  }
  try {
    const std::string mode = argv[1];
    if (mode == "source") {
      WriteSource(argv[2], argv[3]);
    } else if (mode == "bin") {
      WriteBins(argv[2], argv[3]);
    } else {
      Fail(mode, "unknown mode");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm_art_compiler: %s\n", e.what());
    return 1;
  }
  return 0;
}
