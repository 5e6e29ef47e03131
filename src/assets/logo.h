#pragma once
// The block-art logo that heads every answer file: 17 lines of CP437 bytes.
#include <array>
#include <string_view>

namespace qm {

const std::array<std::string_view, 17>& LogoLines();

}  // namespace qm
