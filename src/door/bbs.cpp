#include "door/bbs.h"

#include <algorithm>
#include <cctype>

namespace door {
namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// ENiGMA½ writes its board's name on line 4, and always these: telnet with
// no handle, 115200 baud, 546 minutes.
bool EnigmaFixedValues(const DropFile& d) {
  return d.comm_type == DropFile::kTelnet && d.handle == -1 && d.baud == 115200 &&
         d.minutes_left == 546;
}

}  // namespace

Bbs BbsOfDropFile(const DropFile& drop) {
  const std::string software = Lower(drop.bbs_name);
  // Searching backwards from position 0 matches only at the very start: "Synchronet 3" counts, "My
  // Synchronet" does not.
  if (software.rfind("synchronet", 0) == 0) return Bbs::kSynchronet;
  if (software.find("enigma") != std::string::npos || EnigmaFixedValues(drop)) return Bbs::kEnigma;
  return Bbs::kUnknown;
}

const char* BbsName(Bbs bbs) {
  switch (bbs) {
    case Bbs::kSynchronet:
      return "Synchronet";
    case Bbs::kEnigma:
      // UTF-8 bytes of the one-half sign.
      return "ENiGMA\xC2\xBD";
    case Bbs::kUnknown:
      break;
  }
  return "an unknown BBS";
}

}  // namespace door
