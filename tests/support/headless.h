#pragma once
// A machine with no terminal: virtual time that advances instantly, a
// scripted keyboard and a log of every presented frame with its time.
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/presentation.h"
#include "support/memory_files.h"

namespace qmtest {

class HeadlessBackend : public pc::Backend {
 public:
  HeadlessBackend() = default;
  // A machine whose files are kept with these file services (a disk).
  explicit HeadlessBackend(pc::FileService& files) : files_(&files) {}
  // Exit code of a run that stopped because the script ran out and the
  // program then waited longer than the idle limit.
  static constexpr int kScriptEnded = -1;

  struct Frame {
    int64_t time_ns;
    pc::TextCells cells;
    std::array<uint8_t, 768> dac;
    uint8_t lamps;
  };

  // Scripted input. Keys are handed to the keyboard one at a time, whenever
  // the program looks at the keyboard or sleeps and the buffer is empty, so a
  // script types like a user who waits for each key to be taken.
  void Type(std::string_view bytes);  // each byte a key with its usual scan code
  void Key(pc::KeyStroke key);
  void Extended(uint8_t scan) { Key({0, scan}); }
  void Break();                        // Ctrl-Break at this point of the script
  void ToggleLock(uint8_t lock_bit);   // a lock key at this point of the script
  void Paste(std::string_view bytes);  // all at once, however full the buffer
  void Wait(uint32_t ms);              // the next item comes no sooner than this after the last
  // The window is made too small for the screen at this point of the script,
  // and large enough again at ShowScreen. Meanwhile the machine stands still:
  // the items between are handed out at once (Wait lets the user's time pass,
  // keys go into the buffer), and the whole screen is presented when it shows.
  void HideScreen();
  void ShowScreen();
  // Stop the run once the script is used up and the program has gone on for this long.
  void SetIdleLimit(uint32_t ms) { idle_limit_ns_ = static_cast<int64_t>(ms) * 1'000'000; }
  bool ScriptDone() const { return script_.empty(); }
  // Keep only the times of frames, not their contents (for long runs).
  void SetKeepFrameContents(bool keep) { keep_contents_ = keep; }
  // Keep no frame log at all (for very long runs); frames are still paced.
  void SetKeepFrames(bool keep) { keep_frames_ = keep; }

  const std::vector<Frame>& Frames() const { return frames_; }
  int64_t NowNs() override { return now_ns_; }

  void Attach(pc::Machine& machine) override { machine_ = &machine; }
  void SleepUntil(int64_t deadline_ns) override;
  void WaitForKey() override;
  void PollInput() override;
  bool ScreenHidden() override;
  void WaitForScreen() override;
  void Beep() override { ++beeps_; }
  int Beeps() const { return beeps_; }
  // The machine's files are kept in memory unless it is given others (a disk).
  pc::FileService& Files() override { return *files_; }
  void UseFiles(pc::FileService& files) { files_ = &files; }
  const MemoryFiles& FilesInMemory() const { return memory_; }

 private:
  enum class Kind { kKey, kBreak, kLock, kWait, kHide, kShow };
  struct Item {
    Kind kind;
    pc::KeyStroke key;
    bool paste = false;
    int64_t wait_ns = 0;
  };

  void Present();
  int64_t HiddenNs();  // how far the machine's clock is behind ours
  void LogFrame(int64_t t_ns);
  bool Deliver();                  // hands out what is due now; true when something was handed out
  void HandOut(const Item& item);  // a key, a break, a lock key, or the screen hidden or shown
  void CheckIdle();
  bool Changed() const;

  pc::Machine* machine_ = nullptr;
  std::deque<Item> script_;
  int64_t now_ns_ = 0;
  int64_t due_ns_ = 0;  // the next item is not handed out before this time
  int64_t last_activity_ns_ = 0;
  int64_t idle_limit_ns_ = 30'000'000'000;
  bool pending_present_ = false;
  bool keep_contents_ = true;
  bool keep_frames_ = true;
  std::vector<Frame> frames_;
  pc::ShownScreen shown_;
  pc::FramePacer pacer_;
  int beeps_ = 0;
  MemoryFiles memory_;
  pc::FileService* files_ = &memory_;
  bool hidden_ = false;
};

}  // namespace qmtest
