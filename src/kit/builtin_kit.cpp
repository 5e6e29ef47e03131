#include "kit/builtin_kit.h"

#include <cstdio>
#include <cstdlib>

#include "kit/kit_loader.h"

namespace kit {

const Kit& BuiltinKit() {
  static const Kit kKit = [] {
    KitLoad load = LoadKit(BuiltinKitFiles());
    // The tests read the same files; a build whose own kit fails them is broken.
    if (!load.kit) {
      for (const Problem& p : load.problems.All())
        std::fprintf(stderr, "%s\n", Describe(p).c_str());
      std::abort();
    }
    return std::move(*load.kit);
  }();
  return kKit;
}

}  // namespace kit
