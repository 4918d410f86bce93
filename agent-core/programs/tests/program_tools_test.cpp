#include "programs/program_tools.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "platform/path_text.hpp"
#include "programs/program_resolution_rules.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::programs {

using state::Approved;
using state::ArgPart;
using state::State;

namespace {

using json::Json;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Json valid_entry(std::string_view name = "grep") {
  return Json{
      {"name", name},
      {"description", "Search files"},
      {"command", "grep"},
      {"args", Json::array({Json{{"value", "-n"}}, Json{{"param", "pattern"}, {"description", "what"}}})}};
}

Json with_member(Json entry, const std::string& key, Json value) {
  entry[key] = std::move(value);
  return entry;
}

Json without_member(Json entry, const std::string& key) {
  entry.erase(key);
  return entry;
}

Json with_args(Json args) { return with_member(valid_entry(), "args", std::move(args)); }

Json literal(Json value) { return Json{{"value", std::move(value)}}; }

Json blank(Json name) { return Json{{"param", std::move(name)}}; }

Json many_args(std::size_t count) {
  Json args = Json::array();
  for (std::size_t i = 0; i < count; ++i) args.push_back(literal("x"));
  return args;
}

// The test name of a table row: its label.
template <typename Case>
std::string case_label(const ::testing::TestParamInfo<Case>& row) {
  return row.param.label;
}

struct EntryCase {
  const char* label;
  Json entry;
  bool accepted;
};

class ProgramEntryRules : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ProgramEntryRules, AcceptsOrRefusesTheEntry) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(parse_program_tool(c.entry).ok(), c.accepted) << c.entry.dump();
  // An entry that is refused is invisible in the list too.
  EXPECT_EQ(program_tools(std::vector<Json>{c.entry}).size(), c.accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ProgramEntryRules,
    ::testing::Values(
        EntryCase{"valid", valid_entry(), true},
        EntryCase{"not_an_object", Json::array({valid_entry()}), false},
        EntryCase{"null_entry", Json(), false}, EntryCase{"text_entry", Json("grep"), false},
        EntryCase{"name_upper_case", valid_entry("Grep"), false},
        EntryCase{"name_leading_digit", valid_entry("1grep"), false},
        EntryCase{"name_hyphen", valid_entry("gr-ep"), false},
        EntryCase{"name_40_chars", valid_entry(repeat("a", 40)), true},
        EntryCase{"name_41_chars", valid_entry(repeat("a", 41)), false},
        EntryCase{"name_trimmed", valid_entry(" \tgrep\u3000"), true},
        EntryCase{"name_empty", valid_entry(""), false},
        EntryCase{"name_number", with_member(valid_entry(), "name", 5), false},
        EntryCase{"name_missing", without_member(valid_entry(), "name"), false},
        EntryCase{"name_inner_newline", valid_entry("gr\nep"), false},
        EntryCase{"description_1000", with_member(valid_entry(), "description", repeat("d", 1000)), true},
        EntryCase{"description_1001", with_member(valid_entry(), "description", repeat("d", 1001)), false},
        EntryCase{"description_1000_multibyte",
                  with_member(valid_entry(), "description", repeat("\u00e9", 1000)), true},
        EntryCase{"description_1001_multibyte",
                  with_member(valid_entry(), "description", repeat("\u00e9", 1001)), false},
        EntryCase{"description_1000_trimmed",
                  with_member(valid_entry(), "description", "  " + repeat("d", 1000) + " "), true},
        EntryCase{"description_blanks_only", with_member(valid_entry(), "description", " \u00a0 "), false},
        EntryCase{"description_array", with_member(valid_entry(), "description", Json::array({"x"})), false},
        EntryCase{"description_missing", without_member(valid_entry(), "description"), false},
        EntryCase{"command_1000", with_member(valid_entry(), "command", repeat("c", 1000)), true},
        EntryCase{"command_1001_multibyte", with_member(valid_entry(), "command", repeat("\U0001F600", 1001)),
                  false},
        EntryCase{"command_empty", with_member(valid_entry(), "command", ""), false},
        EntryCase{"command_bool", with_member(valid_entry(), "command", true), false},
        EntryCase{"args_absent", without_member(valid_entry(), "args"), true},
        EntryCase{"args_null", with_args(Json()), false},
        EntryCase{"args_object", with_args(Json::object()), false},
        EntryCase{"args_text", with_args("-n"), false},
        EntryCase{"args_empty", with_args(Json::array()), true},
        EntryCase{"args_30", with_args(many_args(30)), true},
        EntryCase{"args_31", with_args(many_args(31)), false},
        EntryCase{"value_empty", with_args(Json::array({literal("")})), true},
        EntryCase{"value_number", with_args(Json::array({literal(5)})), false},
        EntryCase{"value_1000_multibyte", with_args(Json::array({literal(repeat("\u00e9", 1000))})), true},
        EntryCase{"value_1001", with_args(Json::array({literal(repeat("v", 1001))})), false},
        EntryCase{"element_empty_object", with_args(Json::array({Json::object()})), false},
        EntryCase{"element_text", with_args(Json::array({"-n"})), false},
        EntryCase{"element_null", with_args(Json::array({Json()})), false},
        EntryCase{"blank_name_upper", with_args(Json::array({blank("File")})), false},
        EntryCase{"blank_name_number", with_args(Json::array({blank(5)})), false},
        EntryCase{"blank_name_null", with_args(Json::array({blank(Json())})), false},
        EntryCase{"blank_name_41", with_args(Json::array({blank(repeat("f", 41))})), false},
        EntryCase{"blank_name_trimmed", with_args(Json::array({blank(" file ")})), true},
        EntryCase{"blank_description_1000",
                  with_args(Json::array({Json{{"param", "f"}, {"description", repeat("\u00e9", 1000)}}})),
                  true},
        EntryCase{"blank_description_1001",
                  with_args(Json::array({Json{{"param", "f"}, {"description", repeat("d", 1001)}}})), false},
        EntryCase{"blank_description_number",
                  with_args(Json::array({Json{{"param", "f"}, {"description", 7}}})), true},
        EntryCase{"blank_beside_bad_value", with_args(Json::array({Json{{"param", "f"}, {"value", 5}}})),
                  true},
        EntryCase{"duplicate_blanks",
                  with_args(Json::array({Json{{"param", "file"}, {"description", "one"}}, literal("x"),
                                         Json{{"param", " file"}, {"description", "two"}}})),
                  false},
        EntryCase{"blank_and_literal_same_text", with_args(Json::array({blank("file"), literal("file")})),
                  true}),
    case_label<EntryCase>);

