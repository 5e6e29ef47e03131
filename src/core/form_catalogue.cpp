/*
 * Holds the built-in forms as constant tables of steps and derives from them the byte layout of
 * each answer file. One table serves both uses: FormOf and ContactSteps give out the steps, while
 * AnswerFileLayout turns the same steps into fixed bytes and answer places. A change to a step
 * therefore changes the expected file too. KitFormLayout does the same for a kit's forms, whose
 * steps come from the kit instead of these tables.
 */
#include "core/form_catalogue.h"

#include <array>

#include "assets/logo.h"
#include "core/answer_writer.h"

namespace qm {
namespace {

// The step keeps a view of the text, not a copy, so the text must outlive the table; string
// literals do.
constexpr Step L(uint8_t row, std::string_view text) {
  return {Op::kLabel, row, text};
}
constexpr Step G(uint8_t row) {
  return {Op::kGoto, row};
}
constexpr Step T(uint8_t limit) {
  return {Op::kText, limit};
}
constexpr Step E{Op::kEndLine};
constexpr Step I{Op::kIndent};
constexpr Step P{Op::kPhone};

// clang-format off
constexpr Step ContactBlock[] = {
    L(4, "Real Name      \xFE "), T(35),
    L(5, "Handle/Alias   \xFE "), T(35),
    L(6, "City           \xFE "), T(15),
    L(7, "Voice Number   \xFE "), P,
    L(8, "Data/Fax/Beep? \xFE "), P,
    L(9, "BBS Name       \xFE "), T(35),
    L(10, "BBS Number     \xFE "), P,
    L(11, "BBS VNET@Node  \xFE "), T(15),
    L(12, "Online Meggage \xFE "), T(5),
};

constexpr std::string_view kAgreeAreas1 = "Do you agree to Create The Quillmarstone Areas on";
// The blank after \xFE also ends the escape: a hex digit in its place would be read as part of the
// number.
constexpr std::string_view kAgreeAreas2 = "your BBS System? [Yes/No] \xFE ";
constexpr std::string_view kAgreeCall1 = "Do you agree to Call Ashfallow atleast once a week";
constexpr std::string_view kAgreeCall2 = "to Download the newest Releases [Yes/No] \xFE ";

// A field writes its own line end, so the E that follows one leaves an empty line, while the E
// between two labels only ends the first label's line. The file thus gets an empty line, row 14's
// text, then row 15's text with its answer.
constexpr Step AgreementBlock[] = {
    E, L(14, kAgreeAreas1), E, L(15, kAgreeAreas2), T(4),
    E, L(17, kAgreeCall1), E, L(18, kAgreeCall2), T(4),
};

// The composer form asks the same two questions as single answer lines.
constexpr Step CompAgreementBlock[] = {
    L(14, kAgreeAreas1), L(15, kAgreeAreas2), T(4),
    L(17, kAgreeCall1), L(18, kAgreeCall2), T(4),
};

// This form asks nothing after the agreements; its file ends with one empty line.
constexpr Step DistClosing[] = {E};

constexpr Step ProgSkills[] = {
    E, L(4, "What Programming Languages do you Program in .."), G(5), E, I, T(50),
    E, L(6, "How did you learn to Program in Those Languages."), G(7), E, I, T(50),
    E, L(8, "Rate your Skills [Next 2 Lines Used for this]! "), G(9), E, I, T(50), G(10), E, I, T(50),
    E, L(12, "Whats the Basis of your Skills Example: Are you a"), E, L(13, "\"IF .. THEN ..\" or \"Mov, 4001h\" person?"), G(14), E, I, T(50),
    E, L(15, "Do you Agree to Release atleast 3 Small Utils A"), E, L(16, "Month or 1 Big Util a Month [Yes/No] \xFE "), I, T(4), E,
};

// The answer to row 13 is preceded by an indent and the one to row 16 is not. Such differences are
// bytes in the file, so evening them out would change the layout that files are matched against.
constexpr Step VscrSkills[] = {
    E, L(4, "How long have you Been Scripting? .."), G(5), E, I, T(50),
    E, L(6, "Name a Few of your Scripts Released Recently...."), G(7), E, I, T(50),
    E, L(8, "Rate your Skills [Next 2 Lines Used for this]! "), G(9), E, I, T(50), G(10), E, I, T(50),
    E, L(12, "Do you have any Artistic Ability to Create GOOD"), E, L(13, "looking scripts? [Yes/No] \xFE "), I, T(50),
    E, L(15, "Do you Agree to Release atleast 3 Small Scripts A"), E, L(16, "Month or 1 Large Script a Month [Yes/No] \xFE "), T(4), E,
};

constexpr Step MultSkills[] = {
    E, L(4, "How did you learn to write MultiTasking Software .."), G(5), E, I, T(50),
    E, L(6, "Can you write Window or OS2 Utilities?"), G(7), E, I, T(50),
    E, L(8, "Explain the Extent of your Skills [2 Lines] "), G(9), E, I, T(50), G(10), E, I, T(50),
    E, L(12, "Can you write Software unter OS/2? v2.1 and New"), E, L(13, "OS/2 Warp v3.x? [Yes/No] \xFE "), I, T(50),
    E, L(15, "Do you Agree to Release atleast 2 Small Util A"), E, L(16, "Month or 1 Large Utility a Month [Yes/No] \xFE "), T(4), E,
};

// No empty line between the agreements and the first question here.
constexpr Step GrpxSkills[] = {
    L(4, "What Resolution Modes can you Code in? .."), G(5), E, I, T(50),
    E, L(6, "Can you program in Extended Modes [TrueColor]..."), G(7), E, I, T(50),
    E, L(8, "Rate your Skills [Next 2 Lines Used for this]! "), G(9), E, I, T(50), G(10), E, I, T(50),
    E, L(12, "Can you Display Pics Encoded as \"OBJECTS\" into "), E, L(13, "your programs? [Yes/No] \xFE "), I, T(50),
    E, L(15, "Do you Agree to Release atleast 2 Small Utils A"), E, L(16, "Month or 1 Big Util a Month [Yes/No] \xFE "), T(4), E,
};

// The question on rows 12 and 13 has no indent before its answer.
constexpr Step AnsiSkills[] = {
    E, L(4, "Compare your ANSIs to ACID or ICE..... .."), G(5), E, I, T(50),
    E, L(6, "Longest ANSI Created by Pasting, Cutting..etc..."), G(7), E, I, T(50),
    E, L(8, "Rate your Skills [Next 2 Lines Used for this]! "), G(9), E, I, T(50), G(10), E, I, T(50),
    E, L(12, "Have you ever been in a ANSI Group, known by "), E, L(13, "many..meaning..NOT local? [Yes/No] \xFE "), T(50),
    E, L(15, "Do you Agree to Release atleast 3 25/50 ANSIs A"), E, L(16, "Month or 1 200+ Line ANSI a Month [Yes/No] \xFE "), T(4), E,
};

// Here the empty lines come after the answers.
constexpr Step CompSkills[] = {
    L(4, "What Formats can you Compose in??..... .."), G(5), I, T(50), E,
    L(6, "What Music Composers do you use?..."), G(7), I, T(50), E,
    L(8, "Rate your Skills [Next 2 Lines Used for this]! "), G(9), I, T(50), G(10), E, I, T(50), E,
    L(12, "Can you use ScreamTracker v3.x by Future Crew "), L(13, "[only if you DO Compose S3Ms] [Yes/No] \xFE "), I, T(50), E,
    L(15, "Do you Agree to Release atleast 1 Score A"), L(16, "Month or 1 Long Score every 2 Months [Yes/No] \xFE "), I, T(4), E,
};
// clang-format on

// Indexed by AppKind.
const std::array<Form, kAppKinds> kCatalogue = {{
    {"QM_DIST.APP", " \xFE\xFE Distrobution Application \xFE\xFE ", AgreementBlock, DistClosing},
    {"QM_PROG.APP", " \xFE\xFE Programming Application \xFE\xFE ", AgreementBlock, ProgSkills},
    {"QM_VSCR.APP", " \xFE\xFE Virtual Scriptor Application \xFE\xFE ", AgreementBlock, VscrSkills},
    {"QM_MULT.APP", " \xFE\xFE DOS/OS2/WIN MultiUser Programmer Application \xFE\xFE ",
     AgreementBlock, MultSkills},
    {"QM_GRPX.APP", " \xFE\xFE Graphics Programmer Application \xFE\xFE ", AgreementBlock,
     GrpxSkills},
    {"QM_ANSI.APP", " \xFE\xFE ANSI/RIP Artist Application \xFE\xFE ", AgreementBlock, AnsiSkills},
    {"QM_COMP.APP", " \xFE\xFE Music Composer Application \xFE\xFE ", CompAgreementBlock,
     CompSkills},
}};

// The pieces that the steps write into the answer file.
void AddPieces(std::vector<AnswerPiece>& pieces, std::span<const Step> steps) {
  // Pieces follow the order of the steps, because their order is the order of the bytes in the
  // file. Labels in a row give fragments with nothing between them.
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::kLabel:
        pieces.push_back({false, LabelFragment(s.text), s.text});
        break;
      // Moves only the input position on the screen and puts no bytes into the file.
      case Op::kGoto:
        break;
      case Op::kEndLine:
        pieces.push_back({false, std::string(kAnswerLineEnd), {}});
        break;
      case Op::kIndent:
        pieces.push_back({false, std::string(kAnswerIndent), {}});
        break;
      case Op::kText:
      case Op::kPhone:
        // The answer's own bytes are unknown here. The line end after it marks where it stops,
        // which works because an answer never holds a CR.
        pieces.push_back({true, {}, {}});
        pieces.push_back({false, std::string(kAnswerLineEnd), {}});
        break;
    }
  }
}

