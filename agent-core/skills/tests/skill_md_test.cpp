/*
 * Checks the reader of SKILL.md from the whole document down to its parts: the fences, the keys
 * between them, quoted and block values, the script list and the instructions. Most tests are
 * tables of short texts run through parse_skill_md, with the helpers turning the result into
 * either a document or one exact error sentence. Later tests call the scalar, block and script
 * functions directly, where edge cases are easier to see. Limits are tried with two-byte
 * characters at the limit and one past it. Which error wins when several apply is fixed by tests
 * too.
 */
#include "skills/skill_md.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta::skills {
namespace {

// Every fault in the fences gives this one sentence, whichever fence is missing or misplaced.
const std::string kNoFrontMatter =
    "SKILL.md starts with a line '---', then 'name:' and 'description:', then another '---'.";

// A SKILL.md with the given front-matter lines and instructions.
std::string skill_md(const std::string& front, const std::string& body = "Use it well.\n") {
  // `front` has to end with a line feed, or the closing fence would become part of its last line.
  return "---\n" + front + "---\n" + body;
}

// Valid by itself, so lines added after it are the only possible cause of an error.
const std::string kBasics = "name: tools\ndescription: Tidies files.\n";

// The second argument is the name the document falls back on when it gives none.
std::string error_of(const std::string& text, const std::string& expected_name = "tools") {
  const Result<SkillDoc> doc = parse_skill_md(text, expected_name);
  return doc ? std::string("(accepted)") : doc.error();
}

SkillDoc parsed(const std::string& text, const std::string& expected_name = "tools") {
  Result<SkillDoc> doc = parse_skill_md(text, expected_name);
  EXPECT_TRUE(doc.ok()) << text << "\n" << (doc ? "" : doc.error());
  // On failure the caller gets an empty document, so its comparisons fail normally instead of
  // reading a value that is not there.
  return doc ? std::move(*doc) : SkillDoc{};
}

// `count` characters of two bytes each, so that a limit in bytes would show.
std::string wide_chars(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "\xC3\xA9";  // U+00E9
  return out;
}

std::string description_error(const std::string& name) {
  return "'" + name + "': describe what it is for and when to use it, on one line of 1 to 1024 characters.";
}

std::string line_error(const std::string& line) {
  return "The line '" + line + "' of SKILL.md could not be read.";
}

TEST(SkillMdFrontMatter, NeedsOpeningAndClosingFences) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Blanks and tabs may follow a fence but not precede it, and nothing else may share its line.
  // The closing fence may end the text without a line feed. Even an empty line before the opening
  // one is refused.
  const std::vector<Case> cases = {
      {skill_md(kBasics), true},
      {"---   \n" + kBasics + "---\t \nbody", true},
      {"---\n" + kBasics + "---", true},
      {"  ---\n" + kBasics + "---\n", false},
      {"\t---\n" + kBasics + "---\n", false},
      {"--- x\n" + kBasics + "---\n", false},
      {"----\n" + kBasics + "---\n", false},
      {"---\n" + kBasics, false},
      {"---\n" + kBasics + "  ---\n", false},
      {"", false},
      {"\n---\n" + kBasics + "---\n", false},
      {kBasics + "---\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.text), c.accepted ? "(accepted)" : kNoFrontMatter) << c.text;
  }
}

TEST(SkillMdFrontMatter, ByteOrderMarkAndCrLfReadLikePlainLineFeeds) {
  const std::string plain =
      skill_md(kBasics + "scripts:\n  - name: run\n    command: bin/run\n", "\nFirst line.\nSecond line.\n");
  std::string windows = "\xEF\xBB\xBF";
  // Each line feed becomes a carriage return and line feed, and the text starts with a byte order
  // mark, so the two inputs differ only in encoding habits.
  for (const char c : plain) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);