TEST(ParseProgramTool, KeepsTrimmedFieldsAndPartsInOrder) {
  const Json entry = {
      {"name", " grep "},
      {"description", "\tSearch files\n"},
      {"command", " /usr/bin/grep "},
      {"args", Json::array({literal(" -n "), Json{{"param", " pattern "}, {"description", " what "}},
                            Json{{"param", "file"}, {"value", "ignored"}}, literal("")})}};
  const Result<ProgramTool> tool = parse_program_tool(entry);
  ASSERT_TRUE(tool.ok());
  EXPECT_EQ(tool->name, "grep");
  EXPECT_EQ(tool->description, "Search files");
  EXPECT_EQ(tool->command, "/usr/bin/grep");
  ASSERT_EQ(tool->args.size(), 4u);
  EXPECT_EQ(tool->args[0].kind, ToolArg::Kind::Literal);
  EXPECT_EQ(tool->args[0].text, " -n ");  // literals are used untrimmed
  EXPECT_EQ(tool->args[1].kind, ToolArg::Kind::Blank);
  EXPECT_EQ(tool->args[1].text, "pattern");
  EXPECT_EQ(tool->args[1].description, "what");
  EXPECT_EQ(tool->args[2].kind, ToolArg::Kind::Blank);
  EXPECT_EQ(tool->args[2].text, "file");
  EXPECT_EQ(tool->args[2].description, "");
  EXPECT_EQ(tool->args[3].kind, ToolArg::Kind::Literal);
  EXPECT_EQ(tool->args[3].text, "");
}

TEST(ParseArgPart, BlankDescriptionOfAnotherTypeCountsAsEmpty) {
  const Result<ToolArg> part = parse_arg_part(Json{{"param", "f"}, {"description", Json::array({1})}});
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->description, "");
}

TEST(ProgramNameRegex, MatchesWholeNamesOnly) {
  EXPECT_TRUE(RE2::FullMatch("a", program_name_regex()));
  EXPECT_TRUE(RE2::FullMatch("git_2", program_name_regex()));
  EXPECT_FALSE(RE2::FullMatch("grep\n", program_name_regex()));
  EXPECT_FALSE(RE2::FullMatch("_grep", program_name_regex()));
  EXPECT_FALSE(RE2::FullMatch("gr\u00e9p", program_name_regex()));
  EXPECT_EQ(&program_name_regex(), &program_name_regex());
}

