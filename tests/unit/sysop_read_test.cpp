// Reading answer files back: which form, how far the caller got, what was
// typed, and text from callers made harmless for the sysop's terminal.
#include <gtest/gtest.h>

#include <random>

#include "core/form_catalogue.h"
#include "support/form_scripts.h"
#include "sysop/application.h"
#include "sysop/safe_text.h"

namespace {

using qm::AppKind;
using sysop::FileStatus;
using sysop::ReadApplication;

constexpr AppKind kAllKinds[] = {AppKind::Dist, AppKind::Prog, AppKind::Vscr, AppKind::Mult,
                                 AppKind::Grpx, AppKind::Ansi, AppKind::Comp};

std::size_t AnswerCount(AppKind kind) {
  std::size_t n = 0;
  for (const auto& piece : qm::AnswerFileLayout(kind).pieces) n += piece.answer ? 1 : 0;
  return n;
}

TEST(SysopRead, EveryFormsGoldenFileIsCompleteWithAllItsAnswers) {
  for (AppKind kind : kAllKinds) {
    const std::string bytes = qmtest::ExpectedAnswerFile(kind);
    const auto app = ReadApplication(bytes, std::nullopt);
    ASSERT_EQ(app.kind, kind) << qmtest::AnswerFileName(kind);
    EXPECT_EQ(app.status, FileStatus::kComplete) << qmtest::AnswerFileName(kind);
    EXPECT_EQ(app.answers.size(), kind == AppKind::Dist ? 11u : 17u);
    EXPECT_EQ(AnswerCount(kind), app.answers.size());
  }
  const auto dist = ReadApplication(qmtest::ExpectedAnswerFile(AppKind::Dist), std::nullopt);
  const std::vector<std::string> typed = {
      "John Smith",   "Zephyr", "Springfield", "555-123-4567", "555-765-4321", "The Night Gallery",
      "555-222-3333", "12/345", "Yes",         "Yes",          "Yes"};
  EXPECT_EQ(dist.answers, typed);
}

// A call that ends anywhere leaves a beginning of the file: every one of them
// reads as partial, with the answers finished so far.
TEST(SysopRead, EveryBeginningOfAFormIsPartial) {
  for (AppKind kind : kAllKinds) {
    const std::string bytes = qmtest::ExpectedAnswerFile(kind);
    const auto whole = ReadApplication(bytes, kind);
    const std::size_t stride = kind == AppKind::Dist ? 1 : 7;
    for (std::size_t n = 0; n < bytes.size(); n += stride) {
      const auto app = ReadApplication(std::string_view(bytes).substr(0, n), kind);
      ASSERT_EQ(app.status, FileStatus::kPartial)
          << qmtest::AnswerFileName(kind) << " cut at " << n;
      ASSERT_EQ(app.kind, kind) << n;
      ASSERT_LE(app.answers.size(), whole.answers.size());
      for (std::size_t i = 0; i < app.answers.size(); ++i) {
        ASSERT_EQ(app.answers[i], whole.answers[i]) << n;
      }
    }
  }
}

TEST(SysopRead, FilesNoFormWritesAreDamagedAndTheContentNamesTheForm) {
  const std::string dist = qmtest::ExpectedAnswerFile(AppKind::Dist);
  std::string label_changed = dist;
  label_changed[label_changed.find("City")] = 'K';
  std::string cr_inside = dist;
  cr_inside.insert(cr_inside.find("Springfield"), 1, '\r');
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"a label changed", label_changed},
      {"bytes after the last line", std::string(dist).append("P.S. hello\r\n")},
      {"a CR inside an answer", cr_inside},
      {"not an answer file", "hello\r\n"},
  };
  for (const auto& c : damaged) {
    EXPECT_EQ(ReadApplication(c.bytes, AppKind::Dist).status, FileStatus::kDamaged) << c.what;
  }
  // A Dist application saved under another form's name is still a Dist one.
  const auto renamed = ReadApplication(dist, AppKind::Prog);
  EXPECT_EQ(renamed.kind, AppKind::Dist);
  EXPECT_EQ(renamed.status, FileStatus::kComplete);
  // Typed control bytes (a line feed, ESC) are part of the answer.
  std::string typed = dist;
  typed.insert(typed.find("Zephyr"), "\x1b[2J\n\x07");
  const auto hostile = ReadApplication(typed, AppKind::Dist);
  EXPECT_EQ(hostile.status, FileStatus::kComplete);
  EXPECT_EQ(hostile.answers[1], "\x1b[2J\n\x07Zephyr");
}