  const SkillDoc a = parsed(plain);
  const SkillDoc b = parsed(windows);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.scripts, b.scripts);
  EXPECT_EQ(a.instructions, b.instructions);
  // The blank line after the fence and the final line ending are trimmed away.
  EXPECT_EQ(b.instructions, "First line.\nSecond line.");
  EXPECT_EQ(b.scripts, (std::vector<SkillScript>{{"run", "bin/run", ""}}));
}

TEST(SkillMdFrontMatter, OnlyOneByteOrderMarkIsDropped) {
  // The second mark stays in front of the hyphens, so the first line is no longer a fence.
  EXPECT_EQ(error_of("\xEF\xBB\xBF\xEF\xBB\xBF" + skill_md(kBasics)), kNoFrontMatter);
}

TEST(SkillMdFrontMatter, LoneCarriageReturnStaysUntilTrimmed) {
  // Only the carriage return right before the line feed belongs to the line ending. The one before
  // it is removed by trimming, and the one between the words stays.
  const SkillDoc doc = parsed(skill_md("name: tools\r\ndescription: one\rtwo\r\r\n"));
  EXPECT_EQ(doc.name, "tools");
  EXPECT_EQ(doc.description, "one\rtwo");
}

TEST(SkillMdName, MissingOrEmptyGivesTheExpectedName) {
  struct Case {
    std::string line;
    std::string name;
  };
  // An empty value counts as missing, quoted or not. With a repeated key the last one wins, and
  // keys are case-sensitive, so "Name" does not set the name.
  const std::vector<Case> cases = {
      {"", "expected"},
      {"name:\n", "expected"},
      {"name: \"\"\n", "expected"},
      {"name: ''\n", "expected"},
      {"name: 'tools'\n", "tools"},
      {"name: \"tools\"\n", "tools"},
      {"name: other\n", "other"},
      {"name: first\nname: second\n", "second"},
      {"Name: ignored\n", "expected"},
      {"name: >\n  folded\n", "folded"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(skill_md(c.line + "description: d\n"), "expected").name, c.name) << c.line;
  }
}

TEST(SkillMdName, FollowsTheSkillNameRule) {
  const std::string rule =
      ": a skill's name starts with a lowercase letter and holds only lowercase letters, digits, '-' or '_' "
      "(40 "
      "at most).";
  // Forty characters, the longest name allowed; adding one more letter gives the refused case.
  const std::string longest = "a" + std::string(39, 'b');
  struct Case {
    std::string name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"my-tool_2", true}, {longest, true},   {longest + "b", false},
      {"Tools", false},    {"1tools", false}, {"my tool", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(skill_md("name: " + c.name + "\ndescription: d\n")),
              c.accepted ? "(accepted)" : "'" + c.name + "'" + rule)
        << c.name;
  }
  // The expected name is checked the same way when the file names none.
  EXPECT_EQ(error_of(skill_md("description: d\n"), "Bad"), "'Bad'" + rule);
}

TEST(SkillMdDescription, OneLineOfOneTo1024Characters) {
  struct Case {
    std::string lines;
    bool accepted;
    std::string description;
  };
  // What counts is the value after reading: a literal block keeps its line feed and fails, while a
  // folded one joins its lines with a blank and passes. Blanks inside quotes are kept, yet a value
  // of nothing but blanks is refused.
  const std::vector<Case> cases = {
      {"description: " + wide_chars(1024) + "\n", true, wide_chars(1024)},
      {"description: " + wide_chars(1025) + "\n", false, ""},
      {"description: |\n  first\n  second\n", false, ""},
      {"description: >\n  first\n  second\n", true, "first second"},
      {"description: >-\n  kept\n", true, "kept"},
      {"description: \"a\\nb\"\n", false, ""},
      {"description: \"  padded  \"\n", true, "  padded  "},
      {"description: '   '\n", false, ""},
      {"description:\n", false, ""},
      {"", false, ""},
      {"description: old\ndescription: new\n", true, "new"},
  };
  for (const Case& c : cases) {
    const std::string text = skill_md("name: tools\n" + c.lines);
    if (c.accepted) {
      EXPECT_EQ(parsed(text).description, c.description) << c.lines;
    } else {
      // The same sentence covers a missing, empty, too long or many-line description.
      EXPECT_EQ(error_of(text), description_error("tools")) << c.lines;
    }
  }
}

