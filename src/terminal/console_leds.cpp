/*
 * Drives the LEDs of a Linux virtual console from the emulated lock bits; elsewhere Open fails and
 * Show does nothing. Open must succeed before Show has any effect. A process-wide flag records
 * that the LEDs were taken, so a signal handler can hand them back without the object.
 */
#include "terminal/console_leds.h"

#include <sys/ioctl.h>

#include <atomic>

#include "pc/keyboard.h"

#if defined(__linux__)
#include <linux/kd.h>
#endif

namespace term {
namespace {

std::atomic<bool> g_leds_taken{false};

}  // namespace

uint8_t ConsoleLeds::LedBits(uint8_t lamps) {
#if defined(__linux__)
  uint8_t bits = 0;
  if ((lamps & pc::kbflag::kScrollLock) != 0) bits |= LED_SCR;
  if ((lamps & pc::kbflag::kNumLock) != 0) bits |= LED_NUM;
  if ((lamps & pc::kbflag::kCapsLock) != 0) bits |= LED_CAP;
  return bits;
#else
  return lamps;
#endif
}

bool ConsoleLeds::Open(int fd) {
#if defined(__linux__)
  char type = 0;
  if (ioctl(fd, KDGKBTYPE, &type) != 0) return false;  // not a virtual console
  char leds = 0;
  if (ioctl(fd, KDGETLED, &leds) != 0) return false;
  // Setting them to what they show tells whether we may.
  if (ioctl(fd, KDSETLED, static_cast<unsigned long>(leds)) != 0) return false;
  fd_ = fd;
  shown_ = -1;
  g_leds_taken = true;
  return true;
#else
  (void)fd;
  return false;
#endif
}

void ConsoleLeds::Show(uint8_t lamps) {
#if defined(__linux__)
  if (fd_ < 0) return;
  const int bits = LedBits(lamps);
  if (bits == shown_) return;
  // A failed call leaves shown_ as it was, so the next Show tries again.
  if (ioctl(fd_, KDSETLED, static_cast<unsigned long>(bits)) == 0) {
    shown_ = bits;
    g_leds_taken = true;
  }
#else
  (void)lamps;
#endif
}

void ConsoleLeds::Release() {
  if (fd_ < 0) return;
  ReleaseFromSignal(fd_);
  fd_ = -1;
}

// The exchange clears the flag as it reads it, so a second call sends nothing until Open or Show
// takes the LEDs again.
void ConsoleLeds::ReleaseFromSignal(int fd) {
#if defined(__linux__)
  // Any value above 7 gives the LEDs back to the keyboard's lock state.
  if (g_leds_taken.exchange(false)) ioctl(fd, KDSETLED, 0xFFUL);
#else
  (void)fd;
#endif
}

}  // namespace term
