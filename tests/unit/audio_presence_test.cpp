#include "audio/audio_presence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "audio/sound_card_slot.h"
#include "support/headless.h"

namespace {

TEST(CardPlace, ReadsBaseAndLineOrNone) {
  struct Case {
    const char* text;
    bool valid;
    bool present = false;
    uint16_t base = 0;
    uint8_t line = 0;
  } cases[] = {
      {"220,5", true, true, 0x220, 5},
      {"280,7", true, true, 0x280, 7},
      {"2a0,10", true, true, 0x2A0, 10},
      {"210,15", true, true, 0x210, 15},
      {"none", true, false, 0, 0},
      {"", false},
      {"220", false},
      {",5", false},
      {"220,", false},
      {"220,16", false},
      {"2200,5", false},
      {"22g,5", false},
      {"220,5x", false},
      {"220,-1", false},
      {"NONE", false},
  };
  for (const Case& c : cases) {
    const auto place = audio::ParseCardPlace(c.text);
    ASSERT_EQ(place.has_value(), c.valid) << '"' << c.text << '"';
    if (!place) continue;
    EXPECT_EQ(place->present, c.present) << c.text;
    if (!c.present) continue;
    EXPECT_EQ(place->base, c.base) << c.text;
    EXPECT_EQ(place->line, c.line) << c.text;
  }
}

// The test's own copy of an environment setting, put back when it ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AudioOutput, PresentExactlyWhenTheOutputOpens) {
  {
    const ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
    EXPECT_FALSE(audio::AudioOutputAvailable());
  }
  {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    EXPECT_TRUE(audio::AudioOutputAvailable()) << "SDL's dummy output always opens";
  }
}

// The slot answers as the DSP of its place when an output opens, looked at
// only once the program touches the card's ports, and floats otherwise; its
// ports float again once it is taken out.
TEST(SoundCardSlot, HoldsACardExactlyWhenTheOutputOpens) {
  struct Case {
    const char* driver;
    uint8_t status;  // the write-buffer status read at base + 0xC
  } cases[] = {{"dummy", 0x7F}, {"nonexistent", 0xFF}};
  for (const Case& c : cases) {
    const ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    qmtest::HeadlessBackend backend;
    pc::Machine machine(backend);
    auto slot = std::make_unique<audio::SoundCardSlot>(machine, audio::CardPlace{true, 0x240, 7});
    EXPECT_EQ(machine.In(0x22C), 0xFF) << c.driver << ": nothing at 220";
    EXPECT_EQ(machine.In(0x24C), c.status) << c.driver;
    slot.reset();
    EXPECT_EQ(machine.In(0x24C), 0xFF) << c.driver << ": the slot taken out";
  }
}

}  // namespace
