#include "agent/jobs.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "agent/call_gates.hpp"
#include "agent/dev_job_call.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using state::State;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;

class JobsTest : public ::testing::Test {
 protected:
  // A command started as dev_shell starts one: as a whole tree.
  platform::ChildProcess child(std::vector<std::string> args, const std::string& program = "/bin/sh") {
    platform::ChildSpec spec{program, std::move(args), {}};
    spec.whole_tree = true;
    spec.reaper_program = ORVANTA_REAPER_PROGRAM;
    Result<platform::ChildProcess> started =
        platform::ChildProcess::start(harness.runtime().executor(), spec);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return std::move(started).value();
  }

  // Starts a job running `script` through sh; gives its id.
  std::string start(const std::string& script) {
    Result<std::string> id = start_job(table, script, child({"-c", script}), table.generation());
    EXPECT_TRUE(id) << (id ? "" : id.error());
    return id ? *id : std::string();
  }

  std::string start_sleep() {
    const std::string marker = testing::unique_sleep_seconds();
    markers.push_back(marker);
    Result<std::string> id =
        start_job(table, "sleep " + marker, child({marker}, "/bin/sleep"), table.generation());
    EXPECT_TRUE(id);
    return id ? *id : std::string();
  }

  JobState state_of(const std::string& id) { return find_job(table, id)->status().state; }

  bool ends_as(const std::string& id, JobState state) {
    return testing::eventually([&] { return state_of(id) == state; });
  }

  void TearDown() override { stop_all_jobs(table); }

  testing::AgentHarness harness;
  JobTable table;
  std::vector<std::string> markers;
};

TEST_F(JobsTest, AJobGathersItsOutputAndRecordsItsExit) {
  const std::string id = start("printf 'out\\n'; printf 'err\\n' >&2; exit 3");
  ASSERT_TRUE(ends_as(id, JobState::Exited));
  ASSERT_TRUE(testing::eventually([&] { return find_job(table, id)->output().size() == 8; }));
  EXPECT_EQ(id.size(), 12u);
  EXPECT_EQ(id.rfind("job-", 0), 0u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);

  const Json view = job_view(*find_job(table, id), id, 30000);
  std::vector<std::string> keys;
  for (const auto& [key, value] : view.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"job", "command", "status", "exit_code", "seconds", "output"}));
  EXPECT_EQ(view["status"], "exited");
  EXPECT_EQ(view["exit_code"], 3);
  EXPECT_TRUE(view["seconds"].is_number_integer());
  const std::string output = view["output"];
  EXPECT_NE(output.find("out\n"), std::string::npos);
  EXPECT_NE(output.find("err\n"), std::string::npos);
}

TEST_F(JobsTest, StoppingSignalsOnlyARunningJob) {
  const std::string running = start_sleep();
  const std::string ended = start("exit 0");
  ASSERT_TRUE(ends_as(ended, JobState::Exited));

  EXPECT_TRUE(stop_job(table, running));
  EXPECT_FALSE(stop_job(table, ended));
  EXPECT_FALSE(stop_job(table, "job-00000000"));
  ASSERT_TRUE(ends_as(running, JobState::Stopped));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(markers[0]); }));
  const Json view = job_view(*find_job(table, running), running, 10);
  EXPECT_EQ(view["status"], "stopped");
  EXPECT_TRUE(view["exit_code"].is_null());
  EXPECT_FALSE(stop_job(table, running));
}

