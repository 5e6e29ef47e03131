#pragma once
// The keyboard LEDs of a Linux virtual console, made to show the emulated
// flag byte's lock lamps, and handed back to the keyboard afterwards.
#include <cstdint>

namespace term {

class ConsoleLeds {
 public:
  ~ConsoleLeds() { Release(); }

  // True when fd is a Linux virtual console that lets us set its LEDs.
  bool Open(int fd);
  bool Active() const { return fd_ >= 0; }
  // Lamps as the flag byte's lock bits (Scroll 0x10, Num 0x20, Caps 0x40).
  void Show(uint8_t lamps);
  // The LEDs follow the keyboard's own lock state again.
  void Release();
  // After a stop: the LEDs were handed back; take them again at the next Show.
  void Retake() { shown_ = -1; }
  // The same, from a fatal-signal handler.
  static void ReleaseFromSignal(int fd);

  // The console's LED bits for the flag byte's lock bits.
  static uint8_t LedBits(uint8_t lamps);

 private:
  int fd_ = -1;
  int shown_ = -1;
};

}  // namespace term
