#include "agent/dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/call_args.hpp"
#include "agent/call_gates.hpp"
#include "agent/jobs.hpp"
#include "agent/state_lookups.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "agent/tests/screen_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "base/host_texts.hpp"
#include "platform/host_paths.hpp"
#include "platform/path_text.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using approvals::approve_program;
using programs::explain_missing_program;
using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::ArgPart;
using state::PlacedSkill;
using state::snapshot_state;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;

const std::string kPaused(kPausedSentence);
const std::string kFileId(64, 'a');

// The programs the calls run. POSIX: the system's echo, printf, true, false and sh. Windows: the
// stand-in program, found as sleep, writes a text (print), its arguments (args) or ends with a
// code (exit); cmd is the shell the guard refuses.
#ifdef _WIN32
const std::string kSearchPath = platform::host_path_flavor()
                                    .join_search_path({testing::sleep_program_folder().str(),
                                                       std::string(std::getenv("SystemRoot")) + "\\System32"})
                                    .value();
const std::vector<ArgPart> kEchoArgs = {ArgPart{ArgPart::Kind::Value, "print"},
                                        ArgPart{ArgPart::Kind::Param, "text"},
                                        ArgPart{ArgPart::Kind::Value, ""}};
#else
const std::string kSearchPath = "/usr/bin:/bin";
const std::vector<ArgPart> kEchoArgs = {ArgPart{ArgPart::Kind::Value, "-n"},
                                        ArgPart{ArgPart::Kind::Param, "text"}};
#endif
const std::string kEcho = testing::found_program("echo");

Json echo_offer(const std::string& command = kEcho) {
  Json args = Json::array();
  for (const ArgPart& part : kEchoArgs) {
    args.push_back(Json{{part.kind == ArgPart::Kind::Value ? "value" : "param", part.text}});
  }
  return Json{{"name", "echo"}, {"description", "Says it"}, {"command", command}, {"args", std::move(args)}};
}

// The long sleep as a program tool: its last argument is the blank `secs`, the call's value.
Json sleep_offer(const testing::LongSleep& sleep) {
  Json args = Json::array();
  const std::vector<std::string> words = sleep.args();
  for (std::size_t i = 0; i + 1 < words.size(); ++i) args.push_back(Json{{"value", words[i]}});
  args.push_back(Json{{"param", "secs"}});
  return Json{{"name", "nap"}, {"description", "Naps"}, {"command", "sleep"}, {"args", std::move(args)}};
}

Json skill_offer(const std::string& name = "notes") {
  return Json{{"name", name},
              {"files", Json::array({Json{{"path", "SKILL.md"}, {"id", kFileId}, {"size", 10}}})}};
}

ApprovedSkill skill_approval(const std::string& name = "notes") {
  return ApprovedSkill{name,
                       {SyncedFile{"SKILL.md", kFileId, 10}},
                       {ApprovedScript{"tidy", "./tidy.sh", "Tidies", "/nowhere/tidy.sh", true}}};
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { agent = make_agent(); }

  AgentPtr make_agent(std::chrono::milliseconds program_timeout = 60s, bool with_screen = false) {
    AgentConfig settings = harness.config();
    settings.search_path = kSearchPath;
    settings.program_timeout = program_timeout;
    if (with_screen) settings.screen = std::make_shared<testing::FakeScreen>();
    return harness.make_agent(std::move(settings));
  }

  CallOutcome call(const std::string& op, Json args = nullptr) {
    return harness.run(dispatch_call(*agent, op, std::move(args)));
  }

  std::string refusal(const std::string& op, Json args = nullptr) {
    const CallOutcome outcome = call(op, std::move(args));
    EXPECT_FALSE(outcome) << op << ": " << (outcome ? json::compact(*outcome) : "");
    return outcome ? std::string() : outcome.error();
  }

  template <typename Change>
  void change(Change&& change_state) {
    update_state(agent->store, std::forward<Change>(change_state));
  }

  testing::AgentHarness harness;
  AgentPtr agent;
};

TEST_F(DispatchTest, PingAnswersEvenWhilePaused) {
  EXPECT_EQ(*call("ping"), (Json{{"pong", true}}));
  change([](State& state) { state.paused = true; });
  EXPECT_EQ(*call("ping", Json{{"anything", 1}}), (Json{{"pong", true}}));
}

