/*
 * Checks the JSON text of a State in both directions: state_to_json and write_state_json make it,
 * and state_from_json reads it back or refuses it. The write tests compare whole texts or pieces
 * of them, and the round trips compare States with same_state and also compare text, because
 * same_state overlooks some differences that the text shows. Two tables list documents that must
 * be accepted or refused, each entry run under its own trace. The last test feeds a row of changed
 * States through one StateTextMemo and holds each result against a text made without a memo.
 */
#include "state/state_json.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta::state {
namespace {

using json::Json;

// Thirteen keys and the two braces give the fifteen lines. An unset optional is written as null
// and an empty list as [] on its key's own line, so a State with nothing in it still shows its
// complete set of keys. The text ends at the brace, with no newline after it.
constexpr std::string_view kEmptyStateText =
    "{\n"
    "  \"cloud_url\": null,\n"
    "  \"link\": null,\n"
    "  \"paused\": false,\n"
    "  \"programs\": [],\n"
    "  \"approved\": [],\n"
    "  \"skills\": [],\n"
    "  \"approved_skills\": [],\n"
    "  \"placed_skills\": [],\n"
    "  \"folders\": [],\n"
    "  \"any_program\": false,\n"
    "  \"screen_control\": false,\n"
    "  \"dev_access\": false,\n"
    "  \"android_dev\": false\n"
    "}";

// A State with every record and every optional value present.
State full_state() {
  // Other tests reach into this State by index, so the order and number of entries matter: they
  // use folders 0 and 1, scripts 0 and 1 of the first approved skill, and argument 1 of the first
  // approved program. Shortening a list here makes their at() calls throw.
  State state;
  state.cloud_url = "https://cloud.example";
  // The link carries an agent but neither code nor expires_at. WritesEveryRecordInItsKeyOrder uses
  // the opposite mix, so between them both forms of these three values get written.
  state.link = Link{"link-1",     "https://cloud.example",        "Desk PC", std::nullopt,
                    std::nullopt, AgentName{"desk-pc", "Desk PC"}};
  state.paused = true;
  // "zeta" stands before "alpha" so that a writer or reader that sorted members by name would be
  // noticed. The bare string and the bare number show that an offer need not be an object.
  state.programs = {Json::parse(R"({"zeta": 1, "alpha": {"y": [1, 2.5, null], "b": true}})"),
                    Json("bare text"), Json(42)};
  state.approved = {Approved{"lint",
                             "eslint",
                             {{ArgPart::Kind::Value, "--fix"}, {ArgPart::Kind::Param, "file"}},
                             "/usr/bin/eslint"}};
  state.skills = {Json::parse(R"({"name": "report", "files": [], "a": 0})")};
  // The two sizes are the ends of the unsigned 64-bit range: 0 and 18446744073709551615, which is
  // 2^64 - 1. A detour through a double or a signed integer would alter the larger one.
  state.approved_skills = {
      ApprovedSkill{"report",
                    {SyncedFile{"SKILL.md", std::string(64, 'a'), 0},
                     SyncedFile{"run.py", std::string(64, 'b'), 18446744073709551615u}},
                    {ApprovedScript{"build", "python3 run.py", "", "/usr/bin/python3", false},
                     ApprovedScript{"tool", "./tool", "Runs the tool", "/skills/report/tool", true}}}};
  state.placed_skills = {PlacedSkill{"notes", {SyncedFile{"a/b.txt", std::string(64, 'c'), 7}}}};
  // The second name needs three escapes, two quotes and a tab, and also holds a letter beyond
  // ASCII. Tests that want long texts copy this folder hundreds of times, so these escapes recur
  // throughout their output.
  state.folders = {Folder{std::string(32, '1'), "Documents", "/home/me/Documents", Mode::Read, ""},
                   Folder{std::string(32, '2'), "Work \"é\"\t", "/srv/work", Mode::Write, "Both"}};
  state.any_program = true;
  state.screen_control = true;
  state.dev_access = true;
  state.android_dev = true;
  return state;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so work only in void
// functions. After a failed read the test is already marked as failed and goes on with an empty
// State, so the result can be used without a check.
State read_ok(std::string_view text) {
  auto state = state_from_json(text);
  EXPECT_TRUE(state.ok()) << (state.ok() ? "" : state.error());
  return state.ok() ? *state : State{};
}

// The counterpart of read_ok: a failed write marks the test as failed and yields an empty string.
std::string write_ok(const State& state) {
  auto text = state_to_json(state);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? *text : std::string();
}

// `{"programs": [offer]}` with an offer that nests `levels` arrays deep.
std::string state_with_offer_depth(int levels) {
  // With levels = 2 the text is {"programs": [[[]]]}. The object and the programs array add two
  // levels around the offer, so 125 levels make 127 open brackets at the deepest point, which must
  // be accepted, and 126 make 128, which must be refused.
  return R"({"programs": [)" + std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']') + "]}";
}

TEST(StateJsonTest, EmptyStateIsFifteenLinesWithoutFinalNewline) {
  EXPECT_EQ(write_ok(State{}), kEmptyStateText);
}

// Compares the complete text, so a moved key, a changed indent or a lost comma fails here. An
// argument's kind is not written as a value but chooses the key: Kind::Param with "x" becomes
// {"param": "x"}. An empty folder description is still written, as "".
TEST(StateJsonTest, WritesEveryRecordInItsKeyOrder) {
  State state;
  state.link = Link{"l", "https://c", "PC", "123-456", 1700000000, std::nullopt};
  state.approved = {Approved{"p", "cmd", {{ArgPart::Kind::Param, "x"}}, "/bin/cmd"}};
  state.approved_skills = {
      ApprovedSkill{"s", {SyncedFile{"f", "h", 3}}, {ApprovedScript{"n", "c", "d", "/bin/c", true}}}};
  state.folders = {Folder{"i", "n", "/p", Mode::Write, ""}};
  EXPECT_EQ(write_ok(state),
            "{\n"
            "  \"cloud_url\": null,\n"
            "  \"link\": {\n"
            "    \"id\": \"l\",\n"
            "    \"cloud_url\": \"https://c\",\n"
            "    \"name\": \"PC\",\n"
            "    \"code\": \"123-456\",\n"
            "    \"expires_at\": 1700000000,\n"
            "    \"agent\": null\n"
            "  },\n"
            "  \"paused\": false,\n"
            "  \"programs\": [],\n"
            "  \"approved\": [\n"
            "    {\n"
            "      \"name\": \"p\",\n"
            "      \"command\": \"cmd\",\n"
            "      \"args\": [\n"
            "        {\n"
            "          \"param\": \"x\"\n"
            "        }\n"
            "      ],\n"
            "      \"path\": \"/bin/cmd\"\n"
            "    }\n"
            "  ],\n"
            "  \"skills\": [],\n"
            "  \"approved_skills\": [\n"
            "    {\n"
            "      \"name\": \"s\",\n"
            "      \"files\": [\n"
            "        {\n"
            "          \"path\": \"f\",\n"
            "          \"id\": \"h\",\n"
            "          \"size\": 3\n"
            "        }\n"
            "      ],\n"
            "      \"scripts\": [\n"
            "        {\n"
            "          \"name\": \"n\",\n"
            "          \"command\": \"c\",\n"
            "          \"description\": \"d\",\n"
            "          \"program\": \"/bin/c\",\n"
            "          \"in_folder\": true\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"placed_skills\": [],\n"
            "  \"folders\": [\n"
            "    {\n"
            "      \"id\": \"i\",\n"
            "      \"name\": \"n\",\n"
            "      \"path\": \"/p\",\n"
            "      \"mode\": \"write\",\n"
            "      \"description\": \"\"\n"
            "    }\n"
            "  ],\n"
            "  \"any_program\": false,\n"
            "  \"screen_control\": false,\n"
            "  \"dev_access\": false,\n"
            "  \"android_dev\": false\n"
            "}");
}

TEST(StateJsonTest, EscapesOnlyWhatJsonRequires) {
  State state;
  state.cloud_url = "a\"b\\c\x01\x1f\b\f\n\r\t/é→";
  const std::string text = write_ok(state);
  EXPECT_NE(text.find(R"("cloud_url": "a\"b\\c\u0001\u001f\b\f\n\r\t/é→",)"), std::string::npos) << text;
}

TEST(StateJsonTest, TextIsTheStandardPrettyLayout) {
  State state = full_state();
  // Characters that need escapes at every place of a text, across its first eight-byte blocks.
  const std::string plain = "abcdefghijklmnopqrstuvwx";
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f'}) {
    // The bound is <= so that the special character also lands behind the last letter. Six
    // characters at 25 places add 150 folders. In each folder the prefixes shift the text, by
    // three bytes in the path and two in the description, so one character meets three different
    // offsets.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain;
      text.insert(at, 1, special);
      state.folders.push_back(Folder{"i", text, "/p/" + text, Mode::Read, "é" + text});
    }
  }
  const std::string text = write_ok(state);
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // Parsing the text and laying it out again with the general JSON printer must give the same
  // bytes. This ties the State's own writer to json::pretty: a change to the layout of one needs
  // the same change in the other.
  EXPECT_EQ(json::pretty(*parsed), text);
  EXPECT_TRUE(same_state(read_ok(text), state));
}

