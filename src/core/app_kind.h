#pragma once
// The seven application types, in the order of the menu.
#include <cstdint>

namespace qm {

enum class AppKind : uint8_t { Dist = 0, Prog, Vscr, Mult, Grpx, Ansi, Comp };
inline constexpr int kAppKinds = 7;

}  // namespace qm
