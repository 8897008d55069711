// The lists the texts repeat agree with their source: each program's
// options as its --help names them, in its man page (SYNOPSIS and OPTIONS)
// and in the README; the built-in sheets of the sheet table as lblsheet(1)
// describes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tools/labelsheet/sheettable.h"

namespace {

using Options = std::set<std::string>;

// Where each program's options are told in the README: its sections, by heading.
struct Program {
  // Serves three purposes: the man page's file name, the command word looked for in README code,
  // and the name of the test instance.
  const char* name;
  const char* exe;
  // Compared with the whole heading after its # marks, so a reworded README heading must be
  // changed here too; otherwise its prose counts for no program.
  std::vector<std::string> readme_sections;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// The list is built on the first call and then shared, so it is ready whenever the suite
// instantiations below or a test ask for it.
const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"labrix", LABRIX_EXE, {"The command line and the keys", "Batch run"}},
      {"qlook", QLOOK_EXE, {"qlook"}},
      {"mkcalldb", MKCALLDB_EXE, {"Discs"}},
      {"mkcalllist", MKCALLLIST_EXE, {"A mailing from an ADIF log: mkcalllist"}},
      {"lblsheet", LBLSHEET_EXE, {"Label sheets: lblsheet"}},
  };
  return programs;
}

std::string ManPage(const std::string& name) { return testsupport::ReadFile(SOURCE_DIR "/man/" + name + ".1"); }

std::string Readme() { return testsupport::ReadFile(SOURCE_DIR "/README.md"); }

// The options (--word-word or -x) a text names; "A-Z", "tab-separated" and
// "-1.5" are none.
Options OptionsIn(const std::string& text) {
  // The first group demands the start of the text or a character that cannot belong to a word,
  // which rules out the "-Z" in "A-Z". A letter must follow the dashes, which rules out "-1.5" and
  // a bare "--".
  static const std::regex option("(^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*)");
  Options found;
  // Only group 2 is kept, without the character before the option: "[--since" gives "--since". The
  // set drops repeats.
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) found.insert((*i)[2]);
  return found;
}

// A roff line as the reader sees it: minus signs as '-', no font changes.
std::string Unroff(const std::string& line) {
  // Covers the three ways to name a font: \f[BI], \f(CW and \fB.
  static const std::regex font(R"(\\f(\[[^\]]*\]|\(..|.))");
  std::string text = std::regex_replace(line, font, "");
  for (auto [from, to] : {std::pair{"\\-", "-"}, {"\\(aq", "'"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\&", ""}}) {
    // Searches from the start after each replacement. The loop ends because no replacement
    // contains the sequence it stands for.
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The man page's lines by section (".SH NAME"), unroffed, request lines kept.
std::map<std::string, std::vector<std::string>> ManSections(const std::string& page) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string section;
  for (const std::string& line : Lines(page)) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      // A section name of several words may be quoted: .SH "EXIT STATUS" is stored without its
      // quotes, so lookups use the plain name.
      if (section.size() >= 2 && section.front() == '"') section = section.substr(1, section.size() - 2);
      continue;
    }
    // Roff comment lines are dropped here, so an option or a .TP that is commented out is not
    // counted. Lines before the first .SH are filed under the empty name.
    if (line.rfind(".\\\"", 0) != 0) sections[section].push_back(Unroff(line));
  }
  return sections;
}

struct ManOptions {
  Options synopsis;  // every option of the SYNOPSIS
  Options tags;      // the options that head an entry of OPTIONS
};

ManOptions OptionsOfManPage(const std::string& page) {
  // Not const, because operator[] is used below: a page without one of the sections yields an
  // empty list, which the comparison then reports as missing options.
  auto sections = ManSections(page);
  ManOptions found;
  for (const std::string& line : sections["SYNOPSIS"]) found.synopsis.merge(OptionsIn(line));
  const std::vector<std::string>& options = sections["OPTIONS"];
  // Written as i + 1 < size so that an empty section does not wrap and a .TP on the last line has
  // no tag read past the end.
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    // Only the line right after .TP is the tag. Options mentioned in the text of an entry are left
    // out, as they may belong to another entry.
    if (options[i] == ".TP") found.tags.merge(OptionsIn(options[i + 1]));
  }
  return found;
}