TEST(StateJsonTest, TextInPiecesIsTheWholeText) {
  State state = full_state();
  // The copies make the text long enough to be handed over in several pieces. Passing push_back an
  // element of the same vector is allowed by the standard library even when the vector has to
  // grow.
  for (int i = 0; i < 400; ++i) state.folders.push_back(state.folders.at(1));
  std::string pieces;
  int count = 0;
  ASSERT_TRUE(write_state_json(state, [&](std::string_view piece) -> Status<> {
                pieces.append(piece);
                ++count;
                return done;
              }).ok());
  EXPECT_EQ(pieces, write_ok(state));
  // Without this check the comparison above would also pass if the whole text came as a single
  // piece, and the test would say nothing about where the pieces are joined.
  EXPECT_GT(count, 1);

  // A sink that returns an error ends the write, and its error must come back unaltered, so a
  // caller can tell why its own sink stopped.
  auto refused = write_state_json(state, [](std::string_view) -> Status<> { return fail("full"); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "full");
}

TEST(StateJsonTest, FullStateSurvivesWritingAndReading) {
  const State state = full_state();
  const std::string text = write_ok(state);
  const State back = read_ok(text);
  EXPECT_TRUE(same_state(state, back));
  // Offers keep their members in the order received, not just equal values.
  ASSERT_EQ(back.programs.size(), state.programs.size());
  // same_state treats offers with reordered members as equal, so it cannot show that the order
  // survived. The compact texts can: {"zeta": ..., "alpha": ...} read back as {"alpha": ...,
  // "zeta": ...} would differ here.
  for (std::size_t i = 0; i < state.programs.size(); ++i) {
    EXPECT_EQ(json::compact(back.programs[i]), json::compact(state.programs[i]));
  }
  EXPECT_EQ(json::compact(back.skills.at(0)), json::compact(state.skills.at(0)));
  // Writing what was read gives the same bytes again, so loading and saving an unchanged State
  // does not alter its text.
  EXPECT_EQ(write_ok(back), text);
}

TEST(StateJsonTest, MissingOptionalKeysAreWrittenBackPresent) {
  // Leaves out the keys that a record may lack: a link's code, expires_at and agent, and the
  // description of a script or folder. The first three read as unset and are written as null,
  // while a description reads as "" and is written as "", because it has no unset form.
  const State state = read_ok(R"({
    "link": {"id": "l", "cloud_url": "https://c", "name": "PC"},
    "approved_skills": [{"name": "s", "files": [],
                         "scripts": [{"name": "n", "command": "c", "program": "/p",
                                      "in_folder": false}]}],
    "folders": [{"id": "i", "name": "n", "path": "/p", "mode": "read"}]
  })");
  ASSERT_TRUE(state.link.has_value());
  EXPECT_FALSE(state.link->code.has_value());
  EXPECT_FALSE(state.link->expires_at.has_value());
  EXPECT_FALSE(state.link->agent.has_value());
  EXPECT_EQ(state.approved_skills.at(0).scripts.at(0).description, "");
  EXPECT_EQ(state.folders.at(0).description, "");

  const std::string text = write_ok(state);
  EXPECT_NE(text.find("    \"code\": null,\n    \"expires_at\": null,\n    \"agent\": null\n"),
            std::string::npos);
  EXPECT_NE(text.find("          \"description\": \"\",\n          \"program\": \"/p\""), std::string::npos);
  EXPECT_NE(text.find("      \"mode\": \"read\",\n      \"description\": \"\"\n"), std::string::npos);
}

