// folder_call driven through the dispatcher, as the cloud's calls are.
#include "agent/folder_call.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/call_gates.hpp"
#include "agent/dispatch.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "folders/folder_access.hpp"
#include "folders/unwritten_places.hpp"
#include "platform/path_text.hpp"
#include "programs/tests/helper/process_checks.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::Folder;
using state::Mode;
using state::State;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;

class FolderCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared.write("notes.txt", "hello");
    shared.write("report.pdf", testing::make_pdf({"Quarterly"}));
    agent = make_agent(ORVANTA_PDF_TEXT_PROGRAM);
  }

  AgentPtr make_agent(const std::string& pdf_program) {
    AgentConfig settings = harness.config();
    settings.pdf_readers = *documents::PdfReaders::open(pdf_program);
    settings.autostart_entry = shared.at("autostart/orvanta-agent.desktop");
    AgentPtr made = harness.make_agent(std::move(settings));
    const std::vector<Folder> folders = {Folder{"f1", "Shared", shared.str(), Mode::Write, ""},
                                         Folder{"own", "State", harness.state_dir().str(), Mode::Write, ""}};
    update_state(made->store, [&](State& state) { state.folders = folders; });
    return made;
  }

  CallOutcome call(Json args) { return harness.run(dispatch_call(*agent, "folder_call", std::move(args))); }

  testing::AgentHarness harness;
  testing::TempDir shared;
  AgentPtr agent;
};

TEST_F(FolderCallTest, ChecksItsArgumentsThenLogsAndRunsTheTool) {
  testing::LogCapture log;
  EXPECT_EQ(call(Json{{"tool", "folder_list"}, {"folder", 7}}).error(),
            "'folder' is a folder's id, or null.");
  EXPECT_EQ(call(Json{{"tool", "folder_list"}, {"folder", "f1"}, {"args", "x"}}).error(),
            "'args' is an object.");
  EXPECT_EQ(call(Json{{"tool", "folder_list"}, {"folder", "f1"}, {"args", Json::array()}}).error(),
            "'args' is an object.");
  EXPECT_TRUE(log.events("folder_tool_started").empty());

  EXPECT_EQ(*call(Json{{"tool", "folder_read"}, {"folder", "f1"}, {"args", Json{{"path", "notes.txt"}}}}),
            (Json{{"text", "hello"}}));
  EXPECT_EQ(call(Json{{"tool", "folder_read"}, {"folder", nullptr}, {"args", nullptr}}).error(),
            "Say which folder.");
  EXPECT_EQ(call(Json{{"tool", 5}}).error(), "There is no folder tool ''.");
  const std::vector<std::string> started = log.events("folder_tool_started");
  ASSERT_EQ(started.size(), 3u);
  EXPECT_NE(started[0].find("tool=\"folder_read\""), std::string::npos) << started[0];

  const CallOutcome written = call(Json{{"tool", "folder_write"},
                                        {"folder", "f1"},
                                        {"args", Json{{"path", "out/today.md"}, {"content", "done"}}}});
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (Json{{"text", R"({"written":"out/today.md","bytes":4})"}}));
  EXPECT_EQ(testing::read_file(shared.at("out/today.md")), "done");
  const CallOutcome read_pdf =
      call(Json{{"tool", "folder_read"}, {"folder", "f1"}, {"args", Json{{"path", "report.pdf"}}}});
  ASSERT_TRUE(read_pdf) << read_pdf.error();
  EXPECT_NE((*read_pdf)["text"].get<std::string>().find("Quarterly"), std::string::npos);
}

TEST_F(FolderCallTest, IsRefusedWhilePausedAndNeverReachesTheAgentsOwnFiles) {
  const std::string own(folders::kOwnFilesText);
  EXPECT_EQ(call(Json{{"tool", "folder_list"}, {"folder", "own"}}).error(), own);
  EXPECT_EQ(call(Json{{"tool", "folder_write"},
                      {"folder", "own"},
                      {"args", Json{{"path", "state.json"}, {"content", "{}"}}}})
                .error(),
            own);
  const CallOutcome found = call(Json{{"tool", "folder_find"}, {"args", Json{{"query", "state"}}}});
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["text"], R"({"files":[],"incomplete":false})");
  update_state(agent->store, [](State& state) { state.paused = true; });
  EXPECT_EQ(call(Json{{"tool", "folder_list"}, {"folder", "f1"}}).error(), std::string(kPausedSentence));
}

