#pragma once
// A kit: everything that makes the application generator one group's own
// (its pictures, the answer files' logo, its music, its menu and its forms),
// as the program reads it. The program's fixed rules (the 80x25 screen, the
// fades, the marquee's speeds and the lamp chaser, the widgets' keys, the
// answer file's layout and line ends) are not part of a kit.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellBytes = kColumns * kRows * 2;
inline constexpr int kMaxTypes = 7;
inline constexpr int kMaxLogoLines = 17;
inline constexpr int kMaxLogoWidth = 78;
inline constexpr int kMenuTitleWidth = 78;  // columns 79 and 80 are never written
inline constexpr int kMenuFirstRow = 11;
inline constexpr int kMaxText = 255;    // the program's strings hold at most this many bytes
inline constexpr int kPhoneWidth = 12;  // NNN-NNN-NNNN
inline constexpr int kDefaultLabelColumn = 15;

// An 80x25 text screen: (character, attribute) pairs row by row. With iCE
// colours the attribute's top bit is a bright background; without, it blinks.
struct Picture {
  std::array<uint8_t, kCellBytes> cells{};
  bool ice_colors = false;
  bool operator==(const Picture&) const = default;
};

// One step of a form, as the built-in forms are made of:
//   kLabel     text drawn at (column, row) with its fade, and written into the
//              answer file in front of the answer
//   kAnswerAt  the next field takes its input at (column, row)
//   kLineEnd   a bare line end in the answer file
//   kIndent    four blanks in the answer file
//   kText      a text field of limit `limit` (it takes limit - 1 characters)
//   kPhone     a phone-number field
//   kChoice    a text field for one of `choices`, as long as the longest
//              (what is typed is not checked against them, as in every field)
//   kNewPage   the question area is cleared for the next questions
enum class StepKind : uint8_t {
  kLabel,
  kAnswerAt,
  kLineEnd,
  kIndent,
  kText,
  kPhone,
  kChoice,
  kNewPage
};

struct Step {
  StepKind kind = StepKind::kLineEnd;
  uint8_t column = 0, row = 0;       // kLabel, kAnswerAt
  uint8_t limit = 0;                 // kText, kChoice
  std::string text;                  // kLabel, in code page 437
  std::vector<std::string> choices;  // kChoice, in code page 437
  bool operator==(const Step&) const = default;
};

// The form frame fades in at this pace, before the answer file is created
// or once its logo and heading are written.
struct FadeIn {
  uint16_t step_ms = 1;
  bool after_heading = false;
  bool operator==(const FadeIn&) const = default;
};

// One entry of the menu and the form it runs. Texts are code page 437.
struct AppType {
  std::string menu_title;                 // the whole row as the menu writes it, 78 characters
  std::string marquee;                    // what scrolls below the menu while this entry is chosen
  std::string answer_file;                // an 8.3 name, such as QM_DIST.APP
  std::string heading;                    // the answer file's title line
  std::optional<Picture> picture_before;  // shown, until a key, before the form
  FadeIn fade_in;
  std::vector<Step> steps;
  bool operator==(const AppType&) const = default;
};

struct Kit {
  std::string name;
  Picture title, menu, form, farewell;
  std::vector<std::string> logo;  // the answer files' head, code page 437
  std::string music;              // the module's file in the kit; empty: no music
  std::string music_path;         // the same as the music player opens it
  std::vector<AppType> types;     // 1 to 7, in menu order
  bool operator==(const Kit&) const = default;
};

}  // namespace kit