// Builds one layout in the order of the file: logo and title, contact questions, agreements, then
// the form's own questions.
FormLayout LayoutOf(AppKind kind) {
  const Form& form = kCatalogue[static_cast<int>(kind)];
  FormLayout layout{kind, form.file, form.title, {}};
  std::string head;
  // Each logo line gets its line end here, so the two that follow make two empty lines before the
  // title; the title is followed by one.
  for (std::string_view line : LogoLines()) (head += line) += kAnswerLineEnd;
  (head += kAnswerLineEnd) += kAnswerLineEnd;
  ((head += form.title) += kAnswerLineEnd) += kAnswerLineEnd;
  layout.pieces.push_back({false, head, {}});
  AddPieces(layout.pieces, ContactBlock);
  AddPieces(layout.pieces, form.agreements);
  AddPieces(layout.pieces, form.rest);
  return layout;
}

// The counterpart of AddPieces for a kit's step kinds. A choice is laid out like a typed field, as
// an answer and a line end, while a new page or an answer position adds no bytes.
void AddKitPieces(std::vector<AnswerPiece>& pieces, const std::vector<kit::Step>& steps) {
  for (const kit::Step& s : steps) {
    switch (s.kind) {
      case kit::StepKind::kLabel:
        pieces.push_back({false, LabelFragment(s.text), s.text});
        break;
      case kit::StepKind::kLineEnd:
        pieces.push_back({false, std::string(kAnswerLineEnd), {}});
        break;
      case kit::StepKind::kIndent:
        pieces.push_back({false, std::string(kAnswerIndent), {}});
        break;
      case kit::StepKind::kText:
      case kit::StepKind::kChoice:
      case kit::StepKind::kPhone:
        pieces.push_back({true, {}, {}});
        pieces.push_back({false, std::string(kAnswerLineEnd), {}});
        break;
      case kit::StepKind::kAnswerAt:
      case kit::StepKind::kNewPage:
        break;
    }
  }
}

}  // namespace