TEST(FindDuplicateBlank, LooksAtNeighbours) {
  EXPECT_FALSE(find_duplicate_blank({}));
  EXPECT_FALSE(find_duplicate_blank({"a", "b", "c"}));
  EXPECT_TRUE(find_duplicate_blank({"a", "b", "b"}));
}

TEST(ProgramTools, FirstTwentyEntriesOnlyWithInvalidOnesCounting) {
  std::vector<Json> offers(20, Json("not an offer"));
  for (int i = 0; i < 5; ++i) offers.push_back(valid_entry("late_" + std::to_string(i)));
  EXPECT_TRUE(program_tools(offers).empty());

  offers[19] = valid_entry("last_counted");
  const auto tools = program_tools(offers);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].name, "last_counted");
}

TEST(ProgramTools, TwentyOneValidOffersGiveTwenty) {
  std::vector<Json> offers;
  for (int i = 0; i < 21; ++i) offers.push_back(valid_entry("tool_" + std::to_string(i)));
  const auto tools = program_tools(offers);
  ASSERT_EQ(tools.size(), 20u);
  EXPECT_EQ(tools.front().name, "tool_0");
  EXPECT_EQ(tools.back().name, "tool_19");
}

TEST(ProgramTools, FirstOfANameWinsAfterTrimming) {
  const std::vector<Json> offers = {with_member(valid_entry(" grep "), "description", "first"),
                                    valid_entry("sed"),
                                    with_member(valid_entry("grep"), "description", "second")};
  const auto tools = program_tools(offers);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].name, "grep");
  EXPECT_EQ(tools[0].description, "first");
  EXPECT_EQ(tools[1].name, "sed");
}

TEST(ProgramTools, AnInvalidFirstEntryDoesNotHideALaterOneOfThatName) {
  const std::vector<Json> offers = {with_member(valid_entry("grep"), "args", Json()), valid_entry("grep")};
  EXPECT_EQ(program_tools(offers).size(), 1u);
}

TEST(ArgParts, KeepsKindAndTextButNotDescriptions) {
  const std::vector<ToolArg> args = {{ToolArg::Kind::Literal, "-n", ""},
                                     {ToolArg::Kind::Blank, "count", "how many"}};
  const std::vector<ArgPart> parts = arg_parts(args);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].kind, ArgPart::Kind::Value);
  EXPECT_EQ(parts[0].text, "-n");
  EXPECT_EQ(parts[1].kind, ArgPart::Kind::Param);
  EXPECT_EQ(parts[1].text, "count");
}

struct FillCase {
  const char* label;
  Json values;
  std::string filled;  // the blank's text, or the refusal
  bool ok;
};