// Splits a shell line into words, quotes kept inside their word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  for (char c : text) {
    // Inside quotes blanks do not end the word, so LABRIX_SHEET='--sheet 5160' stays one word. The
    // quote characters are kept.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ' ' || c == '\t') {
      // A run of blanks adds no empty words, so callers may look at the first character of each
      // word.
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsOurs(const std::string& word) {
  for (const Program& p : Programs()) {
    if (word == p.name) return true;
  }
  return false;
}

using Attributed = std::map<std::string, Options>;

// Code (a line of a block, or a span): each command of it gives its options
// to the program it runs; a command that begins with an option or a
// placeholder ("CHOICE:", "[--png") continues the section's program, and
// another command's options ("mkdir -p", "sudo lpadmin -p") are no one's.
void AttributeCode(const std::string& code, const std::string& section_program, Attributed& found) {
  // The marks that end one command and begin another, including "$(" for a command run inside
  // another.
  static const std::regex separators(R"(&&|\|\||[|;()]|\$\()");
  std::string text = code;
  // Cuts a shell comment. The # must open the line or follow a blank, so one inside a word does
  // not cut the text.
  if (std::size_t hash = text.find('#'); hash != std::string::npos && (hash == 0 || text[hash - 1] == ' ')) {
    text.resize(hash);
  }
  // The index -1 makes the iterator yield the pieces between the separators, that is, the single
  // commands.
  for (std::sregex_token_iterator i(text.begin(), text.end(), separators, -1), end; i != end; ++i) {
    std::vector<std::string> words = Words(*i);
    std::size_t first = 0;
    // Leading settings such as LABRIX_SHEET='--sheet 5160' are skipped to reach the command word,
    // and options inside their values are credited to no program.
    static const std::regex assignment("[A-Za-z_][A-Za-z0-9_]*=.*");
    while (first < words.size() && std::regex_match(words[first], assignment)) ++first;
    if (first == words.size()) continue;
    const std::string& command = words[first];
    std::string owner;
    if (IsOurs(command)) {
      // A placeholder is recognised by its capital first letter, so a command of another program
      // is taken as foreign only when it begins otherwise.
      owner = command;
    } else if (command[0] == '-' || command[0] == '[' || std::isupper(static_cast<unsigned char>(command[0]))) {
      owner = section_program;
    }
    if (owner.empty()) continue;
    // Starts at the command word itself, because a continuation line such as "[--quiet]" has its
    // option there.
    for (std::size_t w = first; w < words.size(); ++w) found[owner].merge(OptionsIn(words[w]));
  }
}

// Every option the README names, by the program it belongs to: in code by
// the command that names it, in the prose of a program's sections to that
// program.
Attributed OptionsOfReadme(const std::string& readme) {
  Attributed found;
  std::string section_program;
  bool in_block = false;
  bool in_span = false;
  std::string span;
  for (const std::string& line : Lines(readme)) {
    std::size_t indent = line.find_first_not_of(' ');
    // A fence may be indented, as in a list item. Each one flips the state, so opening and closing
    // fences must pair up.
    if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {
      in_block = !in_block;
      continue;
    }
    // Blocks are handled before headings, so a shell comment that begins with # inside a block is
    // not taken for a heading.
    if (in_block) {
      AttributeCode(line, section_program, found);
      continue;
    }
    if (line.rfind('#', 0) == 0) {
      const std::size_t text = line.find_first_not_of("# ");
      const std::string heading = text == std::string::npos ? "" : line.substr(text);
      // Every heading, of whatever level, first clears the program. A subsection that is not
      // listed in Programs() therefore does not inherit it from the section above.
      section_program.clear();
      for (const Program& p : Programs()) {
        for (const std::string& s : p.readme_sections) {
          if (heading == s) section_program = p.name;
        }
      }
      continue;
    }
    if (line.empty()) in_span = false;  // a span ends with its paragraph
    std::string prose;
    for (char c : line) {
      if (c == '`') {
        // The closing backtick hands over the whole span as code. At an opening one there is
        // nothing to hand over, and the clear below drops what an unclosed span left behind.
        if (in_span) AttributeCode(span, section_program, found);
        in_span = !in_span;
        span.clear();
      } else {
        (in_span ? span : prose) += c;
      }
    }
    // The line break inside a span counts as a blank, so "`qlook" on one line and "--spanned`" on
    // the next read as one command.
    if (in_span) span += ' ';
    if (!section_program.empty()) found[section_program].merge(OptionsIn(prose));
  }
  return found;
}

