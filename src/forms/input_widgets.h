#pragma once
// The five pieces every form is built from: the spinning key wait, the text
// and phone fields, the fading label and the blanking of the question area.
// Labels and fields write into the open answer file as they draw.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct Program;

// Turns the spinner at the cursor until a key is waiting, then reads it.
uint8_t WaitKeySpinning(Program& p, uint8_t frame_ms);
// Free text at the cursor, at most limit - 1 characters; ends the answer line.
std::string ReadTextField(Program& p, uint8_t limit);
// A phone number NNN-NNN-NNNN at the cursor, dashes added; ends the answer line.
std::string ReadPhoneField(Program& p);
// Starts an answer line with the label, then brightens the label in place.
void ShowLabel(Program& p, uint8_t column, uint8_t row, std::string_view text);
// Blanks columns 15 to 67 of rows 4 to 18.
void ClearQuestionArea(Program& p);

}  // namespace qm