class FillBlanks : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillBlanks, FillsTheCountBlank) {
  const FillCase& c = GetParam();
  const std::vector<ArgPart> parts = {{ArgPart::Kind::Value, "-n"}, {ArgPart::Kind::Param, "count"}};
  const auto texts = fill_blanks(parts, c.values);
  ASSERT_EQ(texts.ok(), c.ok) << c.values.dump();
  if (c.ok) {
    EXPECT_EQ(*texts, (std::vector<std::string>{"-n", c.filled}));
  } else {
    EXPECT_EQ(texts.error(), c.filled);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FillBlanks,
    ::testing::Values(FillCase{"number", Json{{"count", 3}}, "3", true},
                      FillCase{"negative", Json{{"count", -4}}, "-4", true},
                      FillCase{"fraction", Json{{"count", 1.5}}, "1.5", true},
                      FillCase{"text_with_blanks", Json{{"count", " a b "}}, " a b ", true},
                      FillCase{"empty_text", Json{{"count", ""}}, "", true},
                      FillCase{"true", Json{{"count", true}}, "true", true},
                      FillCase{"false", Json{{"count", false}}, "false", true},
                      FillCase{"array", Json{{"count", Json::array({1, 2})}}, "[1,2]", true},
                      FillCase{"object", Json{{"count", Json{{"a", Json::array({1, "x"})}, {"b", nullptr}}}},
                               R"({"a":[1,"x"],"b":null})", true},
                      FillCase{"extra_members_ignored", Json{{"other", 1}, {"count", "7"}}, "7", true},
                      FillCase{"null_value", Json{{"count", nullptr}}, "Fill in 'count'.", false},
                      FillCase{"empty_object", Json::object(), "Fill in 'count'.", false},
                      FillCase{"key_differs_in_case", Json{{"Count", 1}}, "Fill in 'count'.", false},
                      FillCase{"values_null", Json(), "Fill in 'count'.", false},
                      FillCase{"values_array", Json::array({3}), "Fill in 'count'.", false},
                      FillCase{"values_text", Json("count"), "Fill in 'count'.", false},
                      FillCase{"values_number", Json(3), "Fill in 'count'.", false}),
    case_label<FillCase>);

TEST(FillBlanksWithoutBlanks, AcceptsAnyValues) {
  const std::vector<ArgPart> parts = {{ArgPart::Kind::Value, "status"}, {ArgPart::Kind::Value, ""}};
  for (const Json& values : {Json(), Json::array({1}), Json("x"), Json{{"status", 1}}}) {
    const auto texts = fill_blanks(parts, values);
    ASSERT_TRUE(texts.ok()) << values.dump();
    EXPECT_EQ(*texts, (std::vector<std::string>{"status", ""}));
  }
}

TEST(FillBlanksInOrder, NamesTheFirstMissingBlank) {
  const std::vector<ArgPart> parts = {
      {ArgPart::Kind::Param, "a"}, {ArgPart::Kind::Param, "b"}, {ArgPart::Kind::Param, "c"}};
  const auto texts = fill_blanks(parts, Json{{"a", "1"}, {"c", "3"}});
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error(), "Fill in 'b'.");
}

struct QuoteCase {
  const char* word;
  const char* shown;
};

TEST(QuoteForDisplay, QuotesOnlyWordsThatNeedIt) {
  const QuoteCase cases[] = {
      {"plain-word_1.txt", "plain-word_1.txt"},
      {"--out=C:\\x", "--out=C:\\x"},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\u00a0b", "\"a\u00a0b\""},
      {"a\u3000b", "\"a\u3000b\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a<b", "\"a<b\""},
      {"a>b", "\"a>b\""},
      {"back\\slash'", "\"back\\\\slash'\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"del\x7f", "\"del\x7f\""},
      {"c1\u0085", "\"c1\u0085\""},
      {"c1\u009f", "\"c1\u009f\""},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(quote_for_display(c.word), c.shown) << c.word;
  EXPECT_EQ(quote_for_display(std::string_view("a\0b", 3)), "\"a\\u0000b\"");
}

TEST(DisplayCommandLine, JoinsTheCommandAndItsParts) {
  const ProgramTool git{"git_status",
                        "Status",
                        "git",
                        {{ToolArg::Kind::Literal, "status", ""}, {ToolArg::Kind::Blank, "path", "which"}}};
  EXPECT_EQ(display_command_line(git), "git status <path>");

  const ProgramTool quoted{"tool",
                           "Tool",
                           "C:\\Program Files\\Tool\\tool.exe",
                           {{ToolArg::Kind::Literal, "--out", ""},
                            {ToolArg::Kind::Blank, "file", ""},
                            {ToolArg::Kind::Literal, "a b", ""},
                            {ToolArg::Kind::Literal, "it's", ""},
                            {ToolArg::Kind::Literal, "", ""}}};
  EXPECT_EQ(display_command_line(quoted),
            "\"C:\\\\Program Files\\\\Tool\\\\tool.exe\" --out <file> \"a b\" \"it's\" \"\"");

  const ProgramTool bare{"ls", "List", "ls", {}};
  EXPECT_EQ(display_command_line(bare), "ls");
}

TEST(StandingText, NamesEveryStanding) {
  EXPECT_EQ(standing_text(Standing::Approved), "approved");
  EXPECT_EQ(standing_text(Standing::Waiting), "waiting");
  EXPECT_EQ(standing_text(Standing::Changed), "changed");
  EXPECT_EQ(standing_text(Standing::MissingProgram), "missing-program");
}