// One accepted text with the check to run on the State read from it. The check is a callable
// because the cases look at different fields, and the text is a std::string because some of them
// are assembled at run time.
struct Accepted {
  const char* what;
  std::string text;
  std::function<void(const State&)> check;
};

void expect_empty(const State& state) { EXPECT_TRUE(same_state(state, State{})); }

TEST(StateJsonTest, AcceptedDocuments) {
  std::string many = R"({"programs": [)";
  for (int i = 0; i < 25; ++i) many += (i ? "," : "") + std::to_string(i);
  many += R"(], "skills": [)";
  // The std::string around the separator is needed: the separator and "{}" are both plain
  // character pointers here, and C++ cannot add those.
  for (int i = 0; i < 60; ++i) many += std::string(i ? "," : "") + "{}";
  many += R"(], "folders": [)";
  for (int i = 0; i < 30; ++i) {
    many += std::string(i ? "," : "") + R"({"id":"i","name":"n","path":"/p","mode":"read"})";
  }
  many += "]}";

  const std::vector<Accepted> cases = {
      {"an empty object", "{}", expect_empty},
      {"only foreign keys", R"({"version": 3, "extra": {"a": [1, {"b": null}]}})", expect_empty},
      {"a repeated foreign key", R"({"x": 1, "x": [true], "paused": true})",
       [](const State& s) { EXPECT_TRUE(s.paused); }},
      {"a repeated foreign key inside a record",
       R"({"folders": [{"id":"i","name":"n","path":"/p","mode":"write","z":1,"z":2}]})",
       [](const State& s) { EXPECT_EQ(s.folders.at(0).mode, Mode::Write); }},
      {"a foreign key nested far beyond the depth limit",
       R"({"deep": )" + std::string(300, '[') + std::string(300, ']') + R"(, "dev_access": true})",
       [](const State& s) { EXPECT_TRUE(s.dev_access); }},
      {"a null link", R"({"link": null})", expect_empty},
      {"null optional values",
       R"({"cloud_url": null, "link": {"id":"l","cloud_url":"c","name":"n","code":null,
           "expires_at":null,"agent":null}})",
       [](const State& s) {
         EXPECT_FALSE(s.cloud_url.has_value());
         EXPECT_FALSE(s.link->code.has_value());
       }},
      {"keys in another order",
       R"({"android_dev": true, "link": {"agent": {"label":"L","name":"N"}, "name":"n",
           "cloud_url":"c","id":"l"}, "cloud_url": "https://x"})",
       [](const State& s) {
         EXPECT_TRUE(s.android_dev);
         EXPECT_EQ(s.link->agent->label, "L");
         EXPECT_EQ(s.cloud_url, "https://x");
       }},
      {"a key written with escapes", R"({"p\u0061used": true})",
       [](const State& s) { EXPECT_TRUE(s.paused); }},
      {"offers of any shape",
       R"({"programs": [1, "text", null, [], {"any": {"shape": 1.5}}], "skills": [false]})",
       [](const State& s) {
         EXPECT_EQ(s.programs.size(), 5u);
         EXPECT_EQ(s.skills.at(0), Json(false));
       }},
      {"size 0 and the largest expires_at",
       R"({"link": {"id":"l","cloud_url":"c","name":"n","expires_at":18446744073709551615},
           "placed_skills": [{"name":"p","files":[{"path":"f","id":"h","size":0}]}]})",
       [](const State& s) {
         EXPECT_EQ(s.link->expires_at, 18446744073709551615u);
         EXPECT_EQ(s.placed_skills.at(0).files.at(0).size, 0u);
       }},
      {"more entries than the cloud ever sends", many,
       [](const State& s) {
         EXPECT_EQ(s.programs.size(), 25u);
         EXPECT_EQ(s.skills.size(), 60u);
         EXPECT_EQ(s.folders.size(), 30u);
       }},
      {"white space around the value", " \t\r\n{}\n\n \t\r\n", expect_empty},
      {"an offer reaching the deepest level", state_with_offer_depth(125),
       [](const State& s) { EXPECT_EQ(json::depth(s.programs.at(0)), 125); }},
  };
  // The trace adds the case's name to a failure message, which would otherwise show just the
  // shared lines of this loop. A text that fails to read reaches its check as an empty State, so
  // the remaining cases still run.
  for (const auto& accepted : cases) {
    SCOPED_TRACE(accepted.what);
    accepted.check(read_ok(accepted.text));
  }
}