// Returns the output even when the status is wrong. The callers then assert that the options or
// exit codes they need are there, so a silent program cannot pass.
std::string Help(const Program& p) {
  testsupport::ChildResult help = testsupport::RunChild({p.exe, "--help"});
  EXPECT_EQ(help.status, 0) << p.name << ": " << help.err;
  return help.out;
}

// Gives the options in the set's sorted order, with "(none)" for an empty set, so a failed
// comparison shows which options are at fault.
std::string Named(const Options& options) {
  std::string text;
  for (const std::string& o : options) text += (text.empty() ? "" : " ") + o;
  return text.empty() ? "(none)" : text;
}

// The options of `a` that `b` lacks.
Options Lacking(const Options& a, const Options& b) {
  Options lacking;
  for (const std::string& o : a) {
    if (!b.count(o)) lacking.insert(o);
  }
  return lacking;
}

// Compares in both directions, so a missing option and a surplus one are reported as separate
// failures.
void ExpectSame(const Options& help, const Options& other, const std::string& where) {
  EXPECT_EQ(Named(Lacking(help, other)), "(none)") << "in --help, not in " << where;
  EXPECT_EQ(Named(Lacking(other, help)), "(none)") << "in " << where << ", not in --help";
}

class OptionLists : public testing::TestWithParam<Program> {};

TEST_P(OptionLists, TheManPageNamesTheOptionsOfTheHelp) {
  const Program& p = GetParam();
  const Options help = OptionsIn(Help(p));
  // Guards the comparisons: if the help were empty or unreadable, two empty sets would agree.
  ASSERT_TRUE(help.count("--help") && help.count("--version")) << Named(help);
  const ManOptions man = OptionsOfManPage(ManPage(p.name));
  ExpectSame(help, man.synopsis, "the man page's SYNOPSIS");
  ExpectSame(help, man.tags, "the man page's OPTIONS");
}

TEST_P(OptionLists, TheReadmeNamesTheOptionsOfTheHelp) {
  const Program& p = GetParam();
  Options help = OptionsIn(Help(p));
  ASSERT_TRUE(help.count("--help") && help.count("--version")) << Named(help);
  Attributed readme = OptionsOfReadme(Readme());
  // The README says once that every program answers both.
  Options told = help;
  told.erase("--help");
  told.erase("--version");
  // --help and --version are taken out for this direction only. The line below compares with the
  // full help, so the README may still name them.
  EXPECT_EQ(Named(Lacking(told, readme[p.name])), "(none)") << "in --help, not in the README";
  EXPECT_EQ(Named(Lacking(readme[p.name], help)), "(none)") << "in the README, not in --help";
}

INSTANTIATE_TEST_SUITE_P(Programs, OptionLists, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

// Exit statuses by their code as shown ("0", "NNN", "128+N"), each with its text.
using Exits = std::map<std::string, std::string>;

// Line breaks, tabs and runs of blanks become one blank, with none at either end, so a text
// wrapped over several roff lines compares with the one line of the help.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The "Exit status:" list that ends a --help: "  CODE  TEXT" lines.
Exits ExitsOfHelp(const std::string& help) {
  Exits exits;
  bool in_list = false;
  // Two blanks, a code without blanks, then at least two more blanks before the text. The code may
  // thus be "0", "NNN" or "128+N".
  static const std::regex entry(R"(  (\S+)  +(.+))");
  for (const std::string& line : Lines(help)) {
    if (line == "Exit status:") {
      in_list = true;
    } else if (std::smatch m; in_list && std::regex_match(line, m, entry)) {
      exits[m[1]] = m[2];
    } else {
      // The first line of another form, such as an empty one, ends the list, so later indented
      // lines are not read as codes.
      in_list = false;
    }
  }
  return exits;
}

// A roff request line as the reader sees it: ".BR labrix ;" reads "labrix;",
// ".B TOLV.LBL" reads "TOLV.LBL"; a text line as it is.
std::string ReadRoffLine(const std::string& line) {
  // Matches a font request with its arguments. Other lines, .TP among them, do not match and are
  // returned unchanged.
  static const std::regex request(R"(\.(BR|RB|IR|RI|BI|IB|B|I)(?: (.*))?)");
  std::smatch m;
  if (!std::regex_match(line, m, request)) return line;
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char c : m.str(2)) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::string text;
  // Two-letter requests alternate fonts and join their arguments without blanks, so ".IR 128 + N"
  // reads "128+N". One-letter requests keep a blank between the words.
  const bool alternating = m.str(1).size() == 2;
  for (const std::string& w : words) text += (text.empty() || alternating ? "" : " ") + w;
  return text;
}

