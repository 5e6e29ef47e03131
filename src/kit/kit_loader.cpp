/*
 * Turns kit.toml and the files it names into a Kit, or into a list of problems tied to their
 * places in the settings. The settings are parsed once, then read table by table: pictures and
 * blocks come before the types, because a type's title is compared with the menu picture and its
 * steps may name blocks. Most readers carry on after a failure so that one run reports as much as
 * it can. Any error withholds the whole kit, while warnings come along with it.
 */
#include "kit/kit_loader.h"

#include <map>
#include <string>
#include <vector>

#include "kit/form_checks.h"
#include "kit/pictures.h"
#include "kit/toml_reader.h"

namespace kit {
namespace {

// The limit is stored as this plus one in a uint8_t, so 254 is the largest length that fits.
constexpr int kMaxTextChars = kMaxText - 1;  // a field of limit 255 takes 254
constexpr int64_t kMaxFadeStepMs = 1000;

Step StepOf(StepKind kind) {
  Step step;
  step.kind = kind;
  return step;
}

using Blocks = std::map<std::string, const toml::array*, std::less<>>;

// Serves one reading of one kit. It keeps references to the files and the problem list, so both
// must outlive it.
class KitReader {
 public:
  KitReader(const KitFiles& files, Problems& problems)
      : files_(files), toml_(files.Where(kSettingsFile), problems) {}

  std::optional<Kit> Read();

 private:
  Problems& problems() { return toml_.problems(); }
  std::optional<std::string> ReadFile(const std::string& name, const toml::node& named_at);
  std::optional<Picture> PictureNamed(const toml::node& node, std::string_view what);
  bool ReadKitTable(const toml::table& root, Kit& kit);
  bool ReadPictures(const toml::table& root, Kit& kit);
  bool ReadBlocks(const toml::table& root);
  bool ReadTypes(const toml::table& root, Kit& kit);
  std::optional<AppType> ReadType(const toml::table& table);
  bool ReadTitle(const toml::table& table, AppType& type);
  bool ReadFadeIn(const toml::table& table, AppType& type);
  bool ReadSteps(const toml::array& steps, bool in_block, StepList& out);
  bool ReadWordStep(const toml::node& node, StepList& out);
  bool ReadTableStep(const toml::table& table, bool in_block, StepList& out);
  std::optional<Step> ReadPlace(const toml::table& table, StepKind kind, const toml::node& row);
  std::optional<Step> ReadChoice(const toml::node& node);