TEST_F(JobsTest, EightRunningJobsRefuseANinthAndItsProcessEnds) {
  for (int i = 0; i < 8; ++i) start_sleep();
  const std::string marker = testing::unique_sleep_seconds();
  platform::ChildProcess ninth = child({marker}, "/bin/sleep");
  const int pid = ninth.pid();
  Result<std::string> refused = start_job(table, "sleep", std::move(ninth), table.generation());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "8 jobs are running already: stop one (dev_job) first.");
  EXPECT_TRUE(testing::eventually([&] { return ::kill(pid, 0) != 0; }));
  EXPECT_EQ(list_jobs(table).size(), 8u);

  // A job that ended no longer counts.
  ASSERT_TRUE(stop_job(table, list_jobs(table)[0]["job"].get<std::string>()));
  ASSERT_TRUE(testing::eventually([&] { return list_jobs(table)[0]["status"] == "stopped"; }));
  EXPECT_FALSE(start("exit 0").empty());
}

// A place taken for a command that has not started yet counts as a running job, so that a
// command the limit would refuse is refused before it starts.
TEST_F(JobsTest, PlacesTakenBeforeTheStartCountAsRunningJobs) {
  std::vector<JobSlot> places;
  for (int i = 0; i < 7; ++i) {
    Result<JobSlot> place = reserve_job_slot(table);
    ASSERT_TRUE(place);
    places.push_back(std::move(*place));
  }
  start_sleep();
  EXPECT_EQ(reserve_job_slot(table).error(), "8 jobs are running already: stop one (dev_job) first.");
  places.pop_back();  // a place given back without a start frees it
  Result<JobSlot> freed = reserve_job_slot(table);
  ASSERT_TRUE(freed);
  const std::string marker = testing::unique_sleep_seconds();
  markers.push_back(marker);
  const std::string id =
      start_job(std::move(*freed), "sleep", child({marker}, "/bin/sleep"), table.generation());
  EXPECT_EQ(list_jobs(table).size(), 2u);
  EXPECT_TRUE(job_running(*find_job(table, id)));
  EXPECT_FALSE(reserve_job_slot(table));
  places.clear();
  EXPECT_TRUE(reserve_job_slot(table));
}

TEST(JobIds, AreDrawnAgainWhileTaken) {
  std::vector<std::string> draws = {"job-00000001", "job-00000001", "job-00000002", "job-00000003"};
  std::size_t drawn = 0;
  const auto draw = [&] { return draws[drawn++]; };
  const auto taken = [](std::string_view id) { return id == "job-00000001"; };
  EXPECT_EQ(draw_job_id(draw, taken), "job-00000002");
  EXPECT_EQ(drawn, 3u);
  EXPECT_EQ(draw_job_id(draw, taken), "job-00000003");
}

// A character whose bytes come in two reads reaches the output whole.
TEST_F(JobsTest, ACharacterSplitBetweenReadsArrivesWhole) {
  const std::string id = start(
      "printf '%8191s' '' | tr ' ' a; printf '\\303'; sleep 0.3; printf '\\251\\342\\202'; sleep 0.3; printf "
      "'\\254'");
  ASSERT_TRUE(ends_as(id, JobState::Exited));
  ASSERT_TRUE(testing::eventually([&] { return find_job(table, id)->output().size() == 8191 + 5; }));
  EXPECT_EQ(find_job(table, id)->output(), std::string(8191, 'a') + "\u00e9\u20ac");

  // A sequence that the stream ends before it is complete still shows as U+FFFD.
  const std::string cut = start("printf 'x\\342\\202'");
  ASSERT_TRUE(ends_as(cut, JobState::Exited));
  EXPECT_TRUE(testing::eventually([&] { return find_job(table, cut)->output() == "x\uFFFD"; }));
}

// Stopping a job stops what its command started too, so nothing keeps running or holds its pipes.
TEST_F(JobsTest, StoppingAJobStopsWhatItsCommandStarted) {
  const std::string inner = testing::unique_sleep_seconds();
  const std::string outer = testing::unique_sleep_seconds();
  const std::string id = start("setsid sleep " + inner + " & sleep " + outer);
  ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(inner); }));
  ASSERT_TRUE(stop_job(table, id));
  EXPECT_TRUE(ends_as(id, JobState::Stopped));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(inner); }));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(outer); }));
}

