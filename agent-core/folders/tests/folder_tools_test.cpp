/*
 * Runs the folder tools end to end: each test puts real files on the disk, makes a call with a
 * tool name, a folder id and JSON arguments, and compares the answer or the error text word for
 * word. `share` is the path on disk of folder f1, and further folders come from pushing onto
 * `folders`. Many tests change the disk or that list between calls, so the steps inside a test
 * depend on their order. The search budgets are tested both through the tool, with its normal
 * limits, and by calling find_in_folders directly with small FindLimits.
 */
#include "folders/folder_tools.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "folders/confined_fs.hpp"
#include "folders/folder_tool_parts.hpp"
#include "folders/shared_folder_path.hpp"
#include "folders/tests/folder_tools_fixture.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {
namespace {

namespace fs = std::filesystem;
using json::Json;
using state::Folder;
using state::Mode;

// Pins the order of the checks. The first call has both a wrong tool and a wrong folder and must
// get the tool's error; the folder is only complained of once the tool is known.
TEST_F(FolderToolsTest, TheFrameChoosesToolAndFolderFirst) {
  EXPECT_EQ(call("folder_delete", "nope").error(), "There is no folder tool 'folder_delete'.");
  EXPECT_EQ(call("", std::nullopt).error(), "There is no folder tool ''.");
  EXPECT_EQ(call("folder_find", "nope").error(),
            "This PC has no folder 'nope': the person may have removed it in Orvanta Agent.");
  // folder_find is not in this list because a call to it without a folder searches all of them.
  for (const std::string tool : {"folder_list", "folder_read", "folder_write"}) {
    EXPECT_EQ(call(tool, std::nullopt).error(), "Say which folder.");
  }
}

TEST_F(FolderToolsTest, ListingKeepsFiveHundredAndCutsLongText) {
  fs::create_directories(platform::path_from_utf8(share + "/many"));
  // Counting from 1000 keeps every number at four digits, so each name is 94 characters long.
  for (int i = 0; i < 501; ++i)
    root.write("share/many/" + std::string(90, 'n') + std::to_string(1000 + i), "");
  Result<Json> listed = call("folder_list", "f1", Json{{"path", "many"}});
  ASSERT_TRUE(listed);
  // The limit counts characters, not bytes. The ellipsis in the mark is three bytes but one
  // character, so taking 2 from size() gives the mark's length in characters.
  const std::string text = (*listed)["text"].get<std::string>();
  // 500 entries of about 130 characters: past the answer limit, so the text is cut.
  EXPECT_EQ(text::char_count(text),
            50000 + std::string("\n\u2026[truncated at 50000 characters]").size() - 2);
  // The folder has to go first, or it would be counted as an entry of the share beside the 501
  // files.
  fs::remove_all(platform::path_from_utf8(share + "/many"));
  for (int i = 0; i < 501; ++i) root.write("share/" + std::to_string(1000 + i), "");
  const Json many = answer("folder_list", Json::object());
  // The list stops at 500 entries while "total" still counts all 501, so the reader can tell that
  // one was left out.
  EXPECT_EQ(many["entries"].size(), 500u);
  EXPECT_EQ(many["total"], 501);
}

TEST_F(FolderToolsTest, PicturesComeBackAsPictureBlocks) {
  const std::string picture = share + "/cat.PNG";
  root.write("share/cat.PNG", "\x89PNG");
  // The spaces around the path are ignored when the file is looked up, yet the answer repeats the
  // path as it was given, which is why two spaces stand before cat.PNG in the expected text.
  Result<Json> small = call("folder_read", "f1", Json{{"path", " cat.PNG "}});
  ASSERT_TRUE(small);
  EXPECT_EQ(*small,
            Json::parse(
                R"({"text":"Shown to the person in the chat:  cat.PNG . Pictures from local folders are not )"
                R"(shown to you.","picture":{"media_type":"image/png","data":"iVBORw=="}})"));
  // Growing the file with resize_file fills it with zero bytes, so only its name and first bytes
  // still look like a picture. 10485760 is 10 x 1024 x 1024, the largest size that is accepted.
  fs::resize_file(platform::path_from_utf8(picture), 10485760);
  Result<Json> exact = call("folder_read", "f1", Json{{"path", "cat.PNG"}});
  ASSERT_TRUE(exact);
  // Base64 turns each 3 bytes into 4 characters. 10485760 is 3 x 3495253 + 1, and the one byte
  // left over takes a padded group of 4: 3495253 x 4 + 4 = 13981016.
  EXPECT_EQ((*exact)["picture"]["data"].get_ref<const std::string&>().size(), 10485760u / 3 * 4 + 4);
  fs::resize_file(platform::path_from_utf8(picture), 10485761);
  EXPECT_EQ(read_text("cat.PNG"), "error: That picture is larger than 10 MB.");
  // A file far over the limit must get the same answer as one that is a single byte over.
  fs::resize_file(platform::path_from_utf8(picture), 60 * 1024 * 1024);
  EXPECT_EQ(read_text("cat.PNG"), "error: That picture is larger than 10 MB.");
  for (const auto& [name, type] :
       std::vector<std::pair<std::string, std::string>>{{"a.jpg", "image/jpeg"},
                                                        {"a.JPEG", "image/jpeg"},
                                                        {"a.gif", "image/gif"},
                                                        {"a.webp", "image/webp"}}) {
    // The content is the same "x" for every name, so the media type can only come from the
    // extension, in either case of letters.
    root.write("share/" + name, "x");
    EXPECT_EQ((*call("folder_read", "f1", Json{{"path", name}}))["picture"]["media_type"], type) << name;
  }
}

