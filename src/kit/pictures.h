#pragma once
// The three kinds of file a kit's picture may be, chosen by the name's
// extension (any case):
//   .BIN  raw cells, 2 bytes a cell, 160 bytes a row, 25 rows
//   .ANS  code page 437 text with the ANSI.SYS sequences art editors write
//   .art  the project's own source form (glyphs, fg and bg sections)
// Each may end in a SAUCE record (.BIN and .ANS), which is read and honoured
// for the width and iCE colours. Every problem goes into `problems` with its
// place; a picture comes back only when there was no error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/kit.h"
#include "kit/problems.h"

namespace kit {

std::optional<Picture> LoadPicture(std::string_view name, std::string_view bytes,
                                   Problems& problems);

std::optional<Picture> LoadBinPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems);
std::optional<Picture> LoadAnsPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems);
std::optional<Picture> LoadArtPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems);

// The answer files' logo: a .txt file (UTF-8) or the glyphs section of an
// .art file, each line taken as written, trailing blanks included; at most
// 17 lines of at most 78 characters.
std::optional<std::vector<std::string>> LoadLogo(std::string_view name, std::string_view bytes,
                                                 Problems& problems);

// The extension of a file name in lower case, without the dot.
std::string ExtensionOf(std::string_view name);

}  // namespace kit