TEST_F(DispatchTest, AnUnknownOpIsQuotedAsSent) {
  for (const std::string op : {"PING", " ping", "ping ", "", "Local_run", "shutdown"}) {
    EXPECT_EQ(refusal(op),
              "Orvanta Agent for " + std::string(kHostTexts.system_name) + " cannot do '" + op + "'.");
  }
}

// Every op but ping is refused while paused, whatever its switch, and nothing is logged.
TEST_F(DispatchTest, EveryOpButPingIsRefusedWhilePaused) {
  change([](State& state) {
    state.paused = true;
    state.programs = {echo_offer()};
    state.any_program = true;
    state.dev_access = true;
  });
  testing::LogCapture log;
  for (const std::string op : {"local_run", "program_run", "skill_run", "folder_call", "dev_shell",
                               "dev_file", "dev_job", "android_dev", "screen_action", "screen_screenshot"}) {
    EXPECT_EQ(refusal(op, Json{{"name", "echo"}, {"program", "echo"}}), kPaused) << op;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DispatchTest, EachSwitchGuardsItsOwnOps) {
  struct Case {
    std::string op;
    std::string off_sentence;
    bool State::*field;
  };
  const std::vector<Case> cases = {
      {"program_run", std::string(kAnyProgramOffSentence), &State::any_program},
      {"dev_shell", std::string(kDevAccessOffSentence), &State::dev_access},
      {"dev_file", std::string(kDevAccessOffSentence), &State::dev_access},
      {"dev_job", std::string(kDevAccessOffSentence), &State::dev_access},
      {"android_dev", std::string(kAndroidOffSentence), &State::android_dev},
      {"screen_action", std::string(kScreenOffSentence), &State::screen_control},
      {"screen_screenshot", std::string(kScreenOffSentence), &State::screen_control},
  };
  testing::LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.op, Json{{"program", "sleep"}}), c.off_sentence) << c.op;
  }
  EXPECT_TRUE(log.lines().empty());

  // Past their gates, every tool runs: a call without arguments is refused by the tool itself.
  change([](State& state) { state.dev_access = state.android_dev = state.screen_control = true; });
  EXPECT_EQ(refusal("folder_call"), "There is no folder tool ''.");
  EXPECT_EQ(refusal("dev_shell"), "Give the 'command' to run: 1 to 20000 characters.");
  EXPECT_EQ(refusal("dev_file"), "'' is not a file tool: read, write, edit, glob, grep or list.");
  EXPECT_EQ(refusal("screen_action"), "This PC has no screen Orvanta Agent can show.");
  // With a screen the screen tools run: an action needs its arguments, a screenshot needs none.
  agent = make_agent(60s, true);
  change([](State& state) { state.screen_control = true; });
  EXPECT_EQ(refusal("screen_action").substr(0, 19), "'' is not an action");
  const CallOutcome shot = call("screen_screenshot", Json{{"action", "click"}});
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->at("width"), 64);
  EXPECT_EQ(*call("dev_job", Json{{"action", "list"}}), (Json{{"jobs", Json::array()}}));
}

TEST_F(DispatchTest, TheGateRoutinesCheckPauseFirst) {
  const std::string own = "Own sentence.";
  EXPECT_EQ(require_dev_access(*agent, own), own);
  EXPECT_EQ(require_android_dev(*agent, own), own);
  change([](State& state) { state.dev_access = state.android_dev = true; });
  EXPECT_EQ(require_dev_access(*agent, own), std::nullopt);
  EXPECT_EQ(require_android_dev(*agent, own), std::nullopt);
  change([](State& state) { state.paused = true; });
  EXPECT_EQ(require_dev_access(*agent, own), kPaused);
  EXPECT_EQ(require_android_dev(*agent, own), kPaused);
}