TEST(SysopRead, FileNamesOfTheFormsAndOfLaterApplications) {
  const struct {
    const char* name;
    std::optional<AppKind> kind;
  } cases[] = {
      {"QM_DIST.APP", AppKind::Dist},   {"QM_COMP.APP", AppKind::Comp},
      {"QM_DIST-2.APP", AppKind::Dist}, {"QM_ANSI-117.APP", AppKind::Ansi},
      {"QM_DIST-0.APP", std::nullopt},  {"QM_DIST-.APP", std::nullopt},
      {"QM_DIST-2x.APP", std::nullopt}, {"QM_DIST.APP.1234.tmp", std::nullopt},
      {"qm_dist.app", std::nullopt},    {"on-answer.log", std::nullopt},
      {"QM_DIST.AP", std::nullopt},     {"QM_XXXX.APP", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sysop::KindOfFileName(c.name), c.kind) << c.name;
}

TEST(SysopRead, QuestionsAreTheTextsTheFormAsks) {
  std::vector<std::string> dist;
  for (const auto& q : sysop::QuestionsOf(AppKind::Dist)) dist.push_back(q.text);
  EXPECT_EQ(dist, (std::vector<std::string>{
                      "Real Name", "Handle/Alias", "City", "Voice Number", "Data/Fax/Beep?",
                      "BBS Name", "BBS Number", "BBS VNET@Node", "Online Meggage",
                      "Do you agree to Create The Quillmarstone Areas on your BBS System? [Yes/No]",
                      "Do you agree to Call Ashfallow atleast once a week to Download the newest "
                      "Releases [Yes/No]"}));
  for (AppKind kind : kAllKinds) {
    const auto& questions = sysop::QuestionsOf(kind);
    std::size_t answers = 0;
    for (const auto& q : questions) {
      EXPECT_FALSE(q.text.empty());
      EXPECT_EQ(q.text.find("\xE2\x96\xA0"), std::string::npos) << q.text;  // the prompt marker
      answers += q.answers.size();
    }
    EXPECT_EQ(answers, AnswerCount(kind));
    // The six skill forms rate their skills on two lines: one question.
    if (kind != AppKind::Dist) {
      EXPECT_EQ(questions.size(), 16u);
      EXPECT_EQ(questions[13].answers.size(), 2u) << questions[13].text;
    }
  }
  EXPECT_EQ(sysop::QuestionsOf(AppKind::Grpx)[14].text,
            "Can you Display Pics Encoded as \"OBJECTS\" into your programs? [Yes/No]");
  EXPECT_EQ(sysop::QuestionsOf(AppKind::Prog)[14].text,
            "Whats the Basis of your Skills Example: Are you a \"IF .. THEN ..\" or \"Mov, "
            "4001h\" person?");
}

TEST(SysopSafeText, ControlBytesBecomeEscapesInEveryOutput) {
  const struct {
    std::string bytes;
    std::string terminal, json;
  } cases[] = {
      {"Zephyr", "Zephyr", "\"Zephyr\""},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\"\\u001b]0;owned\\u0007\""},
      {"a\nb\rc\x7f", "a\\x0ab\\x0dc\\x7f", "\"a\\u000ab\\u000dc\\u007f\""},
      {"\"q\" \\", "\"q\" \\", "\"\\\"q\\\" \\\\\""},
      {"M\x81ller \xFE\xDB", "M\xC3\xBCller \xE2\x96\xA0\xE2\x96\x88",
       "\"M\xC3\xBCller \xE2\x96\xA0\xE2\x96\x88\""},  // CP437 ü, ■ and █
      {std::string("nul\0", 4), "nul\\x00", "\"nul\\u0000\""},
  };
  for (const auto& c : cases) {
    const auto text = sysop::FromCp437(c.bytes);
    EXPECT_EQ(sysop::ForTerminal(text), c.terminal);
    EXPECT_EQ(sysop::JsonString(text), c.json);
  }
  // A handle in UTF-8 stays UTF-8; its C1 controls (here CSI) are escaped too.
  EXPECT_EQ(sysop::ForTerminal(sysop::FromHandle("Zo\xC3\xAB\xC2\x9B"
                                                 "2J")),
            "Zo\xC3\xAB\\u009b2J");
  EXPECT_EQ(sysop::JsonString(sysop::FromHandle("\xC2\x9B")), "\"\\u009b\"");
  // Bytes that are not UTF-8 are code page 437: 0x9B is the cent sign there.
  EXPECT_EQ(sysop::ForTerminal(sysop::FromHandle("\x9B"
                                                 "2J")),
            "\xC2\xA2"
            "2J");
}