TEST_F(JobsTest, AFullTableDropsTheOldestEndedEntry) {
  std::vector<std::string> ids{start_sleep()};
  for (int i = 1; i < 30; ++i) {
    ids.push_back(start("exit 0"));
    ASSERT_TRUE(ends_as(ids.back(), JobState::Exited));
  }
  const std::string newest = start("exit 0");
  const Json listed = list_jobs(table);
  ASSERT_EQ(listed.size(), 30u);
  EXPECT_EQ(listed[0]["job"], ids[0]);
  EXPECT_EQ(listed[1]["job"], ids[2]);
  EXPECT_EQ(listed[28]["job"], ids[29]);
  EXPECT_EQ(listed[29]["job"], newest);
  EXPECT_EQ(find_job(table, ids[1]), nullptr);
}

TEST_F(JobsTest, StopAllJobsStopsTheRunningOnesAndKeepsTheEntries) {
  const std::string first = start_sleep();
  const std::string second = start_sleep();
  const std::string ended = start("exit 0");
  ASSERT_TRUE(ends_as(ended, JobState::Exited));
  EXPECT_EQ(stop_all_jobs(table), 2u);
  EXPECT_TRUE(ends_as(first, JobState::Stopped));
  EXPECT_TRUE(ends_as(second, JobState::Stopped));
  EXPECT_EQ(list_jobs(table).size(), 3u);
  EXPECT_EQ(stop_all_jobs(table), 0u);
}

TEST_F(JobsTest, AJobStartedAfterTheSwitchWentOffIsStoppedToo) {
  // The caller read the generation before checking its switches; the switch went off (and
  // stop_all_jobs ran) before its job reached the table.
  const std::uint64_t checked = table.generation();
  stop_all_jobs(table);
  const std::string marker = testing::unique_sleep_seconds();
  Result<std::string> id = start_job(table, "sleep", child({marker}, "/bin/sleep"), checked);
  ASSERT_TRUE(id);
  EXPECT_TRUE(ends_as(*id, JobState::Stopped));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(marker); }));

  // A job whose caller checked after the switch went off runs as usual.
  const std::string after = start("exit 0");
  EXPECT_TRUE(ends_as(after, JobState::Exited));
}

TEST_F(JobsTest, ListsViewsWithoutOutput) {
  EXPECT_EQ(list_jobs(table), Json::array());
  const std::string id = start("echo hi");
  const Json listed = list_jobs(table);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("output"));
  EXPECT_EQ(listed[0]["job"], id);
  EXPECT_EQ(listed[0]["command"], "echo hi");
}

TEST_F(JobsTest, LongOutputIsCutBackToItsLastPart) {
  Job job("cmd", harness.runtime().executor());
  append_job_output(job, std::string(400000, 'a'), kJobOutputKeep);
  EXPECT_EQ(job.output().size(), 400000u);
  append_job_output(job, "bc", kJobOutputKeep);
  EXPECT_EQ(job.output(), std::string(199998, 'a') + "bc");

  // Characters, not bytes, are counted.
  Job wide("cmd", harness.runtime().executor());
  std::string umlauts;
  for (int i = 0; i < 3; ++i) umlauts += "ü";
  append_job_output(wide, umlauts, 1);
  EXPECT_EQ(wide.output(), "ü");

  const Json view = job_view(job, "job-1", 30000);
  EXPECT_EQ(view["output"], "…[170000 characters before cut]\n" + std::string(29998, 'a') + "bc");
}

TEST_F(JobsTest, TheCommandShownIsCutAtTwoHundredCharacters) {
  Job job(std::string(201, 'c'), harness.runtime().executor());
  EXPECT_EQ(job_view(job, "job-1", 10)["command"], std::string(200, 'c') + "\n…[cut at 200 characters]");
}

