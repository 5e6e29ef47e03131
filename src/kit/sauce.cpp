/*
 * Splits a file into its picture bytes and the decoded SAUCE record, working back from the end.
 * The content is a view into the caller's bytes, which must outlive it.
 */
#include "kit/sauce.h"

namespace kit {
namespace {

constexpr std::size_t kCommentLineBytes = 64;
constexpr std::string_view kCommentId = "COMNT";

// Low byte first: bytes 80 and 0 give 80.
uint16_t Word(std::string_view record, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(record[at]) |
                               (static_cast<uint8_t>(record[at + 1]) << 8));
}

uint8_t Byte(std::string_view record, std::size_t at) {
  return static_cast<uint8_t>(record[at]);
}

}  // namespace

SaucedFile SplitSauce(std::string_view file) {
  if (file.size() < kSauceBytes || !file.substr(file.size() - kSauceBytes).starts_with("SAUCE"))
    return {file, std::nullopt};
  const std::string_view record = file.substr(file.size() - kSauceBytes);
  Sauce sauce;
  sauce.data_type = Byte(record, 94);
  sauce.file_type = Byte(record, 95);
  sauce.tinfo1 = Word(record, 96);
  sauce.tinfo2 = Word(record, 98);
  sauce.flags = Byte(record, 105);
  std::string_view content = file.substr(0, file.size() - kSauceBytes);
  const std::size_t comment_bytes = kCommentId.size() + kCommentLineBytes * Byte(record, 104);
  // Two comment lines take 5 + 2 * 64 = 133 bytes. They are cut only if "COMNT" stands exactly
  // there; otherwise the content keeps everything before the record.
  if (Byte(record, 104) > 0 && content.size() >= comment_bytes &&
      content.substr(content.size() - comment_bytes).starts_with(kCommentId))
    content.remove_suffix(comment_bytes);
  return {content, sauce};
}

}  // namespace kit