TEST_F(FolderToolsTest, ReadsDocumentsByTheirExtension) {
  testing::write_zip(share + "/memo.DOCX", testing::word_entries("<w:p><w:r><w:t>Memo</w:t></w:r></w:p>"));
  testing::write_zip(
      share + "/book.xlsx",
      testing::xlsx_entries({{"One", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}, {"Two", ""}}));
  root.write("share/report.pdf", testing::make_pdf({"Quarterly report"}));
  root.write("share/broken.pdf", "%PDF-1.4 nothing else");
  root.write("share/broken.docx", "nope");
  EXPECT_EQ(read_text("memo.DOCX"), "Memo\n");
  EXPECT_EQ(read_text("book.xlsx"), "## One\n1\n## Two\n");
  // A sheet named by text gives that sheet alone. The number 2 in the next call does not pick the
  // second sheet: a value that is not text leaves the whole workbook in the answer.
  EXPECT_EQ(*call("folder_read", "f1", Json{{"path", "book.xlsx"}, {"sheet", "Two"}}),
            (Json{{"text", "## Two\n"}}));
  EXPECT_EQ(*call("folder_read", "f1", Json{{"path", "book.xlsx"}, {"sheet", 2}}),
            (Json{{"text", "## One\n1\n## Two\n"}}));
  // Only looks for the words, so the test does not depend on the spacing or line ends that text
  // extraction puts around them.
  EXPECT_NE(read_text("report.pdf").find("Quarterly report"), std::string::npos);
  EXPECT_EQ(read_text("broken.pdf"),
            "error: This PDF could not be read: it is not a PDF file, or it is damaged");
  // rfind with position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(read_text("broken.docx").rfind("error: This Word file could not be read: ", 0), 0u);
}

TEST_F(FolderFindTest, NamesBeyondAsciiGoThroughEveryTool) {
  const struct {
    const char* what;
    std::string folder;
    std::string file;
  } kNames[] = {
      {"ASCII", "notes", "plain.txt"},
      {"Latin-1", "Zo\xC3\xAB", "r\xC3\xA9sum\xC3\xA9.txt"},                // Zoë, résumé.txt
      {"CJK", "\xE6\x96\x87\xE6\xA1\xA3", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},  // 文档, 报告.txt
      {"beyond the BMP", "\xF0\x9F\x98\x80", "\xF0\x90\x90\xB7.txt"},       // U+1F600, U+10437
  };
  for (const auto& name : kNames) {
    SCOPED_TRACE(name.what);
    const std::string path = name.folder + "/" + name.file;
    const std::string content = "the content of " + path;
    // The test does not make the parent folder itself, so the write has to succeed with a folder
    // that is not there yet.
    ASSERT_EQ(write_text(path, content), "written");
    EXPECT_EQ(testing::read_file(root.at("share/" + path)), content);  // on the disk under that name
    EXPECT_EQ(read_text(path), content);
    // The size is in bytes of content, and the content includes the path, so names beyond ASCII
    // make it larger than its count of characters.
    EXPECT_EQ(answer("folder_list", Json{{"path", name.folder}})["entries"],
              Json::parse(R"([{"name":")" + name.file + R"(","kind":"file","size":)" +
                          std::to_string(content.size()) + "}]"));
    EXPECT_EQ(found(name.file), std::vector<std::string>{"1:" + path});
    // Written again: the file is replaced, under the same name.
    ASSERT_EQ(write_text(path, "replaced"), "written");
    EXPECT_EQ(read_text(path), "replaced");
    // A total of 1 shows that replacing left neither a second file nor a temporary one behind.
    EXPECT_EQ(answer("folder_list", Json{{"path", name.folder}})["total"], 1);
  }

  // Here the shared folder's own path holds the unusual characters and spaces, not just the names
  // below it.
  const std::string named = root.at("Zo\xC3\xAB \xE6\x96\x87\xE6\xA1\xA3 \xF0\x9F\x98\x80");
  fs::create_directories(platform::path_from_utf8(named));
  folders.push_back(Folder{"f2", "Named", named, Mode::Write, ""});
  ASSERT_EQ(write_text("a.txt", "x", "f2"), "written");
  EXPECT_EQ(read_text("a.txt", "f2"), "x");
  EXPECT_EQ(answer("folder_list", Json::object(), "f2")["total"], 1);
  // The number before the colon is the folder's position in the whole list, so it is 2 even when
  // f2 is the only folder searched.
  EXPECT_EQ(found("a.txt", "f2"), std::vector<std::string>{"2:a.txt"});
}

