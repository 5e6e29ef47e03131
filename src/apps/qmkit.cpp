// qmkit: the tool for a group's kit.
//   qmkit check DIR    reads the kit and reports every problem with its place;
//                      exit 0 only for a kit that will run
//   qmkit export DIR   writes the built-in generator out as a kit
//   qmkit show DIR     draws its pictures, menu and forms in the terminal
#include <xmp.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "kit/builtin_kit.h"
#include "kit/kit_loader.h"
#include "kit/preview.h"
#include "pc/cp437.h"
#include "pc/dac.h"

namespace {

constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: qmkit check DIR    report every problem of the kit in DIR (exit 0: it will run)\n"
    "       qmkit export DIR   write the built-in generator into DIR as a kit to edit\n"
    "       qmkit show DIR     draw the kit's pictures, menu and forms in this terminal\n"
    "       qmkit -h, --help   this list\n";

void PrintProblems(const kit::Problems& problems) {
  for (const kit::Problem& p : problems.All()) std::printf("%s\n", kit::Describe(p).c_str());
}

// "Anything the player plays": the player is libxmp, so it is asked.
bool MusicPlays(const kit::KitFiles& files, const kit::Kit& kit, kit::Problems& problems) {
  if (kit.music.empty()) return true;
  const kit::FileRead module = files.Read(kit.music);
  xmp_test_info info{};
  if (module.bytes &&
      xmp_test_module_from_memory(module.bytes->data(), static_cast<long>(module.bytes->size()),
                                  &info) == 0)
    return true;
  problems.Error({files.Where(kit.music)}, "the music player cannot play this module");
  return false;
}

int Check(const std::string& dir) {
  const kit::DirectoryKitFiles files(dir);
  kit::KitLoad load = kit::LoadKit(files);
  if (load.kit) MusicPlays(files, *load.kit, load.problems);
  PrintProblems(load.problems);
  const int errors = load.problems.Errors();
  const int warnings = static_cast<int>(load.problems.All().size()) - errors;
  if (errors > 0) {
    std::printf("%s: %d error%s, %d warning%s: the kit will not run\n", dir.c_str(), errors,
                errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    return kExitProblems;
  }
  std::printf("%s: the kit will run (%d warning%s)\n", dir.c_str(), warnings,
              warnings == 1 ? "" : "s");
  return 0;
}

int Export(const std::string& dir) {
  const std::string why = kit::WriteKitFiles(kit::BuiltinKitFiles(), dir);
  if (!why.empty()) {
    std::fprintf(stderr, "qmkit: %s\n", why.c_str());
    return kExitProblems;
  }
  std::printf("The built-in generator is in %s; edit it, then: qmkit check %s\n", dir.c_str(),
              dir.c_str());
  return 0;
}

void AppendColour(std::string& out, int sgr, const pc::Rgb& c) {
  out += "\x1b[" + std::to_string(sgr) + ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) +
         ';' + std::to_string(c.b) + 'm';
}

// One picture in 24-bit colour with the VGA's own 16 colours; with iCE
// colours the attribute's top bit brightens the background, else (blink) it
// is not shown.
std::string Draw(const kit::Picture& picture) {
  const pc::Dac dac;
  std::string out;
  int pen = -1;
  for (int row = 0; row < kit::kRows; ++row) {
    for (int col = 0; col < kit::kColumns; ++col) {
      const int at = (row * kit::kColumns + col) * 2;
      const int attr = picture.cells[at + 1] & (picture.ice_colors ? 0xFF : 0x7F);
      if (attr != pen) {
        AppendColour(out, 38, dac.ColorRgb24(attr & 15));
        AppendColour(out, 48, dac.ColorRgb24(attr >> 4));
        pen = attr;
      }
      const uint8_t glyph = picture.cells[at];
      pc::AppendUtf8(out, glyph == 0 ? U' ' : pc::kCp437ToUnicode[glyph]);
    }
    out += "\x1b[0m\n";
    pen = -1;
  }
  return out;
}

int Show(const std::string& dir) {
  const kit::DirectoryKitFiles files(dir);
  const kit::KitLoad load = kit::LoadKit(files);
  if (!load.kit) {
    PrintProblems(load.problems);
    std::printf("%s: the kit has errors (qmkit check %s)\n", dir.c_str(), dir.c_str());
    return kExitProblems;
  }
  for (const kit::Screen& screen : kit::PreviewScreens(*load.kit)) {
    std::printf("\x1b[0m== %s\n%s", screen.caption.c_str(), Draw(screen.picture).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (argc != 3 || (command != "check" && command != "export" && command != "show")) {
    std::fputs(kUsage.data(), stderr);
    return kExitUsage;
  }
  const std::string dir = argv[2];
  if (command == "check") return Check(dir);
  if (command == "export") return Export(dir);
  return Show(dir);
}