// A folder of real programs, named as this system finds them: copies of the stand-in program,
// one of which is deleted again.
class ProgramStandings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(platform::path_from_utf8(dir_.at("bin")));
    for (const char* name : {"tool", "tool2", "gone"}) {
      const std::filesystem::path target = platform::path_from_utf8(bin(name));
      std::filesystem::copy_file(platform::path_from_utf8(ORVANTA_TEST_CHILD), target);
      std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    }
    std::filesystem::remove(platform::path_from_utf8(bin("gone")));
  }

  // The program file that the command `name` finds in the folder: on Windows `name`.exe.
  std::string bin(std::string_view name) const {
    const std::vector<std::string_view>& extensions = host_programs().program_extensions;
    const std::string file =
        extensions.empty() ? std::string(name) : append_extension(name, extensions.front());
    return host_programs().paths->join(dir_.at("bin"), file);
  }

  static ProgramTool tool(std::string name, std::string command, std::vector<ToolArg> args = {}) {
    return ProgramTool{std::move(name), "Does things", std::move(command), std::move(args)};
  }

  static Approved approval(const ProgramTool& offered, std::string path) {
    return Approved{offered.name, offered.command, arg_parts(offered.args), std::move(path)};
  }

  testing::TempDir dir_;
};

TEST_F(ProgramStandings, GivesEachToolItsStandingAndPath) {
  const std::vector<ToolArg> args = {{ToolArg::Kind::Literal, "-v", ""},
                                     {ToolArg::Kind::Blank, "file", "one"}};
  const ProgramTool waiting = tool("waiting", "tool");
  const ProgramTool unresolved = tool("unresolved", "no_such_program");
  const ProgramTool approved = tool("approved", "tool", args);
  const ProgramTool missing = tool("missing", "gone");
  const ProgramTool new_command = tool("new_command", "tool2");
  const ProgramTool renamed_blank = tool("renamed_blank", "tool", {{ToolArg::Kind::Blank, "path", ""}});
  const ProgramTool first_approval = tool("first_approval", "tool");

  std::vector<ToolArg> described = args;
  described[1].description = "another description";

  State state;
  state.approved = {
      approval(tool("approved", "tool", described), bin("tool")),  // descriptions do not count
      approval(missing, bin("gone")),
      approval(tool("new_command", "tool"), bin("tool")),
      approval(tool("renamed_blank", "tool", {{ToolArg::Kind::Blank, "file", ""}}), bin("tool")),
      approval(tool("first_approval", "tool2"), bin("tool2")),  // the first of the name decides
      approval(first_approval, bin("tool")),
  };

  const std::vector<ProgramTool> tools = {waiting,     unresolved,    approved,      missing,
                                          new_command, renamed_blank, first_approval};
  const auto entries = program_status_entries(tools, state, dir_.at("bin"));

  struct Expected {
    Standing status;
    std::optional<std::string> path;
  };
  const std::vector<Expected> expected = {
      {Standing::Waiting, bin("tool")},  {Standing::Waiting, std::nullopt},
      {Standing::Approved, bin("tool")}, {Standing::MissingProgram, bin("gone")},
      {Standing::Changed, bin("tool2")}, {Standing::Changed, bin("tool")},
      {Standing::Changed, bin("tool")},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(tools[i].name);
    EXPECT_EQ(entries[i].name, tools[i].name);
    EXPECT_EQ(entries[i].description, "Does things");
    EXPECT_EQ(entries[i].command_line, display_command_line(tools[i]));
    EXPECT_EQ(standing_text(entries[i].status), standing_text(expected[i].status));
    EXPECT_EQ(entries[i].path, expected[i].path);
  }
}

TEST_F(ProgramStandings, ApprovedFileThatIsAFolderIsMissing) {
  const ProgramTool offered = tool("folder", "tool");
  State state;
  state.approved = {approval(offered, dir_.at("bin"))};
  const auto entries = program_status_entries({offered}, state, dir_.at("bin"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Standing::MissingProgram);
  EXPECT_EQ(entries[0].path, dir_.at("bin"));
}

TEST_F(ProgramStandings, PathIsShownWithInvalidBytesReplaced) {
  const ProgramTool offered = tool("odd", "tool");
  State state;
  state.approved = {approval(offered, dir_.at("bin/odd\xff"))};
  const auto entries = program_status_entries({offered}, state, std::nullopt);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Standing::MissingProgram);
  EXPECT_EQ(entries[0].path, dir_.at("bin/odd") + "\uFFFD");
}

TEST_F(ProgramStandings, NoSearchPathLeavesWaitingToolsWithoutPath) {
  const auto entries = program_status_entries({tool("waiting", "tool")}, State{}, std::nullopt);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Standing::Waiting);
  EXPECT_EQ(entries[0].path, std::nullopt);
}

}  // namespace
}  // namespace orvanta::programs