// The entries of EXIT STATUS: a .TP, its code, then its text.
Exits ExitsOfManPage(const std::string& page) {
  Exits exits;
  auto sections = ManSections(page);
  const std::vector<std::string>& lines = sections["EXIT STATUS"];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    // Steps onto the line with the code, so the loop below starts at the text after it.
    std::string code = ReadRoffLine(lines[++i]);
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    std::string text;
    // .PP also ends an entry; otherwise a closing paragraph of the section would be added to the
    // text of the last code.
    while (i + 1 < lines.size() && lines[i + 1] != ".TP" && lines[i + 1] != ".PP")
      text += ReadRoffLine(lines[++i]) + '\n';
    exits[code] = Collapsed(text);
  }
  return exits;
}

// The README's table under "NAME:" in its section "Exit codes".
Exits ExitsOfReadme(const std::string& readme, const std::string& name) {
  Exits exits;
  bool in_section = false, in_table = false;
  // The rule under the table head, "|---|---|", has no blank after its first bar and so does not
  // match.
  static const std::regex row(R"(\| ([^ |]+) \| (.+) \|)");
  for (const std::string& line : Lines(readme)) {
    // A "###" heading does not begin with "## " and therefore leaves the section open.
    if (line.rfind("## ", 0) == 0) in_section = line == "## Exit codes";
    if (!in_section) continue;
    // A line that ends in a colon opens the table of the named program and closes any other, so
    // only rows below "NAME:" are taken.
    if (line.size() > 1 && line.back() == ':' && line[0] != '|') in_table = line == name + ":";
    std::smatch m;
    if (in_table && std::regex_match(line, m, row) && m.str(1) != "code") {
      std::string text = m[2];
      text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
      exits[m[1]] = text;
    }
  }
  return exits;
}

// Where an entry may say more: it begins with the help's line, its first
// letter in either case.
bool BeginsWith(const std::string& entry, const std::string& line) {
  // Rejects an empty help text, which every entry would otherwise begin with, and makes the access
  // to the first characters below valid.
  if (entry.size() < line.size() || line.empty()) return false;
  return std::tolower(static_cast<unsigned char>(entry[0])) == std::tolower(static_cast<unsigned char>(line[0])) &&
         entry.compare(1, line.size() - 1, line, 1) == 0;
}

void ExpectSameExits(const Exits& help, const Exits& other, const std::string& where) {
  for (const auto& [code, text] : help) {
    auto found = other.find(code);
    if (found == other.end()) {
      ADD_FAILURE() << "exit status " << code << " is in --help, not in " << where;
      // Goes on to the next code, so one run reports every code that is missing.
      continue;
    }
    EXPECT_TRUE(BeginsWith(found->second, text)) << where << ", exit status " << code << ":\n  " << found->second
                                                 << "\ndoes not begin with --help's\n  " << text;
  }
  for (const auto& [code, text] : other) {
    EXPECT_TRUE(help.count(code)) << "exit status " << code << " is in " << where << ", not in --help";
  }
}

class ExitLists : public testing::TestWithParam<Program> {};

TEST_P(ExitLists, TheManPageAndTheReadmeGiveTheCodesAndTextsOfTheHelp) {
  const Program& p = GetParam();
  const Exits help = ExitsOfHelp(Help(p));
  // An empty list must stop the test, since the comparisons would find nothing to check in it.
  ASSERT_FALSE(help.empty()) << "no exit status in --help";
  ExpectSameExits(help, ExitsOfManPage(ManPage(p.name)), "the man page's EXIT STATUS");
  ExpectSameExits(help, ExitsOfReadme(Readme(), p.name), "the README's Exit codes");
}

