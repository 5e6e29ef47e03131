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

std::string Hex(const char* format, char32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(c));
  return buf;
}

// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const int extra = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra < 0 || bytes.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kShortest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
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
    } else if (IsC1(c)) {
      out += Hex("\\u%04x", c);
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
    } else if (IsC0OrDel(c) || IsC1(c)) {
      out += Hex("\\u%04x", c);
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
