/*
 * Plays a script of keys, waits and screen changes against a machine whose clock, now_ns_, moves
 * only in SleepUntil and WaitForScreen. The script methods merely append items; Deliver takes them
 * off the front once they are due, and HandOut passes them to the keyboard or flips hidden_. A
 * sleep presents a changed screen first, then advances the clock, delivers input and checks the
 * idle limit. While the screen is hidden, WaitForScreen drains the script instead. Attach must
 * have set machine_ before input is delivered or a frame presented.
 */
#include "support/headless.h"

#include <cstring>

namespace qmtest {

void HeadlessBackend::Type(std::string_view bytes) {
  for (char c : bytes) {
    const auto ch = static_cast<uint8_t>(c);
    Key({ch, pc::ScanCodeFor(ch)});
  }
}

void HeadlessBackend::Key(pc::KeyStroke key) {
  script_.push_back({Kind::kKey, key});
}

void HeadlessBackend::Break() {
  script_.push_back({Kind::kBreak, {}});
}

void HeadlessBackend::ToggleLock(uint8_t lock_bit) {
  // The lock bit travels in the key's ch field, where HandOut reads it back.
  script_.push_back({Kind::kLock, {lock_bit, 0}});
}

void HeadlessBackend::Paste(std::string_view bytes) {
  for (char c : bytes) {
    const auto ch = static_cast<uint8_t>(c);
    script_.push_back({Kind::kKey, {ch, pc::ScanCodeFor(ch)}, true});
  }
}

void HeadlessBackend::Wait(uint32_t ms) {
  // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
  script_.push_back({Kind::kWait, {}, false, static_cast<int64_t>(ms) * 1'000'000});
}

void HeadlessBackend::HideScreen() {
  script_.push_back({Kind::kHide, {}});
}

void HeadlessBackend::ShowScreen() {
  script_.push_back({Kind::kShow, {}});
}

bool HeadlessBackend::ScreenHidden() {
  // A hide that is due now must count, so the script is served before the answer.
  Deliver();
  return hidden_;
}

void HeadlessBackend::WaitForScreen() {
  while (hidden_ && !machine_->keyboard.BreakPending()) {
    // The loop relies on PowerOff not returning, since front() needs a non-empty script.
    if (script_.empty()) machine_->PowerOff(kScriptEnded);
    const Item item = script_.front();
    script_.pop_front();
    if (item.kind == Kind::kWait) {
      now_ns_ += item.wait_ns;
    } else {
      HandOut(item);
    }
  }
  if (!hidden_) LogFrame(now_ns_);  // the whole screen, shown again
  // Waits begun before the screen was hidden are dropped, and the idle time starts afresh.
  due_ns_ = last_activity_ns_ = now_ns_;
  Deliver();  // the script goes on from the moment the screen shows
}

void HeadlessBackend::HandOut(const Item& item) {
  switch (item.kind) {
    case Kind::kKey:
      machine_->keyboard.Press(item.key);
      break;
    case Kind::kBreak:
      machine_->keyboard.PressBreak();
      break;
    case Kind::kLock:
      machine_->keyboard.ToggleLock(item.key.ch);
      break;
    case Kind::kHide:
      hidden_ = true;
      break;
    case Kind::kShow:
      hidden_ = false;
      break;
    case Kind::kWait:
      break;
  }
}

bool HeadlessBackend::Deliver() {
  if (hidden_) return false;  // WaitForScreen hands out what comes while hidden
  bool delivered = false;
  while (!script_.empty() && now_ns_ >= due_ns_) {
    const Item item = script_.front();  // a copy: the item is popped below
    if (item.kind == Kind::kWait) {
      due_ns_ = now_ns_ + item.wait_ns;
      script_.pop_front();
      continue;
    }
    // A typed key stays at the front until the buffer is empty; a later call tries it again.
    if (item.kind == Kind::kKey && !item.paste && machine_->keyboard.HasKey()) break;
    HandOut(item);
    script_.pop_front();
    if (hidden_) return delivered;  // what follows comes while the machine stands still
    delivered = true;
    last_activity_ns_ = now_ns_;
    if (item.kind == Kind::kKey && !item.paste) break;
  }
  return delivered;
}

void HeadlessBackend::CheckIdle() {
  if (script_.empty() && now_ns_ - last_activity_ns_ > idle_limit_ns_) {
    machine_->PowerOff(kScriptEnded);
  }
}

bool HeadlessBackend::Changed() const {
  return shown_.ScreenChanged(*machine_) || shown_.LampsChanged(*machine_);
}

void HeadlessBackend::LogFrame(int64_t t_ns) {
  // Take comes first: Changed compares against this copy, and the frame's lamps, cells and palette
  // are read from it.
  shown_.Take(*machine_);
  pacer_.Presented(t_ns);
  pending_present_ = false;
  if (!keep_frames_) return;
  Frame f{t_ns, {}, {}, shown_.lamps()};
  if (keep_contents_) {
    f.cells = shown_.cells();
    f.dac = shown_.dac();
  }
  frames_.push_back(f);
}

int64_t HeadlessBackend::HiddenNs() {
  return now_ns_ - machine_->NowNs();
}

void HeadlessBackend::Present() {
  if (!Changed()) return;
  // Frames follow the machine's retrace, whose clock stood still while the screen was hidden.
  if (!pacer_.MayPresent(now_ns_, HiddenNs())) {
    pending_present_ = true;  // at most one frame per retrace; the rest waits
    return;
  }
  LogFrame(now_ns_);
}

void HeadlessBackend::SleepUntil(int64_t deadline_ns) {
  // The clock stands still here, so that only WaitForScreen lets time pass while hidden; a pending
  // break lifts this.
  if (hidden_ && !machine_->keyboard.BreakPending()) return;
  Present();
  if (pending_present_) {
    // A held-back frame is logged at its own retrace time, before the clock jumps past it. If the
    // deadline comes sooner, it stays pending for a later sleep.
    const int64_t next_frame = pc::FramePacer::NextFrameNs(now_ns_, HiddenNs());
    if (next_frame <= deadline_ns) LogFrame(next_frame);
  }
  if (deadline_ns > now_ns_) now_ns_ = deadline_ns;
  Deliver();
  CheckIdle();
}

void HeadlessBackend::WaitForKey() {
  if (hidden_) return;
  Present();
  if (Deliver()) return;
  if (!script_.empty() && due_ns_ > now_ns_) {
    SleepUntil(due_ns_);
    return;
  }
  if (machine_->keyboard.BreakPending()) return;
  // Nothing left to type: let the idle limit end the run.
  SleepUntil(now_ns_ + idle_limit_ns_ + 1);
}

void HeadlessBackend::PollInput() {
  Deliver();
}

}  // namespace qmtest
