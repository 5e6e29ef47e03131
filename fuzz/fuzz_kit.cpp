// The kit's readers on whatever bytes the fuzzer makes: a picture (.ANS,
// .BIN, .art), a logo (.txt, .art) or a whole kit's settings beside good
// pictures. None may crash or run away; each must either give its result or
// say why not with an error, and give the same answer twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/kit_loader.h"
#include "kit/pictures.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A result comes with no error, and no result without one.
template <typename Result>
void CheckOutcome(const Result& result, const kit::Problems& problems) {
  Require(result.has_value() != problems.HasErrors());
  for (const kit::Problem& p : problems.All()) Require(p.place.line >= 0 && p.place.column >= 0);
}

void Picture(const char* name, const std::string& bytes) {
  kit::Problems first, second;
  const auto a = kit::LoadPicture(name, bytes, first);
  const auto b = kit::LoadPicture(name, bytes, second);
  CheckOutcome(a, first);
  Require(a == b && first.All().size() == second.All().size());
}

void Logo(const char* name, const std::string& bytes) {
  kit::Problems problems;
  const auto logo = kit::LoadLogo(name, bytes, problems);
  CheckOutcome(logo, problems);
  if (!logo) return;
  Require(logo->size() <= 17);
  for (const std::string& line : *logo) Require(line.size() <= 78);
}

void Settings(const std::string& toml) {
  kit::MemoryKitFiles files;
  files.Put("kit.toml", toml);
  files.Put("LOGO.TXT", "LOGO\n");
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"})
    files.Put(name, std::string(4000, '\x07'));
  const kit::KitLoad load = kit::LoadKit(files);
  CheckOutcome(load.kit, load.problems);
  if (!load.kit) return;
  Require(!load.kit->types.empty() && load.kit->types.size() <= 7);
  for (const kit::AppType& type : load.kit->types) Require(type.menu_title.size() == 78);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      Picture("F.ANS", bytes);
      break;
    case 1:
      Picture("F.BIN", bytes);
      break;
    case 2:
      Picture("F.art", bytes);
      break;
    case 3:
      Logo("L.TXT", bytes);
      break;
    case 4:
      Logo("L.art", bytes);
      break;
    default:
      Settings(bytes);
      break;
  }
  return 0;
}