// Trimming works on the text as a whole: the first line loses its indentation, but later lines
// keep theirs.
TEST(SkillMdInstructions, TrimmedTextAfterTheClosingFence) {
  EXPECT_EQ(parsed(skill_md(kBasics, "\n\n  Step one.\n\n  Step two.  \n\n")).instructions,
            "Step one.\n\n  Step two.");
  EXPECT_EQ(parsed(skill_md(kBasics, "")).instructions, "");
  // A later "---" line is part of the instructions.
  EXPECT_EQ(parsed(skill_md(kBasics, "a\n---\nb")).instructions, "a\n---\nb");
}

TEST(SkillMdInstructions, AtMost100000Characters) {
  const std::string limit_error = "'tools': the instructions are at most 100000 characters.";
  // 100000 characters here are 200000 bytes, so a limit counted in bytes would refuse them.
  EXPECT_EQ(parsed(skill_md(kBasics, wide_chars(100000))).instructions, wide_chars(100000));
  EXPECT_EQ(error_of(skill_md(kBasics, wide_chars(100001))), limit_error);
  // Counted after trimming.
  EXPECT_EQ(error_of(skill_md(kBasics, "\n\n" + wide_chars(100000) + "\n\n")), "(accepted)");
}

TEST(SkillMdLines, TopLevelLinesNeedAColon) {
  struct Case {
    std::string lines;
    std::string error;
  };
  // Only lines at the left margin need a colon; indented ones outside a list or block are skipped.
  // Unknown keys are ignored, but their values are still read, so the unclosed double quote is an
  // error. The message quotes the line without its trailing blanks.
  const std::vector<Case> cases = {
      {"name tools\n", line_error("name tools")},
      {"name tools  \n", line_error("name tools")},
      {"  indented without colon\n", "(accepted)"},
      {"# a comment\n", "(accepted)"},
      {"   \n\t\n", "(accepted)"},
      {"other: 'kept aside'\n", "(accepted)"},
      {"other: |\n  no colon here\n", "(accepted)"},
      {"other: \"open\n", "The value \"open could not be read."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(skill_md(kBasics + c.lines)), c.error) << c.lines;
  }
}

