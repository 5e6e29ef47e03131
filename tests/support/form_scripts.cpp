/*
 * Holds one set of typed answers for each form and plays them into the headless machine. A
 * KeyScript only records steps; LoadInto runs them in order against a backend, and RunScript does
 * that before it starts the program. The file a form should then give is put together by
 * ExpectedAnswerFile from the logo lines and a fixture with the rest.
 */
#include "support/form_scripts.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "assets/logo.h"

namespace qmtest {

ScopedTempDir::ScopedTempDir() : previous_(std::filesystem::current_path()) {
  // mkdtemp writes the real name over the X's, so it needs a writable string of our own.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qm_forms_XXXXXX").string();
  dir_ = ::mkdtemp(tmpl.data());
  std::filesystem::current_path(dir_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it, so the process is not left in a removed one. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(dir_, ec);
}

namespace {

struct KindScript {
  const char* file;
  const char* fixture;
  std::vector<std::string> answers;
};

const std::array<KindScript, qm::kAppKinds>& Scripts() {
  // Rows are found by the kind's numeric value, so their order must follow AppKind. The answers
  // are keystrokes, control bytes included. "\x8F" and "berg" are separate literals because a hex
  // escape would swallow the b and e as further digits.
  static const std::array<KindScript, qm::kAppKinds> scripts = {{
      {"QM_DIST.APP",
       "qm_dist_body.app",
       {"John Smith", "Zephyr", "Springfield", "5551234567", "5557654321", "The Night Gallery",
        "5552223333", "12/345", "Yes", "Yes", "Yes"}},
      {"QM_PROG.APP",
       "qm_prog_body.app",
       {"Jos\x82 M\x81ller", "Byte Wizzz\b\bard", "Z\x81rich", "555", "",
        "The Assembly Line BBS of the North Sea", "5550001111", "40/100", "Tues", "Yes", "No",
        "Turbo Pascal, Assembler, Turbo C++", "Books and a lot of late nights",
        "Fast in assembler, good in Pascal", "", "Mov, 4001h of course", "Yes"}},
      {"QM_VSCR.APP",
       "qm_vscr_body.app",
       {"Ann-Sofie \x8F"
        "berg",
        "Quill", "V\x84xj\x94", "5551112222",
        "555\b5999"
        "1234",
        "Script Haven", "55544433339", "1/1", "Sat", "yes", "Yes", "Three years, since VBBS 5.x",
        "LASTCALL.VS, ONELINER.VS and a door menu", "Good", "Better every month",
        "Yes, I draw every menu myself in ANSI and ASCII!!!!", "Yes"}},
      {"QM_MULT.APP",
       "qm_mult_body.app",
       {"Ewa Nowak", "Kernel", "Gdansk", "5553332211", "555123", "MultiNode Central", "5559998888",
        "8/42", "Mon", "Yes", "Yes", "OS/2 Redbooks and DESQview", "Both, PM and Windows 3.1",
        "Threads, semaphores, pipes", "DOS TSRs too", "Yes, both", "No"}},
      {"QM_GRPX.APP",
       "qm_grpx_body.app",
       {"Lars Ek", "Pixel", "Malmo", "5557778888", "5557778889", "Mode X Palace", "5550000000", "",
        "Fri", "Yes", "Yes", "13h, Mode X, VESA 101h-105h", "Yes, 15/16/24 bit VESA",
        "Fast\ttexture mappers", "Fire, plasma, voxels", "Yes", "Yes"}},
      {"QM_ANSI.APP",
       "qm_ansi_body.app",
       {"Chlo\x89 Dubois", "Inkblot", "Lyon", "5551010101", "5552020202", "The Paint Shop",
        "5553030303", "3/7", "Wed", "Yes", "Yes", "Closer to ICE, I shade a lot", "420 lines",
        "Shading 9\xAB of 10", "Logos\x1B, fonts\x1A", "Yes, Blue Moon and Ink Division", "Yes"}},
      {"QM_COMP.APP",
       "qm_comp_body.app",
       {"\x8Fsa Lindqvist", "Tracker", "G\x94teborg", "5556667777", "", "Sound Board", "5558889999",
        "2/5", "Thu", "Yes", "Yes", "MOD, S3M, XM", "ScreamTracker 3 and FastTracker 2",
        "Good melodies", "Weak drums", "Yes", "Yes"}},
  }};
  return scripts;
}

const KindScript& ScriptFor(qm::AppKind kind) {
  return Scripts()[static_cast<int>(kind)];
}

}  // namespace

const char* AnswerFileName(qm::AppKind kind) {
  return ScriptFor(kind).file;
}

const std::vector<std::string>& FormAnswers(qm::AppKind kind) {
  return ScriptFor(kind).answers;
}

void KeyScript::Pick(qm::AppKind kind) {
  // The highlight is tracked while recording, not while playing, so each step carries its own
  // start and target and a script can be loaded more than once.
  const qm::AppKind from = std::exchange(highlighted_, kind);
  Then([kind, from](qmtest::HeadlessBackend& b) {
    // At most one of the two loops runs. From Dist to Vscr, two rows down the table, sends 80
    // twice; going on to Prog sends 72 once; picking the same kind again sends just Enter.
    for (int i = static_cast<int>(from); i < static_cast<int>(kind); ++i) b.Extended(80);
    for (int i = static_cast<int>(kind); i < static_cast<int>(from); ++i) b.Extended(72);
    b.Type("\r");
    // The scriptor picture waits for a key before its form; without this blank it would take the
    // first key of the answers.
    if (kind == qm::AppKind::Vscr) b.Type(" ");
  });
}

void KeyScript::Answers(qm::AppKind kind, std::size_t first, std::size_t last) {
  const auto& answers = FormAnswers(kind);
  // The default last is cut off at the number of answers, and a first beyond it types nothing. An
  // empty answer still gets its Enter.
  for (std::size_t i = first; i < answers.size() && i < last; ++i) {
    Type(answers[i]);
    Type("\r");
  }
}

void KeyScript::Type(std::string_view keys) {
  // Copies the keys, since the caller's view may be gone when the step is played.
  Then([text = std::string(keys)](qmtest::HeadlessBackend& b) { b.Type(text); });
}

void KeyScript::LoadInto(qmtest::HeadlessBackend& backend) const {
  for (const Step& step : steps_) step(backend);
}

int RunScript(TestMachine& t, const KeyScript& script, const qm::RunOptions& options) {
  // The keys must be queued first: Run returns only with the program's exit code.
  script.LoadInto(t.backend);
  return t.Run({"/N"}, options);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as it is on every platform. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ExpectedAnswerFile(qm::AppKind kind) {
  std::string bytes;
  for (std::string_view line : qm::LogoLines()) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes + ReadFileBytes(std::filesystem::path(QM_FIXTURE_DIR) / "answer_files" /
                               ScriptFor(kind).fixture);
}

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A closing CR LF adds no empty piece: "a\r\n" gives one line, "a\r\n\r\n" gives "a" and an
  // empty one. A lone CR or LF stays inside its line.
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace qmtest
