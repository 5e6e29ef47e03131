#pragma once
// Where the music module is found. The program names it without a directory,
// so a module in the current directory is the one it plays; when there is
// none there, the installed one is taken.
#include <string>
#include <vector>

namespace audio {

// The directories an installed module may lie in, for a program at
// executable_path: the data directory relative to the executable (a tree
// that was moved after it was installed), the executable's own directory (the
// build tree, or a directory that keeps program and module together) and the
// data directory the program was built for.
std::vector<std::string> ModuleDirsFor(const std::string& executable_path);
// The same for this process's own executable.
std::vector<std::string> InstalledModuleDirs();

// The file to open for the module `name`: `name` itself when it holds a
// directory or is there in the current directory (whatever it is: the program
// judges it), else the first of dirs that holds it, else `name` (so that the
// player reports it missing).
std::string LocateModule(const std::string& name, const std::vector<std::string>& dirs);

}  // namespace audio