TEST(SkillMdLines, ScriptLinesNeedAnItemAndAColon) {
  struct Case {
    std::string lines;
    std::string error;
  };
  // An indented key before any hyphen belongs to no item. After a hyphen, on the same line or the
  // next, the text must be a key with a colon. Comments are skipped.
  const std::vector<Case> cases = {
      {"scripts:\n  name: run\n", line_error("name: run")},
      {"scripts:\n  - run\n", line_error("- run")},
      {"scripts:\n  -\n    run\n", line_error("run")},
      {"scripts:\n  # a comment\n  - name: run\n    command: x\n", "(accepted)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(skill_md(kBasics + c.lines)), c.error) << c.lines;
  }
}

TEST(SkillMdScripts, ItemsReadByIndentation) {
  struct Case {
    std::string label;
    std::string lines;
    std::vector<SkillScript> scripts;
  };
  // Indentation decides where a line belongs. "- name: run" at the left margin is simply an
  // unknown key that contains a colon, so it gives no script and no error. After "other: 1" the
  // list is closed, and the indented item below it is skipped. Unlike the skill's own description,
  // a script's texts are trimmed after unquoting.
  const std::vector<Case> cases = {
      {"two and four blanks",
       "scripts:\n  - name: run\n    command: bin/run.exe\n",
       {{"run", "bin/run.exe", ""}}},
      {"items at the left margin are a top-level key", "scripts:\n- name: run\n- command: x\n", {}},
      {"a hyphen alone opens an item",
       "scripts:\n  -\n    name: run\n    command: x\n    description: Runs.\n",
       {{"run", "x", "Runs."}}},
      {"several items in order",
       "scripts:\n  - name: b\n    command: y\n  - name: a\n    command: x\n",
       {{"b", "y", ""}, {"a", "x", ""}}},
      {"another top-level key closes the list",
       "scripts:\n  - name: a\n    command: x\nother: 1\n  - name: b\n    command: y\n",
       {{"a", "x", ""}}},
      {"a block in an item ends at the key's depth",
       "scripts:\n  - name: run\n    description: |\n      line one\n\n      line two\n    command: "
       "bin/run\n",
       {{"run", "bin/run", "line one\n\nline two"}}},
      {"a repeated key replaces, other keys are ignored",
       "scripts:\n  - name: old\n    command: x\n    shell: bash\n    name: run\n",
       {{"run", "x", ""}}},
      {"values are trimmed and unquoted",
       "scripts:\n  - name: 'run'\n    command: \"python3 'a b'\"\n    description: '  Runs.  '\n",
       {{"run", "python3 'a b'", "Runs."}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(skill_md(kBasics + c.lines)).scripts, c.scripts) << c.label;
  }
}

TEST(SkillMdScripts, BlockOnAnItemLineTakesLinesDeeperThanThatLine) {
  // The block opened on "- description:" (two blanks) swallows the item's own "name" line.
  const std::string text = skill_md(
      kBasics + "scripts:\n  - description: >\n      folded\n    name: x\n  - name: run\n    command: c\n");
  // The first item is left without a name, and the valid second item does not rescue the list.
  EXPECT_EQ(error_of(text),
            "Script 1: its name is lowercase letters, digits and _, starting with a letter (up to 40).");
}

TEST(SkillMdScripts, TabIndentedLineIsTopLevelAndClosesTheList) {
  // A tab does not count as indentation, so the line reads as an unknown top-level key and the
  // script is left without a command.
  const std::string text = skill_md(kBasics + "scripts:\n  - name: run\n\tcommand: bin/run\n");
  EXPECT_EQ(error_of(text), "Script 'run': give the command that runs it, like 'python3 scripts/run.py'.");
}

TEST(SkillMdErrors, ComeInFileOrderThenScriptsThenNameAndDescription) {
  // Fails on two counts, a capital letter in the name and no command; the name is checked first.
  const std::string bad_script = "scripts:\n  - name: Run\n";
  const std::string script_error =
      "Script 1: its name is lowercase letters, digits and _, starting with a letter (up to 40).";
  // A bad line below the scripts still wins over the script error.
  EXPECT_EQ(error_of(skill_md("name: Bad\n" + bad_script + "broken\n")), line_error("broken"));
  // With the broken line gone, the script error comes before the bad skill name.
  EXPECT_EQ(error_of(skill_md("name: Bad\n" + bad_script)), script_error);
  // Name before description before instructions.
  EXPECT_EQ(
      error_of(skill_md("name: Bad\n", wide_chars(100001))),
      "'Bad': a skill's name starts with a lowercase letter and holds only lowercase letters, digits, '-' or "
      "'_' (40 at most).");
  EXPECT_EQ(error_of(skill_md("name: tools\n", wide_chars(100001))), description_error("tools"));
  // The first bad line is the one named.
  EXPECT_EQ(error_of(skill_md("one\ntwo\n")), line_error("one"));
}

TEST(SkillMdScalar, Forms) {
  struct Case {
    std::string raw;
    std::string value;
  };
  // Inside single quotes a doubled quote stands for one, so 'a''''b' gives two. A single quote
  // that is not closed at the very end makes the value plain text, quotes included. Double quotes
  // are read with JSON escapes, and quotes in the middle of plain text mean nothing special.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"plain text", "plain text"},
      {"  padded  ", "padded"},
      {"'it''s'", "it's"},
      {"'a''''b'", "a''b"},
      {"''", ""},
      {"'", "'"},
      {"'abc", "'abc"},
      {"abc'", "abc'"},
      {"'a' b", "'a' b"},
      {"\"a\\tb\"", "a\tb"},
      {"\"\\u00e9\\n\"", "\xC3\xA9\n"},
      {"\"\"", ""},
      {"\"it's\"", "it's"},
      {"a \"b\"", "a \"b\""},
  };
  for (const Case& c : cases) {
    const Result<std::string> value = parse_scalar(c.raw);
    ASSERT_TRUE(value.ok()) << c.raw;
    EXPECT_EQ(*value, c.value) << c.raw;
  }
}

TEST(SkillMdScalar, DoubleQuotedMustBeOneJsonString) {
  // Unlike a single quote, an opening double quote never falls back to plain text. Text after the
  // closing quote, no closing quote, an unknown escape and a raw tab are all refused.
  const std::vector<std::string> refused = {
      "\"abc\" x", "\"abc", "\"", "\"a\"b\"", "\"\\x\"", "\"a\tb\"", "\"abc\",",
  };
  for (const std::string& raw : refused) {
    const Result<std::string> value = parse_scalar(raw);
    ASSERT_FALSE(value.ok()) << raw;
    EXPECT_EQ(value.error(), "The value " + raw + " could not be read.");
  }
  // The text names the value as trimmed.
  EXPECT_EQ(parse_scalar("  \"abc\" x  ").error(), "The value \"abc\" x could not be read.");
}

TEST(SkillMdBlock, TakesBlankAndDeeperLines) {
  const std::vector<std::string_view> lines = {
      "key: |", "  one", "", "     two  ", "\t", "  three", "next: x", "  after",
  };
  const BlockValue literal = read_block_scalar(lines, 0, 0, "|");
  // Each line is trimmed on its own, so the deeper indentation and trailing blanks of "two" are
  // lost, while blank lines stay as empty ones.
  EXPECT_EQ(literal.text, "one\n\ntwo\n\nthree");
  EXPECT_EQ(literal.next_line, 6u);

  const BlockValue folded = read_block_scalar(lines, 0, 0, ">ignored");
  // Folding joins every line with one blank, so an empty line between two words leaves two blanks.
  // The text after '>' changes nothing.
  EXPECT_EQ(folded.text, "one  two  three");
  EXPECT_EQ(folded.next_line, 6u);

  // A parent indentation of 2 stops at the first line indented two blanks or less.
  const BlockValue nested = read_block_scalar(lines, 0, 2, "|");
  EXPECT_EQ(nested.text, "");
  EXPECT_EQ(nested.next_line, 1u);

  // The block ends with the lines it was given.
  const BlockValue last = read_block_scalar(lines, 6, 0, "|");
  EXPECT_EQ(last.text, "after");
  // next_line may equal the number of lines, so a caller has to compare it with the size before
  // using it as an index.
  EXPECT_EQ(last.next_line, lines.size());
}

TEST(SkillMdScriptName, FullMatchOfTheRule) {
  const std::string longest = "a" + std::string(39, 'b');
  struct Case {
    std::string name;
    bool accepted;
  };
  // Stricter than the skill's own name: a hyphen is refused here. A leading underscore, a trailing
  // line feed and letters outside ASCII fail as well.
  const std::vector<Case> cases = {
      {"run", true},          {"a", true},       {"run_2", true},  {longest, true},
      {longest + "b", false}, {"", false},       {"Run", false},   {"2run", false},
      {"_run", false},        {"my-run", false}, {"run\n", false}, {"r\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_script_name(c.name), c.accepted) << c.name;
}

ScriptItem item(const std::string& name, const std::string& command, const std::string& description = "") {
  return {{"name", name}, {"command", command}, {"description", description}};
}

TEST(SkillMdParseScripts, ChecksEachItemInOrder) {
  struct Case {
    std::string label;
    std::vector<ScriptItem> items;
    std::string error;
  };
  // A script is called by its position, counted from 1, until its name is known to be valid, and
  // by its name after that. Limits count characters, so 1000 two-byte ones pass. A command of
  // blanks counts as empty. The repeated "run" is found although "tidy" stands between the two.
  const std::vector<Case> cases = {
      {"second item without a name",
       {item("run", "x"), {{"command", "y"}}},
       "Script 2: its name is lowercase letters, digits and _, starting with a letter (up to 40)."},
      {"bad name",
       {item("my-run", "x")},
       "Script 1: its name is lowercase letters, digits and _, starting with a letter (up to 40)."},
      {"empty command",
       {item("run", "  ")},
       "Script 'run': give the command that runs it, like 'python3 scripts/run.py'."},
      {"command over 1000",
       {item("run", wide_chars(1001))},
       "Script 'run': give the command that runs it, like 'python3 scripts/run.py'."},
      {"command at 1000", {item("run", wide_chars(1000))}, ""},
      {"open quote", {item("run", "python3 \"a b")}, "Script 'run': a quote in its command is not closed."},
      {"description over 1000",
       {item("run", "x", wide_chars(1001))},
       "Script 'run': the description is at most 1000 characters."},
      {"description at 1000", {item("run", "x", wide_chars(1000))}, ""},
      {"command checked before description",
       {item("run", "", wide_chars(1001))},
       "Script 'run': give the command that runs it, like 'python3 scripts/run.py'."},
      {"repeated name",
       {item("run", "x"), item("tidy", "y"), item("run", "z")},
       "Two scripts are named 'run'."},
      {"names compare exactly", {item("run", "x"), item("run_", "y")}, ""},
      {"no items", {}, ""},
  };
  for (const Case& c : cases) {
    const Result<std::vector<SkillScript>> scripts = parse_scripts(c.items);
    // An empty expected error means that the items are accepted.
    EXPECT_EQ(scripts ? std::string() : scripts.error(), c.error) << c.label;
  }
}

TEST(SkillMdParseScripts, AtMost20) {
  std::vector<ScriptItem> items;
  // s0 to s19 are twenty valid, distinct items, so the one added next can fail only on the count.
  for (int i = 0; i < 20; ++i) items.push_back(item("s" + std::to_string(i), "x"));
  EXPECT_TRUE(parse_scripts(items).ok());
  items.push_back(item("s20", "x"));
  EXPECT_EQ(parse_scripts(items).error(), "A skill has at most 20 scripts.");
  // The count is checked before any item.
  EXPECT_EQ(parse_scripts(std::vector<ScriptItem>(21, ScriptItem{})).error(),
            "A skill has at most 20 scripts.");
}

TEST(SkillMdParseScripts, GivesTrimmedTexts) {
  const Result<std::vector<SkillScript>> scripts =
      parse_scripts({{{"description", " Runs. "}, {"name", " run\t"}, {"command", "\n bin/run a "}}});
  ASSERT_TRUE(scripts.ok());
  EXPECT_EQ(*scripts, (std::vector<SkillScript>{{"run", "bin/run a", "Runs."}}));
}

TEST(SkillMdScripts, ErrorsThroughTheFile) {
  std::string many = "scripts:\n";
  // Twenty-one items, s0 to s20, which is one too many.
  for (int i = 0; i < 21; ++i) many += "  - name: s" + std::to_string(i) + "\n    command: x\n";
  EXPECT_EQ(error_of(skill_md(kBasics + many)), "A skill has at most 20 scripts.");
  // The message from parse_scripts reaches the caller of parse_skill_md unchanged, without the
  // skill's name in front.
  EXPECT_EQ(error_of(skill_md(kBasics +
                              "scripts:\n  - name: run\n    command: a\n  - name: run\n    command: b\n")),
            "Two scripts are named 'run'.");
}

}  // namespace
}  // namespace orvanta::skills