// dev_job through the Agent: its gates and its actions.
class DevJobTest : public JobsTest {
 protected:
  void SetUp() override {
    agent = harness.make_agent();
    update_state(agent->store, [](State& state) { state.dev_access = true; });
  }

  void TearDown() override {
    stop_all_jobs(*agent->jobs);
    JobsTest::TearDown();
  }

  Result<Json> dev_job(const Json& args) { return run_dev_job(*agent, args); }

  std::string start_in_agent(const std::string& script) {
    Result<std::string> id =
        start_job(*agent->jobs, script, child({"-c", script}), agent->jobs->generation());
    EXPECT_TRUE(id);
    return id ? *id : std::string();
  }

  AgentPtr agent;
};

TEST_F(DevJobTest, RefusesWhilePausedThenWithDeveloperAccessOff) {
  update_state(agent->store, [](State& state) {
    state.paused = true;
    state.dev_access = false;
  });
  EXPECT_EQ(dev_job(Json{{"action", "list"}}).error(), kPausedSentence);
  update_state(agent->store, [](State& state) { state.paused = false; });
  EXPECT_EQ(dev_job(Json{{"action", "list"}}).error(), kDevAccessOffSentence);
}

TEST_F(DevJobTest, ListsShowsAndStops) {
  EXPECT_EQ(*dev_job(Json{{"action", "list"}}), (Json{{"jobs", Json::array()}}));
  const std::string id = start_in_agent("printf 'abcdef'; exec sleep 3600");
  ASSERT_TRUE(testing::eventually([&] { return find_job(*agent->jobs, id)->output() == "abcdef"; }));

  const Json listed = dev_job(Json{{"action", "list"}, {"job", "ignored"}}).value();
  ASSERT_EQ(listed["jobs"].size(), 1u);

  struct TailCase {
    Json tail;
    std::string output;
  };
  const std::vector<TailCase> tails = {
      {nullptr, "abcdef"},
      {Json(0), "…[5 characters before cut]\nf"},
      {Json(2), "…[4 characters before cut]\nef"},
      {Json(50000), "abcdef"},
      {Json("1"), "abcdef"},
      {Json(-1), "abcdef"},
  };
  for (const TailCase& c : tails) {
    Json args{{"job", id}};
    if (!c.tail.is_null()) args["tail"] = c.tail;
    const Json shown = dev_job(args).value();  // no action: output
    EXPECT_EQ(shown["output"], c.output) << c.tail;
    EXPECT_EQ(shown["job"], id);
    EXPECT_EQ(shown["status"], "running");
  }

  EXPECT_EQ(*dev_job(Json{{"action", "stop"}, {"job", id}}), (Json{{"job", id}, {"stopped", true}}));
  ASSERT_TRUE(testing::eventually([&] { return !job_running(*find_job(*agent->jobs, id)); }));
  EXPECT_EQ(*dev_job(Json{{"action", "stop"}, {"job", id}}), (Json{{"job", id}, {"stopped", false}}));
  EXPECT_EQ(dev_job(Json{{"action", "output"}, {"job", id}})->at("status"), "stopped");
}

TEST_F(DevJobTest, WordsItsRefusals) {
  const std::string id = start_in_agent("exit 0");
  struct Case {
    Json args;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {Json{{"action", "output"}, {"job", "job-nothere"}},
       "There is no job 'job-nothere': list them with action list."},
      {Json{{"action", "List"}}, "There is no job '': list them with action list."},
      {Json{{"action", " list "}, {"job", 5}}, "There is no job '': list them with action list."},
      {Json{{"action", "List"}, {"job", id}}, "'List' is not an action: output, stop or list."},
      {Json{{"action", "kill"}, {"job", id}}, "'kill' is not an action: output, stop or list."},
      {Json(nullptr), "There is no job '': list them with action list."},
  };
  for (const Case& c : cases) {
    const Result<Json> answer = dev_job(c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.sentence);
  }
}

}  // namespace
}  // namespace orvanta::agent
