/*
 * Turns a kit's picture file into a Picture, dispatching on the extension that ExtensionOf
 * extracts. For raw cells, SplitSauce first takes off the SAUCE record, whose claims are checked
 * before the remaining bytes are measured and copied. Each rejection made here records an error
 * and returns nullopt, so a caller gets either a complete picture or none.
 */
#include "kit/pictures.h"

#include <algorithm>
#include <cctype>

#include "kit/sauce.h"

namespace kit {
namespace {

constexpr std::size_t kRowBytes = kColumns * 2;

// What a SAUCE record says about a .BIN: binary text, 80 columns.
bool CheckBinSauce(std::string_view name, const Sauce& sauce, Problems& problems) {
  if (sauce.data_type != kSauceBinaryText) {
    problems.Error({std::string(name)}, "its SAUCE record says data type " +
                                            std::to_string(sauce.data_type) +
                                            ", not binary text (5), the kind a .BIN is");
    return false;
  }
  // For binary text the record stores half the width, so 40 stands for the required 80 columns.
  if (sauce.file_type * 2 != kColumns) {
    problems.Error({std::string(name)}, "its SAUCE record says the picture is " +
                                            std::to_string(sauce.file_type * 2) +
                                            " columns wide; a picture is 80");
    return false;
  }
  return true;
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(name.substr(dot + 1));
  // The unsigned char parameter matters, as tolower is undefined for negative values other than
  // EOF.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::optional<Picture> LoadPicture(std::string_view name, std::string_view bytes,
                                   Problems& problems) {
  const std::string ext = ExtensionOf(name);
  if (ext == "bin") return LoadBinPicture(name, bytes, problems);
  if (ext == "ans") return LoadAnsPicture(name, bytes, problems);
  if (ext == "art") return LoadArtPicture(name, bytes, problems);
  problems.Error({std::string(name)},
                 "a picture is a .BIN, an .ANS or an .art file; this name says none of them");
  return std::nullopt;
}

std::optional<Picture> LoadBinPicture(std::string_view name, std::string_view bytes,
                                      Problems& problems) {
  const SaucedFile file = SplitSauce(bytes);
  std::string_view cells = file.content;
  if (file.sauce && !CheckBinSauce(name, *file.sauce, problems)) return std::nullopt;
  // The end-of-file byte editors put before the record.
  if (cells.size() % kRowBytes == 1 && cells.back() == '\x1a') cells.remove_suffix(1);
  // Here 4001 bytes ending in 26 have become 4000, while a full 4000 keeps a final 26, which is
  // then an attribute. The copy below relies on this exact size.
  if (cells.size() != static_cast<std::size_t>(kCellBytes)) {
    // 3840 bytes are reported as 24 rows, but 3841 without the end byte as a byte count.
    const bool whole_rows = cells.size() % kRowBytes == 0;
    problems.Error({std::string(name)}, whole_rows
                                            ? "it has " + std::to_string(cells.size() / kRowBytes) +
                                                  " rows of 80 columns; a picture has 25"
                                            : "it has " + std::to_string(cells.size()) +
                                                  " bytes; an 80x25 picture has 4000 (2 a cell)");
    return std::nullopt;
  }
  Picture picture;
  std::copy(cells.begin(), cells.end(), picture.cells.begin());
  picture.ice_colors = file.sauce && file.sauce->IceColors();
  return picture;
}

}  // namespace kit
