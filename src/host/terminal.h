#pragma once
// The real front end: the emulated screen drawn on the user's terminal, keys
// decoded from it, real time, and the terminal put back as it was at the end.
#include <array>
#include <csignal>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace host {

class Terminal : public pc::Backend {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // False when there is no terminal to run on.
  bool Open();
  // Puts the terminal back: modes, colours, cursor; the last screen stays.
  void Restore();

  void Attach(pc::Machine& machine) override { machine_ = &machine; }
  int64_t NowNs() override;
  void SleepUntil(int64_t deadline_ns) override;
  void WaitForKey() override;
  void PollInput() override;
  void Beep() override;

 private:
  void Present(bool force_full = false);
  void Render(std::string& out, bool full);
  void Pump(int timeout_ms);
  void Decode(const uint8_t* data, std::size_t n);
  void FlushEscape();
  void Push(uint8_t ch, uint8_t scan);
  void WriteAll(const std::string& s);

  pc::Machine* machine_ = nullptr;
  int fd_ = -1;
  bool raw_ = false;
  int64_t start_ns_ = 0;
  int64_t last_present_frame_ = -1;
  bool painted_ = false;
  pc::TextCells shown_cells_;
  std::array<uint8_t, 768> shown_dac_{};
  std::string pending_;  // undecoded input bytes
  int64_t pending_since_ns_ = 0;
};

}  // namespace host
