#pragma once
// The built-in application generator as a kit: the files of assets/ (its
// settings, pictures and logo) and the music module, carried in the program
// byte for byte.
#include "kit/kit.h"
#include "kit/kit_files.h"

namespace kit {

const MemoryKitFiles& BuiltinKitFiles();

// The built-in kit as the program runs it, read once. Its music is
// QM_MUSIC.DAT, found where the program looks for its own.
const Kit& BuiltinKit();

}  // namespace kit
