#pragma once
// Text from callers on the sysop's screen and in the sysop's files. A handle
// or an answer may carry bytes meant for a terminal (ESC, BEL, OSC, C1); here
// they become visible escapes, never the bytes themselves.
#include <string>
#include <string_view>

namespace sysop {

// Decoding: an answer file is code page 437; a drop file's handle is taken as
// UTF-8 when it is valid UTF-8, as code page 437 otherwise. Control bytes
// stay control characters (they are not turned into the PC's pictures).
std::u32string FromCp437(std::string_view bytes);
std::u32string FromHandle(std::string_view bytes);

// UTF-8 for a terminal or a spreadsheet: C0 controls and DEL as \xHH, C1
// controls and the invisible format characters (bidirectional overrides and
// isolates, marks, zero-width characters, tags, line separators) as \uHHHH
// (\UHHHHHHHH beyond the first plane).
std::string ForTerminal(std::u32string_view text);
// A JSON string literal, quotes included: exact, and every control character
// (C0, DEL, C1) and invisible format character as a \u escape.
std::string JsonString(std::u32string_view text);
// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, and led by a ' when it begins as a spreadsheet formula would.
std::string CsvField(std::string_view utf8);

}  // namespace sysop
