/*
 * Draws the start-up screen that looks for a sound card and records the outcome in the program
 * state. The port probe decides SoundOn, which selects either the address and IRQ tests or two
 * skipped fields. The drawing depends on order: several lines are placed only by where the
 * previous output left the cursor, while values are written back into their fields by fixed
 * coordinates.
 */
#include "sound/detection_screen.h"

#include <string>
#include <string_view>

#include "core/program.h"
#include "screen/pipe_text.h"
#include "sound/sb_probe.h"

namespace qm {
namespace {

// Texts in code page 437: 0xFA is the middle dot, 0xF9 the bullet, 0xCD the
// double horizontal line.
constexpr std::string_view kBanner =
    "|Dv1 |c\xFA|CQM|c\xFA |B\xF9|CS|B\xF9|CO|B\xF9|CU|B\xF9|CN|B\xF9|CD "
    "|B\xF9|CS|B\xF9|CY|B\xF9|CS|B\xF9|CT|B\xF9|CE|B\xF9|CM|B\xF9  |D(15-NOV-94) \r";
// With the trailing space the rule takes 79 columns, one short of the screen's 80.
constexpr int kRuleLength = 78;
constexpr uint8_t kDoubleLine = 0xCD;

constexpr std::string_view kDetectingSoundCard = "|WD|Me|mt|Decting |WS|Mo|mu|Dnd |WC|Ma|mr|Dd ";
constexpr std::string_view kSpinnerBrackets = "[ ]";
constexpr uint8_t DetectSpinnerFrames[] = {0xB3, '/', 0xC4, '\\'};
constexpr int kSpinnerSteps = 43;
constexpr std::string_view kCardDetected = "|W.|w.|D.. |WS|Co|cu|Bn|bdBla|Bs|ct|Ce|Wr Detected \r";
constexpr std::string_view kNoCardDetected = " No Sound Card Detected";

constexpr std::string_view kAddressLabel = "|WS|Mo|mu|DndBlaster |WA|Md|md|Dress ";
constexpr std::string_view kIrqLabel = "|WS|Mo|mu|DndBlaster |WI|MR|mQ     ";
constexpr std::string_view kValueField = "[          ]";
constexpr std::string_view kTestingLine = "|WT|Ce|csting...\r";
constexpr std::string_view kTesting = "|WT|Ce|csting...";
// Ten blanks, exactly the inside of a value field, so the brackets survive when a value is wiped.
constexpr std::string_view kBlankValue = "|D          ";
constexpr std::string_view kSkipped = "|WS|Ck|cipped...";

constexpr std::string_view kModeLabel = "|WD|Me|mt|Decting |WO|ME|m/|DDMPI    ";
constexpr std::string_view kModeBlankOut = "[         ]";
constexpr std::string_view kRealMode = "|WR|Ce|cal |WM|Co|cde\r";
constexpr std::string_view kMixingLabel = "|WS|Mo|mu|Dnd |WM|Mi|mx|Ding         ";
constexpr std::string_view kMixingRate = "20000";
constexpr std::string_view kInitializingMusic = "|WI|Gn|gi|Dtializing |WM|Gu|gs|Dic ... ";

// The labels in front of the fields show 21 characters, as colour codes take no room. The bracket
// is then in column 22 and the value starts in 23.
constexpr uint8_t kValueColumn = 23;
constexpr uint8_t kResultColumn = 26;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kWhite = 15;

std::string Rule() {
  return "|D" + std::string(kRuleLength, static_cast<char>(kDoubleLine)) + " \r";
}

// Draws 43 frames of 30 ms, about 1.3 seconds. DetectSpinStep runs from 1 to 4 and is advanced
// before use, hence the minus one in the index; it lives in the program state, so another run
// would go on from the last frame.
void SpinWhileDetecting(Program& p) {
  ProgramState& s = p.state;
  s.StepCount = 1;
  for (;;) {
    if (++s.DetectSpinStep > 4) s.DetectSpinStep = 1;
    p.con.GotoXY(kValueColumn, 3);
    p.con.WriteLine(std::string(1, static_cast<char>(DetectSpinnerFrames[s.DetectSpinStep - 1])));
    p.con.Delay(30);
    if (s.StepCount == kSpinnerSteps) break;
    ++s.StepCount;
  }
}

// Sets SoundDevice and SoundOn together so that they agree. Both branches end row 3 with a line
// break, which puts the address label on row 4.
void ReportCard(Program& p, bool found) {
  ProgramState& s = p.state;
  if (found) {
    s.SoundDevice = MusicPlayer::kSoundBlaster;
    s.SoundOn = true;
    p.con.GotoXY(kResultColumn, 3);
    WritePiped(p.con, kCardDetected);
  } else {
    s.SoundDevice = MusicPlayer::kNoDevice;
    s.SoundOn = false;
    WriteAt(p.con, kResultColumn, 3, kLightCyan, kNoCardDetected);
  }
}

// Ends with a line break, so two calls in a row fill two rows without positioning.
void WriteLabelledField(Program& p, std::string_view label) {
  SetColor(p.con, kWhite);
  WritePiped(p.con, label);
  SetColor(p.con, kLightGrey);
  p.con.WriteLine(kValueField);
}

// The blanking text also switches to dark grey, and the value is then written in that colour.
void ShowValue(Program& p, uint8_t row, const std::string& value) {
  p.con.GotoXY(kValueColumn, row);
  WritePiped(p.con, kBlankValue);
  p.con.GotoXY(kValueColumn, row);
  p.con.WriteLine(value);
}

// Needs a found card, since it shows the base port. The address is already known when its
// one-second "Testing..." appears; the pause is only for the viewer.
void TestCard(Program& p) {
  p.con.GotoXY(kValueColumn, 4);
  WritePiped(p.con, kTestingLine);
  p.con.Delay(1000);
  ShowValue(p, 4, HexStr(p.probe.SbBasePort, 3));
  // Has to come before SbIrq is shown below; the probe runs before row 5 says "Testing...".
  FindSbIrq(p);
  p.con.GotoXY(kValueColumn, 5);
  SetColor(p.con, kDarkGrey);
  WritePiped(p.con, kTesting);
  p.con.Delay(1000);
  ShowValue(p, 5, std::to_string(p.probe.SbIrq));
}

void SkipCardTests(Program& p) {
  SetColor(p.con, kDarkGrey);
  p.con.GotoXY(kValueColumn, 4);
  WritePiped(p.con, kSkipped);
  p.con.GotoXY(kValueColumn, 5);
  WritePiped(p.con, kSkipped);
}

// Nothing is measured here: the mode is a fixed text shown after a half-second pause.
void ShowProcessorMode(Program& p) {
  SetColor(p.con, kWhite);
  p.con.GotoXY(1, 7);
  WritePiped(p.con, kModeLabel);
  SetColor(p.con, kLightGrey);
  p.con.Write(kValueField);
  p.con.GotoXY(kValueColumn, 7);
  WritePiped(p.con, kTesting);
  p.con.Delay(500);
  p.con.GotoXY(kValueColumn, 7);
  SetColor(p.con, kLightGrey);
  // Starts one column inside the field, so its closing bracket lands on the field's own in column
  // 33. Its opening bracket, in column 23, is then covered by the first letter of the mode text.
  p.con.WriteLine(kModeBlankOut);
  SetColor(p.con, kDarkGrey);
  p.con.GotoXY(kValueColumn, 7);
  WritePiped(p.con, kRealMode);
}

// The label has no position of its own: it lands on row 8 because the mode text ended row 7 with a
// line break.
void ShowMixingRate(Program& p) {
  WriteLabelledField(p, kMixingLabel);
  SetColor(p.con, kDarkGrey);
  p.con.GotoXY(kValueColumn, 8);
  p.con.WriteLine(kMixingRate);
}

}  // namespace

void RunDetectionScreen(Program& p) {
  Console& con = p.con;
  con.HideCursor();
  p.state.SoundDevice = MusicPlayer::kNoDevice;
  // Cleared in the attribute the console holds now; the banner and the rule
  // keep that background, everything from row 3 on is on black.
  con.ClrScr();
  con.GotoXY(1, 1);
  WritePiped(con, kBanner);
  WritePiped(con, Rule());
  con.Delay(500);
  con.TextBackground(0);

  con.GotoXY(1, 3);
  WritePiped(con, kDetectingSoundCard);
  SetColor(con, kLightGrey);
  con.Write(kSpinnerBrackets);
  SetColor(con, kDarkGrey);
  // The animation runs to its end before the port probe is called, so its length says nothing
  // about the probe.
  SpinWhileDetecting(p);
  ReportCard(p, FindSbPort(p));

  WriteLabelledField(p, kAddressLabel);
  WriteLabelledField(p, kIrqLabel);
  if (p.state.SoundOn) {
    TestCard(p);
  } else {
    SkipCardTests(p);
  }

  ShowProcessorMode(p);
  ShowMixingRate(p);
  SetColor(con, kWhite);
  // The cursor is already on row 9 after the mixing rate, so this leaves that row empty and puts
  // the music line on row 10.
  con.WriteLine();
  WritePiped(con, kInitializingMusic);
  con.Delay(1500);
}

}  // namespace qm