TEST(CallArgTexts, TurnsEachElementIntoOneText) {
  EXPECT_EQ(*call_arg_texts(nullptr), std::vector<std::string>{});
  EXPECT_EQ(
      *call_arg_texts(Json::array({1, true, nullptr, "a b", Json{{"k", Json::array({1, 2})}}, 1.5, ""})),
      (std::vector<std::string>{"1", "true", "null", "a b", R"({"k":[1,2]})", "1.5", ""}));
  EXPECT_EQ(call_arg_texts(Json(std::vector<int>(30, 7)))->size(), 30u);
  const std::string sentence = "'args' is a list of at most 30 arguments.";
  for (const Json& bad : {Json(std::vector<int>(31, 7)), Json::object(), Json("a b"), Json(5), Json(true)}) {
    const auto texts = call_arg_texts(bad);
    ASSERT_FALSE(texts) << bad;
    EXPECT_EQ(texts.error(), sentence);
  }
}

TEST_F(DispatchTest, LocalRunRefusesUntilTheToolIsAllowedAsOffered) {
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}}), "This agent has no program 'echo'.");
  EXPECT_EQ(refusal("local_run", Json{{"name", 5}}), "This agent has no program ''.");
  change([](State& state) { state.programs = {echo_offer()}; });
  const std::string waiting =
      "'echo' is waiting for approval on the PC. The person can allow it in Orvanta Agent, on that PC.";
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}}), waiting);

  change([](State& state) { ASSERT_TRUE(approve_program(state, "echo", kSearchPath)); });
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}}), "Fill in 'text'.");
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}, {"values", Json{{"text", nullptr}}}}),
            "Fill in 'text'.");

  // Offered again with another command: waiting until allowed again.
  change([](State& state) { state.programs = {echo_offer("/bin/echo")}; });
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}, {"values", Json{{"text", "hi"}}}}), waiting);
  EXPECT_FALSE(find_program_approval(snapshot_state(agent->store), "echo"));
  EXPECT_TRUE(find_program_tool(snapshot_state(agent->store), "echo"));
}