struct Refused {
  const char* reason;
  std::string text;
  std::string mentions;  // a part of the error's description, when it is this reader's own
};

TEST(StateJsonTest, RefusedDocuments) {
  // Holds the members a folder needs apart from its mode. A case adds the mode, a second name or a
  // null description, or uses these members alone to test a folder without a mode.
  const std::string folder = R"("id":"i","name":"n","path":"/p")";
  const auto folders = [&](const std::string& members) { return R"({"folders": [{)" + members + "}]}"; };
  const auto args = [](const std::string& part) {
    return R"({"approved": [{"name":"p","command":"c","path":"/p","args":[)" + part + "]}]})";
  };
  // The value is pasted in as raw JSON, so the case decides its form as well as its amount:
  // size("12.0") puts a fraction into the text, and size(R"("12")") puts a string there.
  const auto size = [](const std::string& value) {
    return R"({"placed_skills": [{"name":"p","files":[{"path":"f","id":"h","size":)" + value + "}]}]}";
  };
  const auto expires = [](const std::string& value) {
    return R"({"link": {"id":"l","cloud_url":"c","name":"n","expires_at":)" + value + "}}";
  };
  // Numbers are judged by how they are written: 12.0, 1e3 and -0 are refused although each equals
  // a whole number in range. 18446744073709551616 is one more than the largest value accepted
  // above. A repeated known key is refused even when both values are null, so the reader has to
  // note that a key was seen, not merely that a value was set.
  const std::vector<Refused> cases = {
      {"an empty file", "", ""},
      {"only white space", " \n", ""},
      {"a byte-order mark", "\xEF\xBB\xBF{}", ""},
      {"an opening brace alone", "{", ""},
      {"a second object after the first", "{}{}", ""},
      {"a stray comma after the object", "{},", ""},
      {"text after the object", "{} x", ""},
      {"a comment", "{/* note */}", ""},
      {"a trailing comma", R"({"paused": true,})", ""},
      {"bytes that are not UTF-8", "{\"cloud_url\": \"\xC3\x28\"}", ""},
      {"a foreign key whose value is not JSON", R"({"x": [1,}, "paused": true})", ""},
      {"the state as an array", "[]", "the state must be a JSON object"},
      {"the state as a string", R"("state")", "the state must be a JSON object"},
      {"paused as null", R"({"paused": null})", "\"paused\""},
      {"paused as 0", R"({"paused": 0})", "\"paused\""},
      {"paused as a string", R"({"paused": "true"})", "\"paused\""},
      {"programs as null", R"({"programs": null})", "\"programs\""},
      {"programs as an object", R"({"programs": {}})", "\"programs\""},
      {"approved as null", R"({"approved": null})", "\"approved\""},
      {"cloud_url as a number", R"({"cloud_url": 1})", "\"cloud_url\""},
      {"a repeated key of the state", R"({"paused": false, "paused": false})", "twice"},
      {"a repeated optional key, both null", R"({"link": null, "link": null})", "twice"},
      {"a link that is an empty object", R"({"link": {}})", "\"id\""},
      {"a link without its name", R"({"link": {"id":"l","cloud_url":"c"}})", "\"name\""},
      {"a link given as an array of its values", R"({"link": ["l", "c", "n"]})",
       "a link must be a JSON object"},
      {"an agent without its label",
       R"({"link": {"id":"l","cloud_url":"c","name":"n","agent":{"name":"a"}}})", "\"label\""},
      {"a folder given as an array of its values", R"({"folders": [["i", "n", "/p", "read", ""]]})",
       "a folder must be a JSON object"},
      {"a folder with two names", folders(folder + R"(,"name":"m","mode":"read")"), "twice"},
      {"a folder without a mode", folders(folder), "\"mode\""},
      {"a folder description of null", folders(folder + R"(,"mode":"read","description":null)"),
       "\"description\""},
      {"a folder name of null", folders(R"("id":"i","name":null,"path":"/p","mode":"read")"), "\"name\""},
      {"a mode in capitals", folders(folder + R"(,"mode":"READ")"), "\"mode\""},
      {"a mode in another case", folders(folder + R"(,"mode":"Write")"), "\"mode\""},
      {"a mode as an object", folders(folder + R"(,"mode":{"read":null})"), "\"mode\""},
      {"a mode of null", folders(folder + R"(,"mode":null)"), "\"mode\""},
      {"an argument part as a bare string", args(R"("--fix")"), "argument part"},
      {"an argument part with value and param", args(R"({"value":"a","param":"b"})"), "argument part"},
      {"an argument part with another member", args(R"({"param":"b","description":"d"})"), "argument part"},
      {"an argument part with only another member", args(R"({"name":"b"})"), "argument part"},
      {"an argument part without members", args("{}"), "argument part"},
      {"an argument part holding a number", args(R"({"value":1})"), "\"value\""},
      {"an argument part holding null", args(R"({"param":null})"), "\"param\""},
      {"a size with a fraction", size("12.0"), "\"size\""},
      {"a size with an exponent", size("1e3"), "\"size\""},
      {"a negative size", size("-1"), "\"size\""},
      {"a size in quotes", size(R"("12")"), "\"size\""},
      {"a size beyond 64 bits", size("18446744073709551616"), "\"size\""},
      {"an expires_at with a fraction", expires("1.5"), "\"expires_at\""},
      {"an expires_at with an exponent", expires("1E9"), "\"expires_at\""},
      {"a negative expires_at", expires("-0"), "\"expires_at\""},
      {"an expires_at in quotes", expires(R"("1700000000")"), "\"expires_at\""},
      {"a script without in_folder",
       R"({"approved_skills": [{"name":"s","files":[],"scripts":[
           {"name":"a","command":"c","program":"/p","in_folder":true},
           {"name":"b","command":"c","program":"/p"}]}]})",
       "\"in_folder\""},
      {"a script description of null",
       R"({"approved_skills": [{"name":"s","files":[],"scripts":[
           {"name":"a","command":"c","description":null,"program":"/p","in_folder":true}]}]})",
       "\"description\""},
      {"an approved skill without scripts", R"({"approved_skills": [{"name":"s","files":[]}]})",
       "\"scripts\""},
      {"an offer one level too deep", state_with_offer_depth(126), ""},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.reason);
    auto state = state_from_json(refused.text);
    // Stops at the first text that is wrongly accepted, because the lines below ask for an error
    // that a successful result does not have.
    ASSERT_FALSE(state.ok());
    EXPECT_FALSE(state.error().empty());
    EXPECT_NE(state.error().find(refused.mentions), std::string::npos) << state.error();
  }
}