INSTANTIATE_TEST_SUITE_P(Programs, ExitLists, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

TEST(ExitReaders, ReadTheCodesWithTheirTexts) {
  const Exits help = ExitsOfHelp("usage: x\n\nExit status:\n  0      written\n  128+N  ended by signal N\n\nmore\n");
  EXPECT_EQ(help, (Exits{{"0", "written"}, {"128+N", "ended by signal N"}}));
  // Covers a quoted section name, a text of three roff lines and an alternating request for the
  // code. The paragraph after .PP must not end up in the text of 128+N.
  const Exits man = ExitsOfManPage(
      ".SH \"EXIT STATUS\"\n.TP\n.B 0\nWritten;\n.B TOLV.LBL\nkept.\n.TP\n.IR 128 + N\nEnded by\n.BR labrix ;\n"
      ".PP\nOn any other failure.\n.SH SEE ALSO\n");
  EXPECT_EQ(man, (Exits{{"0", "Written; TOLV.LBL kept."}, {"128+N", "Ended by labrix;"}}));
  // The row under "lblsheet:" belongs to another program and the row under "## Where" to another
  // section, so only code 1 is left for qlook.
  const Exits readme = ExitsOfReadme(
      "## Exit codes\n\nqlook:\n\n| code | when |\n|---|---|\n| 1 | the `disc` |\n\nlblsheet:\n\n| 2 | other |\n"
      "## Where\n| 3 | not here |\n",
      "qlook");
  EXPECT_EQ(readme, (Exits{{"1", "the disc"}}));
  EXPECT_TRUE(BeginsWith("Written; more", "written"));
  EXPECT_FALSE(BeginsWith("Written", "written; more"));
}

// The readers above on small texts, each with the fault they must find.
TEST(OptionReaders, FindTheOptionsAndWhoseTheyAre) {
  EXPECT_EQ(Named(OptionsIn("[--since YYYYMMDD] -o FILE, 'list-sheets' A-Z tab-separated -1.5,2 --")), "--since -o");

  // The --csv in an entry's text, the commented-out .TP with its tag, and the --uls under EXAMPLES
  // must all stay out.
  const ManOptions man = OptionsOfManPage(
      ".SH SYNOPSIS\n.B tool\n.RB [ \\-\\-given\\-order ]\n.SH OPTIONS\n.TP\n.BI \\-\\-count \" N\"\n"
      "With \\-\\-csv: not a tag.\n.TP\n.B \\-\\-help\n.\\\" .TP\n.\\\" \\-\\-gone\n.SH EXAMPLES\n"
      "tool \\-\\-uls\n");
  EXPECT_EQ(Named(man.synopsis), "--given-order");
  EXPECT_EQ(Named(man.tags), "--count --help");

  // Traps in the text: --not-one stands in a shell comment, -p and -E belong to other commands,
  // --sheet is inside a setting's value, and the last section belongs to no program.
  Attributed readme = OptionsOfReadme(
      "## Batch run\n"
      "```\n"
      "labrix --batch DISC && mkcalllist LOG.adi --mark-sent OUT.adi   # --not-one\n"
      "mkdir -p ~/disc && sudo lpadmin -p labels -E\n"
      "         [--quiet]\n"
      "LABRIX_SHEET='--sheet 5160' lblsheet in.lbl out.pdf --outline\n"
      "```\n"
      "With `--wordy` the run tells more; --terse tells less; `qlook\n"
      "--spanned` across lines.\n"
      "\n"
      "## Licence\n"
      "Nobody's --option, and `--nor-this`.\n");
  EXPECT_EQ(Named(readme["labrix"]), "--batch --quiet --terse --wordy");
  EXPECT_EQ(Named(readme["mkcalllist"]), "--mark-sent");
  EXPECT_EQ(Named(readme["lblsheet"]), "--outline");
  EXPECT_EQ(Named(readme["qlook"]), "--spanned");
  // The union over all owners shows that the trap options were not credited to some other name
  // either.
  Options anyones;
  for (const auto& [program, options] : readme) anyones.insert(options.begin(), options.end());
  EXPECT_EQ(Named(anyones), "--batch --mark-sent --outline --quiet --spanned --terse --wordy");
}

// The sheet table, as every build has it built in.
const sheets::Table& BuiltinSheets() {
  // Parsed once and shared by the tests below. The check is an EXPECT because GoogleTest's ASSERT
  // macros cannot be used in a function that returns a value.
  static const std::unique_ptr<sheets::Table> table = [] {
    auto t = std::make_unique<sheets::Table>();
    int line = 0;
    char reason[128] = "";
    EXPECT_TRUE(
        sheets::Parse(*t, sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable), line, reason, sizeof reason))
        << "line " << line << ": " << reason;
    return t;
  }();
  return *table;
}