// Characters a terminal does not draw but acts on (the bidirectional
// overrides and isolates that reorder a line, the marks, zero-width and
// other format characters, line separators) are escaped like C1 controls:
// a handle cannot make a path or an answer read backwards.
TEST(SysopSafeText, InvisibleFormatCharactersBecomeEscapes) {
  const struct {
    const char* utf8;
    const char* terminal;
    const char* json;
  } cases[] = {
      {"\xE2\x80\xAE", "\\u202e", "\"\\u202e\""},                 // right-to-left override
      {"\xE2\x81\xA6", "\\u2066", "\"\\u2066\""},                 // left-to-right isolate
      {"\xE2\x81\xA9", "\\u2069", "\"\\u2069\""},                 // pop directional isolate
      {"\xE2\x80\x8E", "\\u200e", "\"\\u200e\""},                 // left-to-right mark
      {"\xE2\x80\x8F", "\\u200f", "\"\\u200f\""},                 // right-to-left mark
      {"\xE2\x80\x8B", "\\u200b", "\"\\u200b\""},                 // zero-width space
      {"\xD8\x9C", "\\u061c", "\"\\u061c\""},                     // Arabic letter mark
      {"\xEF\xBB\xBF", "\\ufeff", "\"\\ufeff\""},                 // zero-width no-break space
      {"\xE2\x80\xA8", "\\u2028", "\"\\u2028\""},                 // line separator
      {"\xC2\xAD", "\\u00ad", "\"\\u00ad\""},                     // soft hyphen
      {"\xF3\xA0\x80\x81", "\\U000e0001", "\"\\udb40\\udc01\""},  // language tag
      {"gpj.\xE2\x80\xAE"
       "exe",
       "gpj.\\u202eexe", "\"gpj.\\u202eexe\""},
      {"Zo\xC3\xAB \xE2\x80\x94 \xE2\x82\xAC", "Zo\xC3\xAB \xE2\x80\x94 \xE2\x82\xAC",
       "\"Zo\xC3\xAB \xE2\x80\x94 \xE2\x82\xAC\""},  // drawn characters stay
  };
  for (const auto& c : cases) {
    const auto text = sysop::FromHandle(c.utf8);
    EXPECT_EQ(sysop::ForTerminal(text), c.terminal) << c.terminal;
    EXPECT_EQ(sysop::JsonString(text), c.json) << c.json;
  }
}

TEST(SysopSafeText, CsvFieldsAreQuotedAndFormulasDefused) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"555-123-4567", "555-123-4567"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sysop::CsvField(c.in), c.out) << c.in;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const std::size_t n = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Whatever bytes a caller sends, nothing printed holds a control byte, and
// the UTF-8 is well formed.
TEST(SysopSafeText, RandomBytesNeverReachTheOutputAsControls) {
  std::mt19937 rng(17);
  auto check = [](const std::string& out, const std::string& what) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<uint8_t>(out[i]);
      ASSERT_TRUE(b >= 0x20 && b != 0x7F) << what << " byte " << i;
      if (b == 0xC2 && i + 1 < out.size()) {
        ASSERT_GE(static_cast<uint8_t>(out[i + 1]), 0xA0) << what << ": a C1 control";
      }
    }
    ASSERT_TRUE(IsUtf8(out)) << what;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    if (round % 2 == 1) bytes = "\xC2\x9B" + bytes + "\xE2\x80\xAE";
    for (const auto& text : {sysop::FromCp437(bytes), sysop::FromHandle(bytes)}) {
      check(sysop::ForTerminal(text), "terminal");
      check(sysop::JsonString(text), "json");
      check(sysop::CsvField(sysop::ForTerminal(text)), "csv");
    }
  }
}

}  // namespace
