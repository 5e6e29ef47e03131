/*
 * Turns a Module into the bytes of a four-channel M.K. file. WriteMod appends every part to one
 * vector, so the order of its steps is the file layout. The ranges noted on the structs are the
 * caller's to keep, since values are masked or narrowed to fit their fields.
 */
#include "music/mod_writer.h"

#include <algorithm>

namespace music {
namespace {

constexpr uint16_t kPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1..B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2..B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3..B-3
};

void PutText(std::vector<uint8_t>& out, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

// High byte first, as the format wants whatever the host's byte order.
void PutWord(std::vector<uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void PutInstrumentHeader(std::vector<uint8_t>& out, const Instrument* ins) {
  if (ins == nullptr) {
    PutText(out, "", 22);
    PutWord(out, 0);
    out.push_back(0);
    out.push_back(0);
    PutWord(out, 0);
    PutWord(out, 1);
    return;
  }
  PutText(out, ins->name, 22);
  // Lengths and loop points count 16-bit words, hence the even data size.
  PutWord(out, ins->data.size() / 2);
  // The low nibble keeps the sign in two's complement: -1 becomes 0x0F.
  out.push_back(static_cast<uint8_t>(ins->finetune & 0x0F));
  out.push_back(ins->volume);
  if (ins->loop_length == 0) {
    PutWord(out, 0);
    // A loop one word long is the format's mark for no loop.
    PutWord(out, 1);
  } else {
    PutWord(out, ins->loop_start / 2);
    PutWord(out, ins->loop_length / 2);
  }
}

void PutCell(std::vector<uint8_t>& out, const Cell& c) {
  const uint16_t period = c.note >= 0 ? NotePeriod(c.note) : 0;
  // The instrument number is split around the 12-bit period. Note 12 (period 428, 0x1AC) on
  // instrument 2 with effect 0xC, param 0x20 gives 01 AC 2C 20.
  out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | (period >> 8)));
  out.push_back(static_cast<uint8_t>(period & 0xFF));
  out.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F)));
  out.push_back(static_cast<uint8_t>(c.param));
}

}  // namespace

uint16_t NotePeriod(int note) {
  return kPeriods[std::clamp(note, 0, 35)];
}

std::vector<uint8_t> WriteMod(const Module& module) {
  std::vector<uint8_t> out;
  PutText(out, module.title, 20);
  for (int i = 0; i < kInstruments; ++i) {
    const bool used = i < static_cast<int>(module.instruments.size());
    PutInstrumentHeader(out, used ? &module.instruments[static_cast<std::size_t>(i)] : nullptr);
  }
  out.push_back(static_cast<uint8_t>(module.order.size()));
  out.push_back(0);  // restart position: the first
  for (std::size_t i = 0; i < 128; ++i)
    out.push_back(i < module.order.size() ? module.order[i] : 0);
  PutText(out, "M.K.", 4);
  // No pattern count is stored; players derive it from the highest number in the order table.
  for (const Pattern& pattern : module.patterns) {
    for (const auto& row : pattern) {
      for (const Cell& cell : row) PutCell(out, cell);
    }
  }
  for (const Instrument& ins : module.instruments) {
    for (int8_t v : ins.data) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace music
