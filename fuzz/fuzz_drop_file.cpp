// The DOOR32.SYS reader and what the door makes of it, on whatever bytes the
// fuzzer makes: the file goes through the door's own reader (from a memory
// file, as a BBS's node directory would hold it) and becomes a session. The
// reader must keep to its bound and read lines ended by CR LF and by LF
// alike; the session's
// times must stay within a day and never mean "no limit" by accident.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQM_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_drop_file
//   ./build-fuzz/fuzz/fuzz_drop_file
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "door/options.h"

namespace {

bool SameDrop(const door::DropFile& a, const door::DropFile& b) {
  return a.comm_type == b.comm_type && a.handle == b.handle && a.baud == b.baud &&
         a.bbs_name == b.bbs_name && a.user_number == b.user_number && a.real_name == b.real_name &&
         a.alias == b.alias && a.security_level == b.security_level &&
         a.minutes_left == b.minutes_left && a.emulation == b.emulation && a.node == b.node;
}

// The lines of the text without any CR, ended by LF or by CR LF.
std::string WithLineEnds(std::string_view text, std::string_view eol) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += eol;
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// The whole way from the file to the session, with the caller on standard
// input and output (so that no descriptor the drop file names is touched).
void Resolve(std::string_view text) {
  const int fd = memfd_create("DOOR32.SYS", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string error;
  const auto options = door::ParseDoorOptions({"-d", path, "--stdio"}, &error);
  const auto session = options ? door::ResolveDoorSession(*options, &error) : std::nullopt;
  close(fd);
  if (text.size() > door::kMaxDropFileBytes && session) std::abort();
  if (!session) return;
  const door::DoorTiming& t = session->timing;
  if (t.time_left_ns < 0 || t.time_left_ns > door::kLongestTimeNs) std::abort();
  if (session->caller.minutes_left != 0 && t.time_left_ns == 0) std::abort();
  if (t.bytes_per_second < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lf = door::ParseDoor32Sys(WithLineEnds(text, "\n"));
  const auto crlf = door::ParseDoor32Sys(WithLineEnds(text, "\r\n"));
  if (lf.has_value() != crlf.has_value()) std::abort();
  if (lf && !SameDrop(*lf, *crlf)) std::abort();
  Resolve(text);
  return 0;
}