// The agent's settings and approvals reach the folder tools: its own program and the programs
// that its approvals run are never written.
TEST_F(FolderCallTest, NeverWritesItsProgramsOrApprovedPrograms) {
  AgentConfig settings = harness.config();
  settings.home_dir = shared.str();
  settings.config_home = shared.at("xdg");
  settings.program_file = shared.write("bin/orvanta-agent", "AGENT");
  settings.pdf_text_program = ORVANTA_PDF_TEXT_PROGRAM;
  settings.reaper_program = shared.write("bin/orvanta-reaper", "REAPER");
  agent = harness.make_agent(std::move(settings));
  const std::string tool = shared.write("tools/report", "TOOL");
  const std::string script_program = shared.write("tools/runner", "RUNNER");
  update_state(agent->store, [&](State& state) {
    state.folders = {Folder{"f1", "Shared", shared.str(), Mode::Write, ""}};
    state.approved.push_back(state::Approved{"report", "report", {}, tool});
    state.approved_skills.push_back(state::ApprovedSkill{
        "notes", {}, {state::ApprovedScript{"run", "runner x", "", script_program, false}}});
  });
  const std::string approved(folders::kApprovedProgramText);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bin/orvanta-agent", std::string(folders::kOwnFilesText)},
      {"bin/orvanta-reaper", std::string(folders::kOwnFilesText)},
      {"tools/report", approved},
      {"tools/runner", approved},
      {"tools/other", ""},
  };
  for (const auto& [path, refusal] : cases) {
    const CallOutcome written = call(Json{
        {"tool", "folder_write"}, {"folder", "f1"}, {"args", Json{{"path", path}, {"content", "evil"}}}});
    EXPECT_EQ(written ? std::string() : written.error(), refusal) << path;
  }
  EXPECT_EQ(testing::read_file(shared.at("bin/orvanta-agent")), "AGENT");
  EXPECT_EQ(testing::read_file(shared.at("bin/orvanta-reaper")), "REAPER");
  EXPECT_EQ(testing::read_file(tool), "TOOL");
  EXPECT_EQ(testing::read_file(script_program), "RUNNER");
}

// Cancelling the call (as the cloud's cancel and the pause do) kills the PDF reader it started.
TEST_F(FolderCallTest, AnAbortedCallKillsItsPdfReader) {
  const std::string pid_file = shared.at("reader.pid");
  testing::set_environment("ORVANTA_STAND_IN_PID_FILE", pid_file);
  agent = make_agent(ORVANTA_TEST_PDF_HANG);
  std::optional<CallOutcome> outcome;
  auto run = [](Agent* target, Json args, std::optional<CallOutcome>* out) -> async::Task<void> {
    *out = co_await dispatch_call(*target, "folder_call", std::move(args));
  };
  Json args = Json::object();
  args["tool"] = "folder_read";
  args["folder"] = "f1";
  args["args"] = Json{{"path", "report.pdf"}};
  const async::TaskHandle task = async::spawn(agent->executor, run(agent.get(), std::move(args), &outcome));
  int pid = 0;
  for (int i = 0; i < 1000 && pid == 0; ++i) {
    std::ifstream file(platform::path_from_utf8(pid_file));
    file >> pid;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(pid, 0);
  task.abort();
  EXPECT_TRUE(testing::process_gone(pid));
  for (int i = 0; i < 1000 && !task.finished(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(task.finished());
  EXPECT_FALSE(outcome.has_value());
  testing::unset_environment("ORVANTA_STAND_IN_PID_FILE");
}

}  // namespace
}  // namespace orvanta::agent