TEST(StateJsonTest, PathWithoutUnicodeFormIsNotWritten) {
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so this path cannot become JSON text.
  // The hex escape ends before "name" because n is not a hex digit.
  const std::string bad = "/home/me/\xFF\xFEname";
  const std::vector<std::pair<const char*, std::function<void(State&)>>> cases = {
      {"an approved program's path", [&](State& s) { s.approved.at(0).path = bad; }},
      {"a script's program", [&](State& s) { s.approved_skills.at(0).scripts.at(1).program = bad; }},
      {"a folder's path", [&](State& s) { s.folders.at(1).path = bad; }},
  };
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    // Each case spoils one path in a fresh full State, so an error can come only from that place.
    // Two of the cases spoil the second entry of a list, which shows that the check goes beyond
    // the first.
    State state = full_state();
    spoil(state);
    auto text = state_to_json(state);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find("no Unicode form"), std::string::npos) << text.error();
  }
}

// With a memo, each text in a row of changes is the text made without one, also when a list
// changes in a way that the State's equality ignores (a path spelt otherwise); a text that fails
// leaves the memo as it was, so the next text fails the same way.
TEST(StateJsonTest, TextWithAMemoIsTheTextWithoutOne) {
  // The changes build on one another, since each starts from the State the previous one left. The
  // first alters nothing but meets an empty memo, so it covers the first text a memo sees. The new
  // size goes from 7 to 8, which keeps the text's length, so a comparison by length would miss it.
  const std::vector<std::pair<const char*, std::function<void(State&)>>> changes = {
      {"nothing", [](State&) {}},
      {"a switch", [](State& s) { s.paused = false; }},
      {"a folder added", [](State& s) { s.folders.push_back(s.folders.at(0)); }},
      {"a path spelt otherwise", [](State& s) { s.folders.at(0).path = "/home/me//Documents/"; }},
      {"a script's program spelt otherwise",
       [](State& s) { s.approved_skills.at(0).scripts.at(0).program = "/usr/bin/./python3"; }},
      {"an argument's kind", [](State& s) { s.approved.at(0).args.at(1).kind = ArgPart::Kind::Value; }},
      {"a file's size", [](State& s) { s.placed_skills.at(0).files.at(0).size = 8; }},
      {"the lists emptied",
       [](State& s) {
         s.approved.clear();
         s.approved_skills.clear();
         s.placed_skills.clear();
       }},
  };
  // Gathers the pieces into one string and hands it out only if the write succeeded, so the part
  // of a text sent before an error is not mistaken for a result.
  const auto write_with = [](const std::shared_ptr<const State>& state, StateTextMemo& memo) {
    std::string text;
    Status<> written = write_state_json(
        state,
        [&](std::string_view piece) -> Status<> {
          text.append(piece);
          return done;
        },
        memo);
    return written.ok() ? Result<std::string>(text) : fail(std::move(written).error());
  };
  StateTextMemo memo;
  auto state = std::make_shared<State>(full_state());
  for (int i = 0; i < 300; ++i) state->folders.push_back(state->folders.at(1));  // texts of many pieces
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // The change is made to a copy because the memo shares ownership of the State it last wrote.
    // Altering that object in place would change what the memo compares with, and the difference
    // could go unnoticed.
    auto next = std::make_shared<State>(*state);
    change(*next);
    auto text = write_with(next, memo);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, write_ok(*next));
    // Compares pointers, not contents: after a successful write the memo must hold this very State
    // object.
    EXPECT_EQ(memo.state, next);
    state = next;
  }

  auto spoilt = std::make_shared<State>(*state);
  spoilt->folders.at(1).path = "/home/me/\xFF";
  const std::shared_ptr<const State> kept = memo.state;
  EXPECT_FALSE(write_with(spoilt, memo).ok());
  EXPECT_EQ(memo.state, kept);
  // The second attempt shows that the failed State was not taken over as already written. If it
  // had been, its unwritable folders could count as unchanged and the write would pass.
  EXPECT_FALSE(write_with(spoilt, memo).ok());
}

}  // namespace
}  // namespace orvanta::state
