/*
 * Builds the suffix of a temporary file name and takes such a name apart again. The parser strips
 * fixed parts from the right, so the original name may itself contain dots.
 */
#include "pc/files.h"

namespace pc {

std::string TemporarySuffixFor(long pid, uint64_t random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits(16, '0');
  // Fills from the right, lowest four bits first: 0x1f gives fourteen zeros and then 1f.
  for (int i = 15; i >= 0; --i, random >>= 4)
    digits[static_cast<std::size_t>(i)] = kHex[random & 15];
  std::string suffix(".");
  suffix.append(std::to_string(pid)).append(".").append(digits).append(".tmp");
  return suffix;
}

std::optional<TemporaryName> ParseTemporaryName(std::string_view file_name) {
  constexpr std::string_view kTail = ".tmp";
  constexpr std::size_t kRandomDigits = 16;
  if (!file_name.ends_with(kTail)) return std::nullopt;
  file_name.remove_suffix(kTail.size());
  if (file_name.size() < kRandomDigits + 1) return std::nullopt;
  const std::string_view random = file_name.substr(file_name.size() - kRandomDigits);
  if (random.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  file_name.remove_suffix(kRandomDigits);
  if (!file_name.ends_with('.')) return std::nullopt;
  file_name.remove_suffix(1);
  // With QM_DIST.APP.123 left, the last dot splits off process 123 and leaves QM_DIST.APP; a dot
  // at 0 would mean an empty name.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view pid = file_name.substr(dot + 1);
  // Nine digits reach at most 999999999, which fits even a 32-bit long.
  if (pid.empty() || pid.size() > 9 ||
      pid.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  TemporaryName t{std::string(file_name.substr(0, dot)), 0};
  for (char c : pid) t.pid = t.pid * 10 + (c - '0');
  if (t.pid <= 0) return std::nullopt;
  return t;
}

}  // namespace pc