  const KitFiles& files_;
  TomlReader toml_;
  // These point into the parsed table that is local to Read, so they are valid only while Read
  // runs.
  Blocks blocks_;
  // Keyed by the name as the settings write it. A picture that failed is kept as an empty entry.
  std::map<std::string, std::optional<Picture>> pictures_;
  // Stays false when the menu picture could not be loaded; otherwise the titles would be compared
  // with blank cells and each would draw a needless warning.
  bool menu_loaded_ = false;
};

std::optional<Kit> KitReader::Read() {
  const FileRead settings = files_.Read(kSettingsFile);
  if (!settings.bytes) {
    problems().Error({toml_.file()}, "the kit's settings cannot be read: " + settings.why);
    return std::nullopt;
  }
  toml::table root;
  // A syntax error leaves no table to go on with, so it is the one problem reported and reading
  // ends here.
  try {
    root = toml::parse(std::string_view(*settings.bytes), std::string_view(toml_.file()));
  } catch (const toml::parse_error& e) {
    problems().Error(toml_.At(e.source()), std::string(e.description()));
    return std::nullopt;
  }
  Kit kit;
  // Each &= still calls its reader when an earlier one failed. The order matters: ReadTypes uses
  // what ReadPictures and ReadBlocks have stored.
  bool fine = toml_.OnlyKeys(root, {"kit", "pictures", "blocks", "type"});
  fine &= ReadKitTable(root, kit);
  fine &= ReadPictures(root, kit);
  fine &= ReadBlocks(root);
  fine &= ReadTypes(root, kit);
  // An error on the list refuses the kit even if every reader returned true; warnings do not.
  if (!fine || problems().HasErrors()) return std::nullopt;
  return kit;
}

std::optional<std::string> KitReader::ReadFile(const std::string& name,
                                               const toml::node& named_at) {
  // The error points at the value that named the file, since that is the line a user has to
  // change.
  FileRead file = files_.Read(name);
  if (!file.bytes) {
    problems().Error(toml_.At(named_at), Quoted(name) + " cannot be read: " + file.why);
    return std::nullopt;
  }
  return std::move(file.bytes);
}

// Each file is read once, however many places name it.
std::optional<Picture> KitReader::PictureNamed(const toml::node& node, std::string_view what) {
  if (!node.is_string()) {
    problems().Error(toml_.At(node), std::string(what) + " is " + std::string(TypeName(node)) +
                                         ", not a file name");
    return std::nullopt;
  }
  const std::string name = node.as_string()->get();
  // A picture that failed before comes back empty with no second error, so callers must count an
  // empty result as a failure without expecting a new message.
  if (const auto it = pictures_.find(name); it != pictures_.end()) return it->second;
  std::optional<Picture> picture;
  if (const std::optional<std::string> bytes = ReadFile(name, node))
    picture = LoadPicture(files_.Where(name), *bytes, problems());
  // Stored whether or not loading worked, which is what keeps a bad file from being reported again
  // for each place that names it.
  pictures_[name] = picture;
  return picture;
}

// Unlike the readers of pictures and types, this one stops at its first failure. Only the logo is
// required; the name and the music may be left out.
bool KitReader::ReadKitTable(const toml::table& root, Kit& kit) {
  const toml::table* table = toml_.Table(root, "kit");
  if (table == nullptr || !toml_.OnlyKeys(*table, {"name", "logo", "music"})) return false;
  if (const toml::node* name = table->get("name")) {
    const std::optional<std::string> text =
        toml_.Text(*name, Glyphs::kNoControls, kMaxText, "the name");
    if (!text) return false;
    kit.name = *text;
  }
  const toml::node* logo = toml_.Need(*table, "logo");
  const std::optional<std::string> logo_name = toml_.String(*table, "logo", true);
  if (logo == nullptr || !logo_name) return false;
  const std::optional<std::string> bytes = ReadFile(*logo_name, *logo);
  if (!bytes) return false;
  std::optional<std::vector<std::string>> lines =
      LoadLogo(files_.Where(*logo_name), *bytes, problems());
  if (!lines) return false;
  kit.logo = std::move(*lines);
  const std::optional<std::string> music = toml_.String(*table, "music", false);
  // No music key means a kit without music, which is fine; a key that is there but gave no string
  // is a failure.
  if (!music) return table->get("music") == nullptr;
  // The bytes are dropped: reading them only shows that the module is there and readable. The
  // player gets the path instead.
  if (!ReadFile(*music, *table->get("music"))) return false;
  kit.music = *music;
  kit.music_path = files_.Where(*music);
  return true;
}

bool KitReader::ReadPictures(const toml::table& root, Kit& kit) {
  const toml::table* table = toml_.Table(root, "pictures");
  if (table == nullptr || !toml_.OnlyKeys(*table, {"title", "menu", "form", "farewell"}))
    return false;
  bool fine = true;
  const std::pair<std::string_view, Picture*> wanted[] = {
      {"title", &kit.title}, {"menu", &kit.menu}, {"form", &kit.form}, {"farewell", &kit.farewell}};
  for (const auto& [key, picture] : wanted) {
    const toml::node* node = toml_.Need(*table, key);
    // A missing picture does not end the loop, so all the missing or bad ones are reported
    // together.
    if (node == nullptr) {
      fine = false;
      continue;
    }
    const std::optional<Picture> loaded =
        PictureNamed(*node, "the " + std::string(key) + " picture");
    if (loaded) *picture = *loaded;
    if (key == "menu") menu_loaded_ = loaded.has_value();
    fine &= loaded.has_value();
  }
  return fine;
}

// Only the shape is checked here, a table of lists. The steps in a block are read when a form
// names it, once for each use.
bool KitReader::ReadBlocks(const toml::table& root) {
  const toml::node* node = root.get("blocks");
  if (node == nullptr) return true;
  if (!node->is_table()) {
    problems().Error(toml_.At(*node),
                     "'blocks' is " + std::string(TypeName(*node)) + ", not a table");
    return false;
  }
  bool fine = true;
  for (auto&& [key, value] : *node->as_table()) {
    if (!value.is_array()) {
      problems().Error(toml_.At(value), "the block '" + std::string(key.str()) + "' is " +
                                            std::string(TypeName(value)) + ", not a list of steps");
      fine = false;
      continue;
    }
    blocks_[std::string(key.str())] = value.as_array();
  }
  return fine;
}

bool KitReader::ReadTypes(const toml::table& root, Kit& kit) {
  const toml::node* node = toml_.Need(root, "type");
  if (node == nullptr) return false;
  const toml::array* types = node->as_array();
  if (types == nullptr || !types->is_array_of_tables()) {
    problems().Error(toml_.At(*node), "'type' is a list of tables, one [[type]] a menu entry");
    return false;
  }
  if (types->empty() || types->size() > static_cast<std::size_t>(kMaxTypes)) {
    // With too many types the error points at the eighth, the first that does not fit; otherwise
    // it points at the list itself.
    problems().Error(
        toml_.At(types->size() > 7 ? (*types)[kMaxTypes] : *node),
        "the menu has " + std::to_string(types->size()) + " application types; it takes 1 to 7");
    return false;
  }
  bool fine = true;
  for (std::size_t i = 0; i < types->size(); ++i) {
    const toml::table& table = *(*types)[i].as_table();
    std::optional<AppType> type = ReadType(table);
    fine &= type.has_value();
    if (!type) continue;
    // Its menu row, whatever became of the types before it.
    const int k = static_cast<int>(i);
    // Each accepted type is added even when its answer file clashes, so later types are compared
    // with it too. Two types with one file name would write to the same answer file.
    for (const AppType& earlier : kit.types) {
      if (earlier.answer_file != type->answer_file) continue;
      // The key can be dereferenced without a test because ReadType gives no type when it is
      // missing.
      problems().Error(toml_.At(*table.get("answer_file")),
                       "another type writes " + type->answer_file + " too");
      fine = false;
    }
    if (menu_loaded_ && !MenuRowShows(kit.menu, k, type->menu_title))
      problems().Warning(toml_.At(*table.get("menu_title")),
                         "row " + std::to_string(kMenuFirstRow + k) +
                             " of the menu picture does not show this title where the menu "
                             "writes it, so the row changes when the highlight first passes");
    kit.types.push_back(std::move(*type));
  }
  return fine;
}

std::optional<AppType> KitReader::ReadType(const toml::table& table) {
  if (!toml_.OnlyKeys(table, {"menu_title", "menu_column", "marquee", "answer_file", "heading",
                              "picture_before", "fade_in", "steps"}))
    return std::nullopt;
  AppType type;
  // The fade is read only if the title was good; the values below are checked either way.
  bool fine = ReadTitle(table, type) && ReadFadeIn(table, type);
  const toml::node* marquee = toml_.Need(table, "marquee");
  const toml::node* file = toml_.Need(table, "answer_file");
  const toml::node* heading = toml_.Need(table, "heading");
  const toml::node* steps = toml_.Need(table, "steps");
  if (marquee == nullptr || file == nullptr || heading == nullptr || steps == nullptr)
    return std::nullopt;
  // The marquee goes straight into the screen's cells; the rest through the console.
  const auto marquee_text = toml_.Text(*marquee, Glyphs::kAny, kMaxText, "the marquee");
  const auto heading_text = toml_.Text(*heading, Glyphs::kNoControls, kMaxText, "the heading");
  const auto file_name = toml_.String(table, "answer_file", true);
  // From here on fine also records that all three texts are present, which the dereferences at the
  // end rely on.
  fine &= marquee_text && heading_text && file_name;
  if (file_name) {
    const std::string why = DosNameProblem(*file_name);
    if (!why.empty()) problems().Error(toml_.At(*file), "the answer file's name " + why);
    fine &= why.empty();
  }
  if (const toml::node* before = table.get("picture_before")) {
    type.picture_before = PictureNamed(*before, "the picture before the form");
    fine &= type.picture_before.has_value();
  }
  StepList list;
  if (!steps->is_array()) {
    problems().Error(toml_.At(*steps),
                     "'steps' is " + std::string(TypeName(*steps)) + ", not a list of steps");
    return std::nullopt;
  }
  // ReadSteps comes first in the condition so that its errors are reported even when something
  // earlier failed. The form is walked only if everything was read, since a missing step would
  // shift the places of the fields after it.
  if (!ReadSteps(*steps->as_array(), false, list) || !fine) return std::nullopt;
  if (!CheckForm(list, toml_.At(*steps), problems())) return std::nullopt;
  type.marquee = *marquee_text;
  type.heading = *heading_text;
  type.answer_file = *file_name;
  type.steps = std::move(list.steps);
  return type;
}

// The title as written, from its column (centred when none is given), filled
// with blanks to the 78 columns the menu writes.
bool KitReader::ReadTitle(const toml::table& table, AppType& type) {
  const toml::node* title = toml_.Need(table, "menu_title");
  if (title == nullptr) return false;
  const auto text = toml_.Text(*title, Glyphs::kNoControls, kMenuTitleWidth, "the menu title");
  if (!text) return false;
  // A title of 20 characters starts at (78 - 20) / 2 + 1 = 30, with 29 blanks on either side; with
  // 21 characters the odd blank goes to the right. The subtraction is unsigned, so it depends on
  // the title having been held to 78 characters above.
  int64_t column = static_cast<int64_t>(kMenuTitleWidth - text->size()) / 2 + 1;
  if (const toml::node* given = table.get("menu_column")) {
    // The last column from which the title still fits: 59 for 20 characters, which then end in
    // column 78.
    const auto last = static_cast<int64_t>(kMenuTitleWidth - text->size()) + 1;
    const std::optional<int64_t> c = toml_.Integer(*given, 1, last, "the menu column");
    if (!c) return false;
    column = *c;
  }
  type.menu_title = std::string(static_cast<std::size_t>(column - 1), ' ') + *text;
  type.menu_title.resize(kMenuTitleWidth, ' ');
  return true;
}

bool KitReader::ReadFadeIn(const toml::table& table, AppType& type) {
  const toml::node* node = table.get("fade_in");
  // Without the table the type keeps FadeIn's defaults, a step of 1 ms before the heading; either
  // key may also be left out alone.
  if (node == nullptr) return true;
  const toml::table* fade = node->as_table();
  if (fade == nullptr) {
    problems().Error(toml_.At(*node), "'fade_in' is " + std::string(TypeName(*node)) +
                                          ", not a table such as { step_ms = 1 }");
    return false;
  }
  if (!toml_.OnlyKeys(*fade, {"step_ms", "after_heading"})) return false;
  if (const toml::node* ms = fade->get("step_ms")) {
    const std::optional<int64_t> v = toml_.Integer(*ms, 0, kMaxFadeStepMs, "the fade's step_ms");
    if (!v) return false;
    // The range of 0 to 1000 checked above fits the 16-bit field.
    type.fade_in.step_ms = static_cast<uint16_t>(*v);
  }
  if (const toml::node* after = fade->get("after_heading")) {
    if (!after->is_boolean()) {
      problems().Error(toml_.At(*after), "'after_heading' is true or false");
      return false;
    }
    type.fade_in.after_heading = after->as_boolean()->get();
  }
  return true;
}

// Appends to the list it is given, so a block's steps land in the form's list at the point where
// the block is named. A bad step is reported and skipped, and the rest are still read.
bool KitReader::ReadSteps(const toml::array& steps, bool in_block, StepList& out) {
  bool fine = true;
  for (const toml::node& node : steps) {
    if (node.is_string()) {
      fine &= ReadWordStep(node, out);
    } else if (node.is_table()) {
      fine &= ReadTableStep(*node.as_table(), in_block, out);
    } else {
      problems().Error(toml_.At(node),
                       "a step is a word such as \"line end\" or a table such as "
                       "{ text = 34 }, not " +
                           std::string(TypeName(node)));
      fine = false;
    }
  }
  return fine;
}

bool KitReader::ReadWordStep(const toml::node& node, StepList& out) {
  static const std::map<std::string, StepKind, std::less<>> kWords = {
      {"line end", StepKind::kLineEnd},
      {"indent", StepKind::kIndent},
      {"phone", StepKind::kPhone},
      {"new page", StepKind::kNewPage},
  };
  const auto it = kWords.find(node.as_string()->get());
  if (it == kWords.end()) {
    problems().Error(toml_.At(node), "unknown step \"" + node.as_string()->get() +
                                         "\" (the words are \"line end\", \"indent\", \"phone\" "
                                         "and \"new page\")");
    return false;
  }
  // Steps and places grow together, one entry each, because CheckForm looks up a step's place by
  // the step's index.
  out.steps.push_back(StepOf(it->second));
  out.places.push_back(toml_.At(node));
  return true;
}

// The first of the keys found, in the order tested here, decides the kind of step. OnlyKeys then
// refuses the others, so a table with both label and text is read as a label with a key too many.
bool KitReader::ReadTableStep(const toml::table& table, bool in_block, StepList& out) {
  const Place place = toml_.At(table);
  std::optional<Step> step;
  if (const toml::node* label = table.get("label")) {
    if (!toml_.OnlyKeys(table, {"label", "row", "column"})) return false;
    const toml::node* row = toml_.Need(table, "row");
    const auto text = toml_.Text(*label, Glyphs::kNoControls, kMaxText, "the label");
    if (row == nullptr || !text) return false;
    // Checked on the converted text, so the bar is looked for among the very bytes that would be
    // drawn.
    if (text->find('|') != std::string::npos) {
      problems().Error(toml_.At(*label),
                       "the label has a bar (|), which the screen takes as the "
                       "start of a colour code");
      return false;
    }
    step = ReadPlace(table, StepKind::kLabel, *row);
    if (step) step->text = *text;
  } else if (const toml::node* at = table.get("answer_at")) {
    if (!toml_.OnlyKeys(table, {"answer_at", "column"})) return false;
    step = ReadPlace(table, StepKind::kAnswerAt, *at);
  } else if (const toml::node* chars = table.get("text")) {
    if (!toml_.OnlyKeys(table, {"text"})) return false;
    const std::optional<int64_t> n =
        toml_.Integer(*chars, 0, kMaxTextChars, "a text field's length");
    if (n) {
      step = StepOf(StepKind::kText);
      // The limit is one more than the characters taken: { text = 34 } gives 35, and FieldWidth
      // turns that back into 34.
      step->limit = static_cast<uint8_t>(*n + 1);
    }
  } else if (const toml::node* choice = table.get("choice")) {
    if (!toml_.OnlyKeys(table, {"choice"})) return false;
    step = ReadChoice(*choice);
  } else if (const toml::node* block = table.get("block")) {
    if (!toml_.OnlyKeys(table, {"block"})) return false;
    // This also keeps the recursion to one level, so a block that names itself cannot loop.
    if (in_block) {
      problems().Error(place,
                       "a block inside a block; a form's steps may name blocks, a block may not");
      return false;
    }
    const std::string name = block->is_string() ? block->as_string()->get() : std::string();
    const auto it = blocks_.find(name);
    if (it == blocks_.end()) {
      problems().Error(toml_.At(*block), "no block named '" + name + "' in [blocks]");
      return false;
    }
    // The steps keep their places inside the block, so a problem with one points at the block's
    // line and not at the form that uses it.
    return ReadSteps(*it->second, true, out);
  } else {
    problems().Error(place, "a step table has one of label, answer_at, text, choice or block");
    return false;
  }
  // An empty step has already been reported by whichever reader failed.
  if (!step) return false;
  out.steps.push_back(std::move(*step));
  out.places.push_back(place);
  return true;
}

std::optional<Step> KitReader::ReadPlace(const toml::table& table, StepKind kind,
                                         const toml::node& row) {
  // The row node is the value of "row" for a label and of "answer_at" for an answer's place. Row
  // and column are both read before either is tested, so two bad values give two errors.
  const std::optional<int64_t> r = toml_.Integer(row, 1, kRows, "the row");
  std::optional<int64_t> c = kDefaultLabelColumn;
  if (const toml::node* column = table.get("column"))
    c = toml_.Integer(*column, 1, kColumns, "the column");
  if (!r || !c) return std::nullopt;
  Step step = StepOf(kind);
  step.column = static_cast<uint8_t>(*c);
  step.row = static_cast<uint8_t>(*r);
  return step;
}

// A choice field is as long as its longest answer.
std::optional<Step> KitReader::ReadChoice(const toml::node& node) {
  const toml::array* choices = node.as_array();
  if (choices == nullptr || choices->empty()) {
    problems().Error(toml_.At(node), "a choice lists its answers, such as [\"Yes\", \"No\"]");
    return std::nullopt;
  }
  Step step = StepOf(StepKind::kChoice);
  std::size_t longest = 0;
  for (const toml::node& answer : *choices) {
    const auto text =
        toml_.Text(answer, Glyphs::kNoControls, kMaxTextChars, "an answer of the choice");
    if (!text) return std::nullopt;
    // For "Yes" and "No" the longest is 3, so the limit becomes 4 and the field takes 3
    // characters.
    longest = std::max(longest, text->size());
    step.choices.push_back(*text);
  }
  step.limit = static_cast<uint8_t>(longest + 1);
  return step;
}

}  // namespace

// The reader writes into load.problems while it works, so the problems are filled in even when no
// kit comes back.
KitLoad LoadKit(const KitFiles& files) {
  KitLoad load;
  KitReader reader(files, load.problems);
  load.kit = reader.Read();
  return load;
}

// Appends to the report without clearing it. Warnings are included, so a report with text in it
// does not mean that loading failed; only an empty result does.
std::optional<Kit> LoadKitToRun(const std::string& dir, std::string& report) {
  KitLoad load = LoadKit(DirectoryKitFiles(dir));
  for (const Problem& problem : load.problems.All()) report += Describe(problem) + "\n";
  return std::move(load.kit);
}

}  // namespace kit
