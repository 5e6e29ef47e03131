#pragma once
// The built-in application generator as a kit: the files of assets/ (its
// settings, pictures and logo) and the music module, carried in the program
// byte for byte.
#include "kit/kit_files.h"

namespace kit {

const MemoryKitFiles& BuiltinKitFiles();

}  // namespace kit