TEST_F(DispatchTest, LocalRunRunsTheAllowedFileAndLogsIt) {
  change([](State& state) {
    state.programs = {echo_offer()};
    ASSERT_TRUE(approve_program(state, "echo", kSearchPath));
  });
  testing::LogCapture log;
  const CallOutcome ran =
      call("local_run", Json{{"name", "echo"}, {"values", Json{{"text", "hi there"}, {"extra", 1}}}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(json::compact(*ran), R"({"exit_code":0,"stdout":"hi there","stderr":""})");
  ASSERT_EQ(log.events("program_started").size(), 1u);
  EXPECT_NE(log.events("program_started")[0].find("INFO agent_core::agent: program_started program=echo"),
            std::string::npos);

  // A number fills a blank with its JSON text.
  EXPECT_EQ(call("local_run", Json{{"name", "echo"}, {"values", Json{{"text", 5}}}})->at("stdout"), "5");
}

TEST_F(DispatchTest, LocalRunOfAFileThatIsGoneNamesTheOldPath) {
  const std::string copy = harness.state_dir().at("tools/echo" + testing::kProgramEnding);
  std::filesystem::create_directories(platform::path_from_utf8(harness.state_dir().at("tools")));
  std::filesystem::copy_file(platform::path_from_utf8(testing::program_file("/usr/bin/echo")),
                             platform::path_from_utf8(copy));
  change([&](State& state) {
    state.programs = {echo_offer(copy)};
    ASSERT_TRUE(approve_program(state, "echo", kSearchPath));
  });
  std::filesystem::remove(platform::path_from_utf8(copy));
  EXPECT_EQ(refusal("local_run", Json{{"name", "echo"}, {"values", Json{{"text", "x"}}}}),
            "The program '" + copy + "' is no longer on the PC (it was " + copy +
                "). The person can allow it again in Orvanta Agent once it is back, or change the tool in "
                "Orvanta.");
}

TEST_F(DispatchTest, LocalRunWordsAFailedStartAndATimeOut) {
  const std::string plain = harness.state_dir().write("tools/plain", "not a program");
  agent = make_agent(1s);
  const testing::LongSleep sleep;
  change([&](State& state) {
    state.programs = {echo_offer("plain-tool"), sleep_offer(sleep)};
    state.approved = {Approved{"echo", "plain-tool", kEchoArgs, plain}};
    ASSERT_TRUE(approve_program(state, "nap", kSearchPath));
  });
  const std::string failed = refusal("local_run", Json{{"name", "echo"}, {"values", Json{{"text", "x"}}}});
  EXPECT_EQ(failed.rfind("'plain-tool' could not be started: ", 0), 0u) << failed;

  EXPECT_EQ(refusal("local_run", Json{{"name", "nap"}, {"values", Json{{"secs", sleep.args().back()}}}}),
            "'sleep' did not finish within 1 seconds and was stopped.");
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
}

TEST_F(DispatchTest, ProgramRunChecksItsProgramAndArguments) {
  change([](State& state) { state.any_program = true; });
  const std::string name_it = "Name the program to run.";
  EXPECT_EQ(refusal("program_run", Json::object()), name_it);
  EXPECT_EQ(refusal("program_run", Json{{"program", " \t "}}), name_it);
  EXPECT_EQ(refusal("program_run", Json{{"program", std::string(1001, 'x')}}), name_it);
  const std::string thousand(1000, 'x');
  EXPECT_EQ(refusal("program_run", Json{{"program", " " + thousand + " "}}),
            explain_missing_program(thousand, kSearchPath));
  EXPECT_EQ(refusal("program_run", Json{{"program", kEcho}, {"args", "a b"}}),
            "'args' is a list of at most 30 arguments.");
  EXPECT_EQ(refusal("program_run", Json{{"program", kEcho}, {"args", Json(std::vector<int>(31, 1))}}),
            "'args' is a list of at most 30 arguments.");
  EXPECT_EQ(refusal("program_run", Json{{"program", "no-such-program-here"}}),
            explain_missing_program("no-such-program-here", kSearchPath));
}

TEST_F(DispatchTest, ProgramRunPassesEachArgumentAsOneText) {
  change([](State& state) { state.any_program = true; });
  testing::LogCapture log;
#ifdef _WIN32
  const std::string printer = "sleep";
  const Json format = "args";  // each argument a JSON text
  const Json thirty_format = "args";
  const std::string printed = R"(["1","true","null","a b","{\"k\":1}"])"
                              "\n";
  const std::string thirty_printed =
      R"(["1","2","3","4","5","6","7","8","9","0","1","2","3","4","5","6","7","8","9","0","1","2","3","4","5","6","7","8","9"])"
      "\n";
  const Json ends_well = Json::array({"exit", "0"});
  const Json ends_badly = Json::array({"exit", "1"});
  const std::string started = "program=";
#else
  const std::string printer = "printf";
  const Json format = "%s|";
  const Json thirty_format = "%s";
  const std::string printed = R"(1|true|null|a b|{"k":1}|)";
  const std::string thirty_printed = "12345678901234567890123456789";
  const Json ends_well = nullptr;
  const Json ends_badly = nullptr;
  const std::string started = "program=/";
#endif
  const Json args = Json::array({format, 1, true, nullptr, "a b", Json{{"k", 1}}});
  const CallOutcome ran =
      call("program_run", Json{{"program", " " + printer + " "}, {"args", args}, {"folder", "ignored"}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->at("stdout"), printed);
  ASSERT_EQ(log.events("any_program_started").size(), 1u);
  EXPECT_NE(log.events("any_program_started")[0].find(started), std::string::npos)
      << log.events("any_program_started")[0];

  Json thirty = Json::array({thirty_format});
  for (int i = 1; i < 30; ++i) thirty.push_back(i % 10);
  EXPECT_EQ(call("program_run", Json{{"program", printer}, {"args", thirty}})->at("stdout"), thirty_printed);
  EXPECT_EQ(call("program_run", Json{{"program", testing::found_program("true")}, {"args", ends_well}})
                ->at("exit_code"),
            0);
  const Json false_call = ends_badly.is_null()
                              ? Json{{"program", testing::found_program("false")}}
                              : Json{{"program", testing::found_program("false")}, {"args", ends_badly}};
  EXPECT_EQ(call("program_run", false_call)->at("exit_code"), 1);
}

TEST_F(DispatchTest, ProgramRunFollowsTheAnyProgramSwitchAndTheGuard) {
  testing::LogCapture log;
  EXPECT_EQ(refusal("program_run", Json{{"program", "true"}}), std::string(kAnyProgramOffSentence));
  EXPECT_TRUE(log.lines().empty());

  change([](State& state) { state.any_program = true; });
#ifdef _WIN32
  const Json shell_call{{"program", "cmd"}, {"args", Json::array({"/c", "exit"})}};
  const std::string shell = "cmd";
#else
  const Json shell_call{{"program", "sh"}, {"args", Json::array({"-c", "true"})}};
  const std::string shell = "sh";
#endif
  const std::string refused = refusal("program_run", shell_call);
  EXPECT_EQ(refused.rfind("Orvanta Agent will not run '" + shell + "' when the AI chooses it: ", 0), 0u)
      << refused;
  ASSERT_EQ(log.events("any_program_refused").size(), 1u);
  EXPECT_TRUE(log.events("any_program_started").empty());

  change([](State& state) { state.any_program = false; });
  EXPECT_EQ(refusal("program_run", Json{{"program", "true"}}), std::string(kAnyProgramOffSentence));
}

TEST_F(DispatchTest, ProgramRunStopsAProgramAtItsTimeOut) {
  agent = make_agent(1s);
  change([](State& state) { state.any_program = true; });
  const testing::LongSleep sleep;
  EXPECT_EQ(refusal("program_run", Json{{"program", " sleep"}, {"args", sleep.args()}}),
            "'sleep' did not finish within 1 seconds and was stopped.");
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
}

TEST_F(DispatchTest, SkillRunRefusesWhatIsNotAllowed) {
  EXPECT_EQ(refusal("skill_run", Json{{"skill", "notes"}, {"script", "tidy"}}),
            "This agent has no skill 'notes'.");
  change([](State& state) { state.skills = {skill_offer()}; });
  EXPECT_EQ(refusal("skill_run", Json{{"skill", "notes"}, {"script", "tidy"}}),
            "The skill 'notes' is waiting for approval on the PC. The person can allow it in Orvanta Agent, "
            "on that PC.");
  change([](State& state) { state.approved_skills = {skill_approval()}; });
  EXPECT_EQ(refusal("skill_run", Json{{"skill", "notes"}, {"script", "Tidy"}}),
            "The skill 'notes' has no script 'Tidy'.");
  EXPECT_EQ(refusal("skill_run", Json{{"skill", "notes"}, {"script", "tidy"}, {"args", Json::object()}}),
            "'args' is a list of at most 30 arguments.");
  // Past the approval checks the script's program must still be where it was allowed.
  EXPECT_EQ(
      refusal("skill_run", Json{{"skill", "notes"}, {"script", "tidy"}}),
      "The program of 'tidy' is no longer where it was (/nowhere/tidy.sh). The person can allow the skill "
      "'notes' again in Orvanta Agent.");

  // The skill's files changed since it was allowed: waiting again.
  change([](State& state) {
    Json offer = skill_offer();
    offer["files"][0]["id"] = std::string(64, 'b');
    state.skills = {offer};
  });
  EXPECT_FALSE(find_approved_skill(snapshot_state(agent->store), "notes"));
  EXPECT_TRUE(find_skill(snapshot_state(agent->store), "notes"));
}

TEST(Lookups, TakeTheFirstEntryOfAName) {
  State state;
  state.programs = {echo_offer(), echo_offer("/bin/echo")};
  state.approved = {Approved{"echo", "/bin/echo", {}, "/bin/echo"},
                    Approved{"echo", kEcho, kEchoArgs, "/bin/echo"}};
  EXPECT_EQ(find_program_tool(state, "echo")->command, kEcho);
  EXPECT_FALSE(find_program_tool(state, "Echo"));
  // Only the first approval of a name is looked at.
  EXPECT_FALSE(find_program_approval(state, "echo"));
  std::swap(state.approved[0], state.approved[1]);
  EXPECT_EQ(find_program_approval(state, "echo")->command, kEcho);

  state.skills = {skill_offer(), skill_offer("other")};
  state.approved_skills = {skill_approval("other"), skill_approval()};
  EXPECT_EQ(find_approved_skill(state, "notes")->name, "notes");
  EXPECT_FALSE(find_approved_skill(state, "missing"));

  state.placed_skills = {PlacedSkill{"notes", {SyncedFile{"SKILL.md", kFileId, 10}}},
                         PlacedSkill{"notes", {}}};
  EXPECT_EQ(find_skill_files(state, "notes").size(), 1u);
  EXPECT_TRUE(find_skill_files(state, "other").empty());
}

}  // namespace
}  // namespace orvanta::agent