FormLayout KitFormLayout(const kit::Kit& kit, std::size_t type) {
  // An index past the kit's last type makes at() throw std::out_of_range.
  const kit::AppType& form = kit.types.at(type);
  // The kind is just the index converted, so for a kit it does not say which built-in form this
  // is.
  FormLayout layout{static_cast<AppKind>(type), form.answer_file, form.heading, {}};
  std::string head;
  for (std::string_view line : kit.logo) (head += line) += kAnswerLineEnd;
  (head += kAnswerLineEnd) += kAnswerLineEnd;
  ((head += form.heading) += kAnswerLineEnd) += kAnswerLineEnd;
  layout.pieces.push_back({false, head, {}});
  // No contact or agreement block is added here, unlike in LayoutOf: the kit's own steps must hold
  // all its questions.
  AddKitPieces(layout.pieces, form.steps);
  return layout;
}

// Adds four bytes to the text: the 17 of the "Real Name" label become 21. That label already ends
// in a blank, so its fragment ends in two.
std::string LabelFragment(std::string_view text) {
  std::string fragment = " \xFA ";
  fragment += text;
  fragment += ' ';
  return fragment;
}

const FormLayout& AnswerFileLayout(AppKind kind) {
  // All layouts are built on the first call and kept until the program ends, so the returned
  // reference stays valid and later calls only index the array.
  static const std::array<FormLayout, kAppKinds> kLayouts = [] {
    std::array<FormLayout, kAppKinds> all;
    for (int k = 0; k < kAppKinds; ++k) all[k] = LayoutOf(static_cast<AppKind>(k));
    return all;
  }();
  return kLayouts[static_cast<int>(kind)];
}

std::span<const Step> ContactSteps() {
  return ContactBlock;
}

const Form& FormOf(AppKind kind) {
  // The index is not checked: kind must be one of the named application types, in the order of the
  // catalogue.
  return kCatalogue[static_cast<int>(kind)];
}

}  // namespace qm
