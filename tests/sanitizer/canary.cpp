// Deliberate faults, one per argument, so the suite can show that the
// sanitizer build really stops on a report instead of printing it and going on.
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  volatile int index = 8;
  if (std::strcmp(argv[1], "heap") == 0) {
    std::vector<char> v(8);
    v.data()[index] = 1;  // one past the end
    std::printf("%d\n", v[0]);
  } else if (std::strcmp(argv[1], "overflow") == 0) {
    volatile int big = std::numeric_limits<int>::max();
    const int sum = big + index;  // signed overflow
    std::printf("%d\n", sum);
  } else if (std::strcmp(argv[1], "shift") == 0) {
    volatile int by = 40;
    const int shifted = 1 << by;
    std::printf("%d\n", shifted);
  } else if (std::strcmp(argv[1], "float") == 0) {
    volatile double seconds = 1e29;
    const auto ns = static_cast<long long>(seconds * 1e9);  // far past 64 bits
    std::printf("%lld\n", ns);
  } else if (std::strcmp(argv[1], "truncation") == 0) {
    volatile int wide = 300;
    const unsigned char narrow = wide;  // loses its value
    std::printf("%d\n", narrow);
  } else if (std::strcmp(argv[1], "leak") == 0) {
    char* p = new char[64];
    p[0] = 1;
    std::printf("%d\n", p[0]);
    p = nullptr;
  }
  std::printf("no report\n");
  return 0;
}
