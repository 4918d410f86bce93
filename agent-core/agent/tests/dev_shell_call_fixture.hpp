// What the tests of the developer shell share: an Agent whose program search path finds the
// stand-in shell as pwsh, powershell and cmd.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/dev_job_call.hpp"
#include "agent/dispatch.hpp"
#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "platform/path_text.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

// The reaper program of the POSIX build; none on Windows, where a job object holds the tree.
#ifdef ORVANTA_REAPER_PROGRAM
inline const std::string kReaperProgram = ORVANTA_REAPER_PROGRAM;
#else
inline const std::string kReaperProgram;
#endif

inline const std::vector<std::string> kPowerShellArgs = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                                         "Bypass", "-Command"};

class DevShellTest : public ::testing::Test {
 protected:
  using Json = json::Json;

  void SetUp() override {
    for (const std::string name : {"pwsh", "powershell", "cmd"}) install_shell(shells, name);
    std::filesystem::create_directory(platform::path_from_utf8(home.at("work")));
    home.write("notes.txt", "x");
    agent = make_agent(search_path_with(shells.str()));
  }

  // Puts the stand-in shell into `folder` as the program `name`: a link to it on POSIX, a copy
  // named `name`.exe on Windows (where the tests' Wine makes no links).
  static void install_shell(const testing::TempDir& folder, const std::string& name) {
#ifdef _WIN32
    std::filesystem::copy_file(platform::path_from_utf8(ORVANTA_STAND_IN_SHELL),
                               platform::path_from_utf8(folder.at(name + ".exe")));
#else
    std::filesystem::create_symlink(ORVANTA_STAND_IN_SHELL, folder.at(name));
#endif
  }

  // A program search path that finds the programs of `folder` first.
  static std::string search_path_with(const std::string& folder) {
#ifdef _WIN32
    return folder;
#else
    return folder + ":/usr/bin:/bin";
#endif
  }

  void TearDown() override {
    if (agent) stop_all_jobs(*agent->jobs);
  }

  AgentPtr make_agent(const std::string& search_path, const std::string& reaper = kReaperProgram) {
    AgentConfig settings = harness.config();
    settings.home_dir = home.str();
    settings.search_path = search_path;
    settings.reaper_program = reaper;
    AgentPtr made = harness.make_agent(std::move(settings));
    state::update_state(made->store, [](state::State& state) { state.dev_access = true; });
    return made;
  }

  CallOutcome call(Json args) { return harness.run(dispatch_call(*agent, "dev_shell", std::move(args))); }

  Json result(Json args) {
    const CallOutcome outcome = call(args);
    EXPECT_TRUE(outcome) << args << ": " << (outcome ? "" : outcome.error());
    return outcome ? *outcome : Json();
  }

  std::string refusal(Json args) {
    const CallOutcome outcome = call(args);
    EXPECT_FALSE(outcome) << args << ": " << (outcome ? json::compact(*outcome) : "");
    return outcome ? std::string() : outcome.error();
  }

  // What the stand-in shell was given, for a call whose command is @args.
  Json seen(Json args) {
    const Json answer = result(args);
    EXPECT_EQ(answer.value("exit_code", -1), 0) << answer;
    return Json::parse(answer.value("stdout", std::string("null")));
  }

  // A background command; gives its job's id.
  std::string background(const std::string& command) {
    const Json started = result(Json{{"command", command}, {"background", true}});
    return started.value("job", std::string());
  }

  Json job_output(const std::string& id) { return run_dev_job(*agent, Json{{"job", id}}).value(); }

  testing::TempDir shells;
  testing::TempDir home;
  testing::AgentHarness harness;
  AgentPtr agent;
};

}  // namespace orvanta::agent
