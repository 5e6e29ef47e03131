// The music file's length check and the load path on whatever bytes the
// fuzzer makes: the check must agree with the size it announces, and the
// player must load or refuse the file without reading past it. A module that
// loads is also mixed for a second of audio, as the output would mix it.
#include <unistd.h>
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mod_file.h"
#include "audio/mod_player.h"

namespace {

std::string g_path;

void MixOneSecond(const uint8_t* data, size_t size) {
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, const_cast<uint8_t*>(data), static_cast<long>(size)) == 0) {
    if (xmp_start_player(ctx, 16000, 0) == 0) {
      std::vector<int16_t> buffer(2 * 1024);
      for (int i = 0; i < 16; ++i) {
        xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0);
      }
      xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/qm-fuzz-module.XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  g_path = std::string(dir) + "/QM_MUSIC.DAT";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const std::size_t announced = audio::AnnouncedModuleSize(file);
  if (size < audio::kModHeaderBytes) {
    if (announced != 0 || audio::ModuleComplete(file)) std::abort();
  } else {
    if (announced < audio::kModHeaderBytes + audio::kModPatternBytes) std::abort();
    if (audio::ModuleComplete(file) != (size >= announced)) std::abort();
  }

  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // No output device: the whole load runs, then the module is let go again
  // (result 1 or 4 for a file that does not load, 3 for one that does).
  audio::ModPlayer player;
  uint16_t result = 0xFFFF;
  player.PlayModule(result, pc::MusicPlayer::kNoDevice, 16000, 0, 4, g_path);
  if (result != pc::MusicPlayer::kCannotLoad && result != pc::MusicPlayer::kNoMemory &&
      result != audio::ModPlayer::kNoOutput)
    std::abort();

  if (audio::ModuleComplete(file)) MixOneSecond(data, announced);
  return 0;
}