// "2 5/8", "1/2", "38.1".
double Length(const std::string& text) {
  double whole = 0;
  std::string rest = text;
  // "2 5/8" splits at the blank into 2 and "5/8", which gives 2 + 0.625 = 2.625. Without a blank
  // the whole part stays 0.
  if (std::size_t blank = text.find(' '); blank != std::string::npos) {
    whole = std::stod(text.substr(0, blank));
    rest = text.substr(blank + 1);
  }
  if (std::size_t slash = rest.find('/'); slash != std::string::npos) {
    return whole + std::stod(rest.substr(0, slash)) / std::stod(rest.substr(slash + 1));
  }
  return whole + std::stod(rest);
}

// The first paragraph of lblsheet(1)'s SHEETS, which names every built-in
// sheet with its label size and cells: "the letter-size sheets 5160 and 8160
// (2 5/8 x 1 in, 3 x 10), ...; the A4 sheets ...; and the address rolls
// 30252 (89 x 28 mm) ..., one label a page".
TEST(SheetLists, TheManPageDescribesEveryBuiltInSheet) {
  std::string prose;
  const auto sections = ManSections(ManPage("lblsheet"));
  for (const std::string& line : sections.at("SHEETS")) {
    // Only the first paragraph describes the sheets; lines of later ones must not be searched for
    // names.
    if (line == ".PP") break;
    // Lines are joined with a blank, so a description that wraps in the page source still matches
    // as one text.
    prose += line + ' ';
  }
  // Groups: 1 the first name, 2 further names joined by "and", 3 and 4 the label's width and
  // height, 5 the unit, 6 the optional cells with 7 columns and 8 rows. "5160 and 8160 (2 5/8 x 1
  // in, 3 x 10)" thus gives two names of one size.
  static const std::regex described(
      R"(([A-Z0-9][A-Z0-9-]*)((?: and [A-Z0-9][A-Z0-9-]*)*) \((.+?) x (.+?) (in|mm|pt)(, (\d+) x (\d+))?\))");
  const sheets::Table& table = BuiltinSheets();
  std::set<std::string> named;
  std::istringstream clauses(prose);
  // Each clause between semicolons speaks of one kind of paper, so the paper found in it holds for
  // all the sheets it names.
  for (std::string clause; std::getline(clauses, clause, ';');) {
    const bool roll = clause.find("roll") != std::string::npos;
    const char* paper = clause.find("letter") != std::string::npos ? "letter"
                        : clause.find("A4") != std::string::npos   ? "a4"
                                                                   : nullptr;
    ASSERT_TRUE(roll || paper) << "a clause of no known paper: " << clause;
    for (std::sregex_iterator i(clause.begin(), clause.end(), described), end; i != end; ++i) {
      const std::smatch& m = *i;
      std::vector<std::string> names = {m[1]};
      std::string more = m[2];
      // Takes names off the end: " and 8160" gives "8160" and is cut to nothing, which ends the
      // loop.
      for (std::size_t at; (at = more.rfind(" and ")) != std::string::npos; more.resize(at)) {
        names.push_back(more.substr(at + 5));
      }
      for (const std::string& name : names) {
        SCOPED_TRACE(name);
        named.insert(name);
        const sheets::Sheet* sheet = sheets::Find(table, name.c_str());
        ASSERT_NE(sheet, nullptr) << "described, not in the table";
        EXPECT_EQ(std::string(sheet->name), name);
        EXPECT_EQ(std::string(sheet->unit), m.str(5));
        EXPECT_NEAR(sheet->label_w, Length(m[3]), 1e-9);
        EXPECT_NEAR(sheet->label_h, Length(m[4]), 1e-9);
        if (roll) {
          EXPECT_FALSE(m[6].matched) << "a roll has one label a page";
          // A roll's page is a single cell, so the page must measure exactly what the cell does.
          EXPECT_EQ(sheet->columns * sheet->rows, 1);
          EXPECT_NEAR(sheet->page_w, sheet->cell_w, 1e-9);
          EXPECT_NEAR(sheet->page_h, sheet->cell_h, 1e-9);
        } else {
          ASSERT_TRUE(m[6].matched) << "no cells given";
          EXPECT_EQ(std::string(sheet->paper), paper);
          EXPECT_EQ(sheet->columns, std::stoi(m[7]));
          EXPECT_EQ(sheet->rows, std::stoi(m[8]));
        }
      }
    }
  }
  // The other direction: a sheet added to the table without a description in the man page fails
  // here.
  for (int i = 0; i < table.count; ++i) {
    EXPECT_TRUE(named.count(table.sheets[i].name)) << table.sheets[i].name << ": in the table, not described";
  }
}

