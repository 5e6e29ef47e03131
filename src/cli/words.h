#pragma once
// The words of a command line, taken one at a time, each option's value
// right after it.
#include <cstddef>
#include <string>
#include <vector>

namespace cli {

class Words {
 public:
  explicit Words(const std::vector<std::string>& words) : words_(words) {}

  bool Done() const { return next_ >= words_.size(); }
  // The next word; only when !Done().
  const std::string& Next() { return words_[next_++]; }
  // The value of the option just taken: false when the line ends first.
  bool Value(std::string& out) {
    if (Done()) return false;
    out = words_[next_++];
    return true;
  }
  // The words not yet taken, which are then taken.
  std::vector<std::string> Rest() {
    std::vector<std::string> rest(words_.begin() + static_cast<std::ptrdiff_t>(next_),
                                  words_.end());
    next_ = words_.size();
    return rest;
  }

 private:
  const std::vector<std::string>& words_;
  std::size_t next_ = 0;
};

}  // namespace cli
