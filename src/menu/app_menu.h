#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace qm {

struct Program;

// The built-in generator's titles and marquee texts (its kit's); a run
// takes them from the kit it was given.
extern const std::array<std::string_view, 7> MenuTitles;
extern const std::array<std::string_view, 7> MenuDescriptions;

void DrawMenu(Program& p);
uint8_t MenuStep(Program& p);

}  // namespace qm