// The table lines lblsheet(1) shows as the form of a table are the table's own.
TEST(SheetLists, TheManPageShowsLinesOfTheTable) {
  std::string shown;
  bool in_example = false;
  const auto sections = ManSections(ManPage("lblsheet"));
  for (const std::string& line : sections.at("SHEETS")) {
    // .nf and .fi bracket the unfilled example lines. The requests themselves are not collected,
    // so the rest can be parsed as a table.
    if (line == ".nf" || line == ".fi")
      in_example = line == ".nf";
    else if (in_example)
      shown += line + '\n';
  }
  auto example = std::make_unique<sheets::Table>();
  int line = 0;
  char reason[128] = "";
  ASSERT_TRUE(sheets::Parse(*example, shown.data(), shown.size(), line, reason, sizeof reason))
      << "line " << line << ": " << reason;
  // Without an example line the loop below would check nothing and the test would pass.
  ASSERT_GT(example->count, 0);
  for (int i = 0; i < example->count; ++i) {
    const sheets::Sheet& s = example->sheets[i];
    SCOPED_TRACE(s.name);
    const sheets::Sheet* built = sheets::Find(BuiltinSheets(), s.name);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(std::string(built->paper), s.paper);
    EXPECT_EQ(std::string(built->unit), s.unit);
    // Pointers to members let one check run over all ten measures. A measure added to Sheet has to
    // be added here to be compared.
    for (auto field : {&sheets::Sheet::label_w, &sheets::Sheet::label_h, &sheets::Sheet::page_w, &sheets::Sheet::page_h,
                       &sheets::Sheet::cell_w, &sheets::Sheet::cell_h, &sheets::Sheet::pitch_x, &sheets::Sheet::pitch_y,
                       &sheets::Sheet::left, &sheets::Sheet::top}) {
      EXPECT_DOUBLE_EQ(built->*field, s.*field);
    }
    EXPECT_EQ(built->columns, s.columns);
    EXPECT_EQ(built->rows, s.rows);
  }
}

// A sheet an example or a setting names by --sheet is a built-in one.
TEST(SheetLists, TheSheetsTheExamplesNameAreBuiltIn) {
  std::string texts = Readme();
  // Man page lines are unroffed first, because the pattern looks for plain dashes and the pages
  // may write them as \-.
  for (const Program& p : Programs()) {
    for (const std::string& line : Lines(ManPage(p.name))) texts += Unroff(line) + '\n';
  }
  static const std::regex sheet_option("--sheet ([A-Za-z0-9][A-Za-z0-9-]*)");
  int examples = 0;
  for (std::sregex_iterator i(texts.begin(), texts.end(), sheet_option), end; i != end; ++i) {
    const std::string name = (*i)[1];
    // NAME is the placeholder of the usage text, not a sheet.
    if (name == "NAME") continue;
    ++examples;
    EXPECT_NE(sheets::Find(BuiltinSheets(), name.c_str()), nullptr) << name;
  }
  // Makes sure that the pattern still finds examples; with none found, the loop would have checked
  // nothing.
  EXPECT_GT(examples, 0);
}

}  // namespace