// A query without stars is split at spaces, and a name matches when it holds every word, in any
// order and any case. With a star the pattern must cover the whole name. The expected lists are in
// byte order, with "." before capitals and capitals before small letters.
TEST_F(FolderFindTest, MatchesNamesByWordsOrStars) {
  for (const std::string name : {"Q3-Report.pdf", "reports.txt", "Report for Q3.docx", "a.pdf", "B.PDF",
                                 ".pdf", "a.pdf.bak", "my q3.pdf", "q3 plan.pdf", "axb"}) {
    root.write("share/" + name, "x");
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(found("report"), (V{"1:Q3-Report.pdf", "1:Report for Q3.docx", "1:reports.txt"}));
  EXPECT_EQ(found(" q3  report "), (V{"1:Q3-Report.pdf", "1:Report for Q3.docx"}));
  // A star may stand for nothing, so ".pdf" matches; "a.pdf.bak" does not, since the pattern has
  // to reach the end of the name.
  EXPECT_EQ(found("*.pdf"),
            (V{"1:.pdf", "1:B.PDF", "1:Q3-Report.pdf", "1:a.pdf", "1:my q3.pdf", "1:q3 plan.pdf"}));
  // The start is fixed too, so "my q3.pdf" is missing here but found by the next pattern, which
  // opens with a star.
  EXPECT_EQ(found("q3*.pdf"), (V{"1:Q3-Report.pdf", "1:q3 plan.pdf"}));
  EXPECT_EQ(found("*q3*"), (V{"1:Q3-Report.pdf", "1:Report for Q3.docx", "1:my q3.pdf", "1:q3 plan.pdf"}));
  EXPECT_EQ(found("a?b"), V{});  // "?" stands for itself (no Windows name holds one)
  // A blank query finds nothing, rather than every file.
  EXPECT_EQ(found(""), V{});
  EXPECT_EQ(found("   "), V{});
}

// A name pattern matches exactly the names that its regular expression "^{}$" (each piece
// quoted, the pieces joined by ".*") matches.
TEST_F(FolderFindTest, StarPatternsMatchAsTheirRegularExpression) {
  // Names and patterns are all in lower case because the regular expression minds case and the
  // search does not. Repeated letters test overlaps: "*ab*ab*" needs two separate "ab", so it
  // takes "abab" and "abcabc" but not "aab".
  const std::vector<std::string> names = {"ab",        "abab",  "aab", "ba",  "b",    "a",
                                          "abcabc",    "axbxc", "acb", "bab", ".pdf", "x.pdf",
                                          "x.pdf.bak", "ä-b",   "aaa", "a.b"};
  for (const std::string& name : names) root.write("share/" + name, "");
  const std::vector<std::string> patterns = {"*",     "**",      "a*",   "*b",      "a*b", "ab*b",
                                             "a*b*c", "*ab*ab*", "a**b", "*a*a*a*", "b*a", "*.pdf",
                                             "ä*",    "*.*",     "a.*",  "*b*"};
  for (const std::string& pattern : patterns) {
    std::string expression;
    std::size_t at = 0;
    for (;;) {
      const std::size_t star = pattern.find('*', at);
      // After the last star `star` is npos, and the huge length that results makes substr take the
      // rest of the pattern. Quoting keeps the "." of "*.pdf" a plain dot, giving ^.*\.pdf$.
      expression += RE2::QuoteMeta(pattern.substr(at, star - at));
      if (star == std::string::npos) break;
      expression += ".*";
      at = star + 1;
    }
    const RE2 regex("^" + expression + "$");
    std::vector<std::string> expected;
    for (const std::string& name : names) {
      if (RE2::FullMatch(name, regex)) expected.push_back("1:" + name);
    }
    // Sorted by bytes to line up with the order in which found gives its matches.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found(pattern), expected) << pattern;
  }
}

TEST_F(FolderFindTest, SaysWhenItsBudgetsEndTheSearch) {
  auto incomplete_with = [&](int files) {
    // The share is emptied before each count, so files of an earlier round cannot add to this one.
    fs::remove_all(platform::path_from_utf8(share));
    fs::create_directories(platform::path_from_utf8(share));
    for (int i = 0; i < files; ++i) root.write("share/m" + std::to_string(i), "");
    const Json result = answer("folder_find", Json{{"query", "m"}});
    return std::make_pair(result["files"].size(), result["incomplete"].get<bool>());
  };
  EXPECT_EQ(incomplete_with(250), std::make_pair(std::size_t{200}, true));
  // Reaching the limit of 200 matches already counts as incomplete, even when no further file
  // exists; 199 is the largest complete answer.
  EXPECT_EQ(incomplete_with(200), std::make_pair(std::size_t{200}, true));
  EXPECT_EQ(incomplete_with(199), std::make_pair(std::size_t{199}, false));

  // The entry budget runs on from one shared folder to the next.
  fs::remove_all(platform::path_from_utf8(share));
  for (int i = 0; i < 30; ++i) root.write("share/e" + std::to_string(i), "");
  root.write("other/e-last", "");
  folders.push_back(Folder{"f2", "Other", root.at("other"), Mode::Read, ""});
  const OwnFiles own(settings.own_files);
  // The pointers are taken after the push_back above, since growing a vector can move its
  // elements.
  std::vector<NumberedFolder> both = {{1, &folders[0]}, {2, &folders[1]}};
  // The 30 files of the first folder use up the whole entry budget, so e-last in the second is
  // never reached. With 32 the 31 entries of both folders fit.
  const Json limited = *find_in_folders(both, "e", own, stop.get_token(), FindLimits{200, 30});
  EXPECT_EQ(limited["files"].size(), 30u);
  EXPECT_TRUE(limited["incomplete"]);
  const Json enough = *find_in_folders(both, "e", own, stop.get_token(), FindLimits{200, 32});
  EXPECT_EQ(enough["files"].size(), 31u);
  EXPECT_FALSE(enough["incomplete"]);
}

// A query whose cost would grow without bound (a parse of millions of stars, a million words
// judged against every name) is refused before any folder is looked at. Each runs in a child
// under a CPU limit, so one that costs what its size would fails the test instead of passing slowly.
TEST_F(FolderFindTest, TheWorkOfMatchingHasABudgetThatTheAnswerNames) {
  for (int i = 0; i < 50; ++i) root.write("share/ab" + std::to_string(i), "");
  const OwnFiles own(settings.own_files);
  const std::vector<NumberedFolder> one = {{1, &folders[0]}};
  // Each name is 3 or 4 bytes: two words cost 2 x (length + 1) per name.
  const Json stopped = *find_in_folders(one, "a b", own, stop.get_token(), FindLimits{200, 50000, 100});
  EXPECT_GE(stopped["files"].size(), 10u);
  EXPECT_LT(stopped["files"].size(), 50u);
  EXPECT_EQ(stopped["incomplete"], true);
  EXPECT_EQ(stopped["note"],
            "The search stopped before it had looked at every name: this query is too much work to match "
            "against them all. Use fewer words or stars.");
  // All 50 names cost 10 x 8 + 40 x 10 = 480, well within 1000.
  const Json whole = *find_in_folders(one, "a b", own, stop.get_token(), FindLimits{200, 50000, 1000});
  // Comparing the whole object shows that a complete answer carries no "note". The files are
  // compared with themselves here, so the next line checks their number.
  EXPECT_EQ(whole, (Json{{"files", whole["files"]}, {"incomplete", false}}));
  EXPECT_EQ(whole["files"].size(), 50u);
}

// Over all folders, one that is gone or cannot be searched costs only its own matches: the answer
// keeps the others', is incomplete and names each folder left out. With none searched, why is the
// failure.
TEST_F(FolderFindTest, AFolderThatIsGoneLeavesTheOthersMatchesAndIsNamed) {
  folders.clear();
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "f" + std::to_string(n);
    root.write(name + "/match-" + name, "");
    folders.push_back(Folder{name, name, root.at(name), Mode::Read, ""});
  }
  const std::string gone2 = "The folder " + root.at("f2") + " is not there now.";
  const std::string gone4 = "The folder " + root.at("f4") + " is not there now.";
  fs::remove_all(platform::path_from_utf8(root.at("f2")));
  const auto everywhere = [&] {
    const Result<Json> result = call("folder_find", std::nullopt, Json{{"query", "match"}});
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a lambda that returns
    // one does not allow.
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? json::parse((*result)["text"].get<std::string>()).value() : Json();
  };
  Json got = everywhere();
  const auto paths = [](const Json& answer) {
    std::vector<std::string> all;
    for (const Json& file : answer["files"]) all.push_back(file["path"].get<std::string>());
    return all;
  };
  EXPECT_EQ(paths(got), (std::vector<std::string>{"match-f1", "match-f3", "match-f4"}));
  EXPECT_EQ(got["incomplete"], true);
  EXPECT_EQ(got["note"], gone2);
  // The full list of keys is compared, so an additional member in the answer would fail the test.
  std::vector<std::string> keys;
  for (const auto& member : got.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"files", "incomplete", "note"}));

  // A file where the folder was: it cannot be listed.
  fs::remove_all(platform::path_from_utf8(root.at("f4")));
  // The path now exists but is no folder, so it gets a different sentence from a missing one. The
  // sentences are joined by a space in the order of the folders.
  root.write("f4", "now a file");
  got = everywhere();
  EXPECT_EQ(paths(got), (std::vector<std::string>{"match-f1", "match-f3"}));
  EXPECT_EQ(got["note"], gone2 + " The folder " + root.at("f4") + " could not be searched: " +
                             platform::os_error_text(platform::file_error::not_a_folder()) + ".");

  // The folder the call names, or every folder, gone: the reason is the failure.
  fs::remove_all(platform::path_from_utf8(root.at("f4")));
  EXPECT_EQ(refusal("folder_find", Json{{"query", "match"}}, "f2"), gone2);
  fs::remove_all(platform::path_from_utf8(root.at("f1")));
  fs::remove_all(platform::path_from_utf8(root.at("f3")));
  // With all four gone there is no partial answer: the same sentences that would have been the
  // note become the error, in folder order.
  EXPECT_EQ(call("folder_find", std::nullopt, Json{{"query", "match"}}).error(),
            "The folder " + root.at("f1") + " is not there now. " + gone2 + " The folder " + root.at("f3") +
                " is not there now. " + gone4);
}

