/*
 * Runs the qmanswers command line from arguments to exit code, appending to the caller's output
 * and error strings instead of printing. RunAnswersCommand first lets UseKitOf load a kit and take
 * its option out of the arguments, because Parse needs the kit's forms to understand --form. After
 * that, show reads the one file it was given, while list and export scan the answer directory,
 * drop what the filter refuses and format the rest. The exit code is 0 for success, 1 when
 * something could not be read or a kit will not run, and 2 for a wrong command line.
 */
#include "sysop/command.h"

#include <algorithm>
#include <optional>

#include "cli/words.h"
#include "core/form_catalogue.h"
#include "kit/kit_loader.h"
#include "pc/files.h"
#include "sysop/answer_tree.h"
#include "sysop/reports.h"
#include "sysop/safe_text.h"

namespace sysop {
namespace {

struct Command {
  std::string verb;  // list, show, export
  std::string answers = "answers";
  AnswerFilter filter;
  bool json = false;
  bool raw = false;
  bool force = false;  // --raw to a terminal all the same
  std::string format;  // csv or json, for export
  std::string file;    // for show
};

// Names, option values and error texts pass through here on their way into a message.
std::string Shown(const std::string& text) {
  return ForTerminal(FromHandle(text));
}

// The two failures are kept apart because they end differently: kNoDirectory is a usage error with
// exit code 2, kWillNotRun a fault of the kit with exit code 1.
enum class KitUse { kNone, kLoaded, kNoDirectory, kWillNotRun };

// `--kit DIR`: the files are read against that kit's forms, so it is read
// before the options that name a form, and taken out of `args`.
KitUse UseKitOf(std::vector<std::string>& args, std::string* why) {
  // Only the first --kit is handled. One given again stays in the arguments, where Parse has no
  // such option.
  const auto it = std::find(args.begin(), args.end(), "--kit");
  if (it == args.end()) return KitUse::kNone;
  if (it + 1 == args.end()) {
    *why = "--kit needs the kit's directory";
    return KitUse::kNoDirectory;
  }
  std::string report;
  static std::optional<kit::Kit> kit;  // the forms' views are into it for the whole run
  kit = kit::LoadKitToRun(*(it + 1), report);
  if (!kit) {
    *why = "the kit in " + Shown(*(it + 1)) + " will not run (qmkit check):\n" + report;
    return KitUse::kWillNotRun;
  }
  UseKitForms(*kit);
  // Takes out the option and its value together. This comes last because erasing invalidates the
  // iterator that the lines above use.
  args.erase(it, it + 2);
  return KitUse::kLoaded;
}

// Expects *why to be empty on entry, since the closing checks use it as their failure flag;
// UseKitOf leaves it empty whenever the run goes on.
std::optional<Command> Parse(const std::vector<std::string>& args, std::string* why) {
  Command c;
  cli::Words words(args);
  while (!words.Done()) {
    const std::string& a = words.Next();
    std::string v;
    bool ok = true;
    if (a == "--answers") {
      ok = words.Value(c.answers) && !c.answers.empty();
    } else if (a == "--form") {
      // Stores the parsed form and tests it in one go: a name that no form in use goes by makes
      // the option fail.
      ok = words.Value(v) && (c.filter.form = ParseFormName(v)).has_value();
    } else if (a == "--caller") {
      ok = words.Value(c.filter.caller) && !c.filter.caller.empty();
    } else if (a == "--since") {
      ok = words.Value(v) && (c.filter.since_s = ParseLocalTime(v)).has_value();
      // A date that was given but not understood gets its own message; an empty value falls
      // through to the general one below.
      if (!ok && !v.empty()) {
        *why =
            "--since " + Shown(v) + ": must be a date, YYYY-MM-DD or YYYY-MM-DD HH:MM (local time)";
        return std::nullopt;
      }
    } else if (a == "--json") {
      c.json = true;
    } else if (a == "--raw") {
      c.raw = true;
    } else if (a == "--force") {
      c.force = true;
    } else if (a == "--format") {
      ok = words.Value(c.format) && (c.format == "csv" || c.format == "json");
    } else if (c.verb.empty() && (a == "list" || a == "show" || a == "export")) {
      // Only the first such word is the command. In "show list" the second word is therefore taken
      // as the file name.
      c.verb = a;
    } else if (c.verb == "show" && c.file.empty() && !a.starts_with("--")) {
      c.file = a;
    } else {
      ok = false;
    }
    if (!ok) {
      *why = "bad option or value: " + Shown(a);
      return std::nullopt;
    }
  }
  // The conditions exclude one another, so no message here overwrites another.
  if (c.verb.empty()) *why = "which command: list, show or export?";
  if (c.verb == "show" && c.file.empty()) *why = "show needs a FILE";
  if (c.verb == "export" && c.format.empty()) *why = "export needs --format csv or json";
  if (!why->empty()) return std::nullopt;
  return c;
}

// A partial or damaged file is still shown and still returns 0; its state goes to the error text
// only. With --raw the bytes are copied out unchanged and no state is reported.
int Show(const Command& c, std::string* out, std::string* err) {
  std::string error;
  const auto bytes = ReadAnswerBytes(c.file, &error);
  if (!bytes) {
    *err += "qmanswers: " + Shown(error) + "\n";
    return 1;
  }
  if (c.raw) {
    *out += *bytes;
    return 0;
  }
  *out += ShowText(*bytes);
  const std::size_t slash = c.file.rfind('/');
  // Only the last part of the path can name a form. A temporary file is looked up by the name it
  // carries inside, so an interrupted application can be shown like any other.
  const std::string base = c.file.substr(slash == std::string::npos ? 0 : slash + 1);
  const auto temporary = pc::ParseTemporaryName(base);
  const Application app =
      ReadApplication(*bytes, KindOfFileName(temporary ? temporary->name : base));
  // A file that broke off after three answers reads "QM_DIST.APP: partial QM_DIST.APP, 3 answers":
  // the path given, then the form it was matched to.
  if (app.status != FileStatus::kComplete) {
    *err += "qmanswers: " + Shown(c.file) + ": " + StatusName(app.status) +
            (app.kind ? std::string(" ") + std::string(FormFileName(*app.kind)) : "") + ", " +
            std::to_string(app.answers.size()) + " answers\n";
  }
  return 0;
}

}  // namespace

const char* AnswersUsage() {
  return "usage: qmanswers [--answers DIR] [--kit DIR] COMMAND\n"
         "  list [--form F] [--caller C] [--since DATE] [--json]\n"
         "                   one row per application, newest first\n"
         "  show [--raw [--force]] FILE  one application as UTF-8 (--raw: the bytes as\n"
         "                   stored; to a terminal only with --force)\n"
         "  export --format csv|json [--form F] [--caller C] [--since DATE]\n"
         "                   one record per application, one field per question\n"
         "  --answers DIR    the door's answer directory (default: answers)\n"
         "  -h, --help       this list\n"
         "  --kit DIR        the kit the door runs: its forms, its answer files\n"
         "  --form F         DIST, PROG, VSCR, MULT, GRPX, ANSI, COMP (or QM_DIST.APP ...;\n"
         "                   with --kit, its answer files' names or their tags)\n"
         "  --caller C       a user number or a handle\n"
         "  --since DATE     YYYY-MM-DD or YYYY-MM-DD HH:MM, local time\n";
}

int RunAnswersCommand(const std::vector<std::string>& args, std::string* out, std::string* err,
                      bool out_is_terminal) {
  // Help is recognised only as the sole argument.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    *out += AnswersUsage();
    return 0;
  }
  std::string why;
  // A copy, because UseKitOf removes --kit and its value from the list it is given.
  std::vector<std::string> rest = args;
  switch (UseKitOf(rest, &why)) {
    case KitUse::kNone:
    case KitUse::kLoaded:
      break;
    case KitUse::kNoDirectory:
      *err += "qmanswers: " + why + "\n" + AnswersUsage();
      return 2;
    case KitUse::kWillNotRun:
      // Its problems, not the usage: the command line was right.
      *err += "qmanswers: " + why;
      return 1;
  }
  const auto c = Parse(rest, &why);
  if (!c) {
    *err += "qmanswers: " + why + "\n" + AnswersUsage();
    return 2;
  }
  // Decided before the file is opened, so nothing of it reaches a terminal unless --force is
  // there.
  if (c->verb == "show" && c->raw && out_is_terminal && !c->force) {
    *err +=
        "qmanswers: show --raw writes the file's bytes as stored, a caller's escape "
        "sequences included, which a terminal would act on; send it to a file "
        "(qmanswers show --raw FILE > FILE.copy), or add --force to have it here all the "
        "same\n";
    return 2;
  }
  // From here on only list and export remain; show takes its path as given and uses neither
  // --answers nor the filters.
  if (c->verb == "show") return Show(*c, out, err);
  std::string error;
  std::vector<std::string> problems;
  auto entries = ScanAnswers(c->answers, &error, &problems);
  if (!entries) {
    *err += "qmanswers: " + Shown(error) + "\n";
    return 1;
  }
  // The filter works on finished entries, so a file that could not be read is reported below even
  // if the filter would have left it out.
  std::erase_if(*entries, [&](const AnswerEntry& e) { return !Matches(e, c->filter); });
  if (c->verb == "list") {
    *out += c->json ? ListJsonLines(*entries) : ListTable(*entries);
  } else {
    *out += c->format == "csv" ? ExportCsv(*entries) : ExportJsonLines(*entries);
  }
  for (const std::string& p : problems) *err += "qmanswers: " + Shown(p) + "\n";
  // Rows that could be read are output all the same; exit code 1 tells a script that some may be
  // missing.
  return problems.empty() ? 0 : 1;
}

}  // namespace sysop
