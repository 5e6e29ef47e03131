#include "sysop/safe_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "pc/cp437.h"

namespace sysop {
namespace {

bool IsC0OrDel(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

bool IsC1(char32_t c) {
  return c >= 0x80 && c < 0xA0;
}

// Characters a terminal does not draw but acts on: Unicode's format
// characters (the bidirectional overrides, isolates and marks that reorder a
// line, zero-width characters, tags) and the line and paragraph separators.
bool IsInvisible(char32_t c) {
  static constexpr char32_t kRanges[][2] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const auto& r : kRanges) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

std::string Hex(const char* format, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(c));
  return buf;
}

// JSON's \u escape of any code point: beyond the first plane, as the two
// halves of its UTF-16 surrogate pair.
std::string JsonEscape(char32_t c) {
  if (c < 0x10000) return Hex("\\u%04x", c);
  const char32_t v = c - 0x10000;
  return Hex("\\u%04x", 0xD800 + (v >> 10)) + Hex("\\u%04x", 0xDC00 + (v & 0x3FF));
}

// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t n = 0; !bytes.empty(); bytes.remove_prefix(n)) {
    const std::optional<char32_t> c = pc::DecodeUtf8(bytes, &n);
    if (!c) return std::nullopt;
    out += *c;
  }
  return out;
}

}  // namespace

std::u32string FromCp437(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    out += IsC0OrDel(b) ? char32_t{b} : pc::kCp437ToUnicode[b];
  }
  return out;
}

std::u32string FromHandle(std::string_view bytes) {
  if (auto utf8 = DecodeUtf8(bytes)) return *utf8;
  return FromCp437(bytes);
}

std::string ForTerminal(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (IsC0OrDel(c)) {
      out += Hex("\\x%02x", c);
    } else if (IsC1(c) || IsInvisible(c)) {
      out += Hex(c < 0x10000 ? "\\u%04x" : "\\U%08x", c);
    } else {
      pc::AppendUtf8(out, c);
    }
  }
  return out;
}

std::string JsonString(std::u32string_view text) {
  std::string out = "\"";
  for (char32_t c : text) {
    if (c == '"' || c == '\\') {
      (out += '\\') += static_cast<char>(c);
    } else if (IsC0OrDel(c) || IsC1(c) || IsInvisible(c)) {
      out += JsonEscape(c);
    } else {
      pc::AppendUtf8(out, c);
    }
  }
  return out += '"';
}

std::string CsvField(std::string_view utf8) {
  std::string field(utf8);
  if (!field.empty() &&
      (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@')) {
    field.insert(0, 1, '\'');
  }
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out += '"';
}

}  // namespace sysop