TEST_F(FolderFindTest, MoreThanFiftyThousandEntriesMakeItIncomplete) {
  for (int d = 0; d < 51; ++d) {
    const std::string folder = share + "/d" + std::to_string(d);
    fs::create_directories(platform::path_from_utf8(folder));
    // The temporary stream creates an empty file and closes it at once, so open files do not pile
    // up.
    for (int i = 0; i < 1000; ++i) std::ofstream(folder + "/f" + std::to_string(i));
  }
  const Json result = answer("folder_find", Json{{"query", "nothing matches"}});
  // 51 folders and 51 x 1000 files make 51051 entries, past the normal budget of 50000. Running
  // out of entries sets "incomplete" but adds no note, unlike running out of matching work.
  EXPECT_EQ(result, Json::parse(R"({"files":[],"incomplete":true})"));
}

TEST_F(FolderFindTest, GivesSizeAndTimeOfChangeInUtc) {
  root.write("share/sub/when.txt", "12345");
  // The additional 900 milliseconds show that the time is cut to whole seconds, not rounded: the
  // answer ends in :15Z, not :16Z.
  const auto when = std::chrono::sys_seconds(std::chrono::seconds(1714555815)) +
                    std::chrono::milliseconds(900);  // 2024-05-01T09:30:15.9Z
  fs::last_write_time(platform::path_from_utf8(share + "/sub/when.txt"),
                      std::chrono::file_clock::from_sys(when));
  EXPECT_EQ(answer("folder_find", Json{{"query", "when"}}),
            Json::parse(
                R"({"files":[{"folder":1,"path":"sub/when.txt","size":5,"modified":"2024-05-01T09:30:15Z"}],)"
                R"("incomplete":false})"));
}

}  // namespace
}  // namespace orvanta::folders
