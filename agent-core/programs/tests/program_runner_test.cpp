#include "programs/program_runner.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_fs.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "programs/tests/helper/utf8_arguments.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::programs {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using orvanta::testing::kTestChild;
using orvanta::testing::run_task;

const std::string kCutNote = "\n\u2026[cut at 20000 characters]";

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class ProgramRunnerTest : public ::testing::Test {
 protected:
  RunSpec spec(std::vector<std::string> args, std::chrono::milliseconds timeout = 60s) const {
    return RunSpec{timeout, kTestChild, std::move(args), temp_.str()};
  }

  RunOutcome run(RunSpec run_spec, asio::cancellation_slot slot = {}) {
    return run_task(io_, run_program(std::move(run_spec)), slot);
  }

  // Runs the stand-in to its end; the run must finish.
  ProgramOutput finish(std::vector<std::string> args) {
    RunOutcome outcome = run(spec(std::move(args)));
    if (const auto* failure = std::get_if<RunFailure>(&outcome)) ADD_FAILURE() << failure->error;
    EXPECT_TRUE(std::holds_alternative<ProgramOutput>(outcome));
    auto* output = std::get_if<ProgramOutput>(&outcome);
    return output ? std::move(*output) : ProgramOutput{};
  }

  json::Json finish_json(std::vector<std::string> args) { return run_result_json(finish(std::move(args))); }

  asio::io_context io_;
  orvanta::testing::TempDir temp_;
};

TEST_F(ProgramRunnerTest, ArgumentsReachTheProgramAsGiven) {
  const std::vector<std::string> args = {"a b", "", "say \"hi\"", "c:\\dir\\", "caf\xC3\xA9"};
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), args.begin(), args.end());
  EXPECT_EQ(json::Json::parse(finish(command).standard_output), json::Json(args));
}

TEST_F(ProgramRunnerTest, ResultHoldsExitCodeAndBothOutputsInOrder) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"print", "out", "err"}, R"({"exit_code":0,"stdout":"out","stderr":"err"})"},
      {{"print", "", ""}, R"({"exit_code":0,"stdout":"","stderr":""})"},
      {{"exit", "1"}, R"({"exit_code":1,"stdout":"","stderr":""})"},
      {{"exit", "255"}, R"({"exit_code":255,"stdout":"","stderr":""})"},
#ifdef _WIN32
      // The code's 32 bits read as a signed number.
      {{"exit", "3221225477"}, R"({"exit_code":-1073741819,"stdout":"","stderr":""})"},
#else
      {{"signal", "9"}, R"({"exit_code":-9,"stdout":"","stderr":""})"},
#endif
      {{"stdin"}, R"({"exit_code":0,"stdout":"end after 0 bytes\n","stderr":""})"},
  };
  for (const auto& [args, result] : cases) {
    EXPECT_EQ(finish_json(args).dump(), result) << args[0];
  }
}

TEST_F(ProgramRunnerTest, OutputIsCutAtTwentyThousandCharacters) {
  const std::string e_acute = "\xC3\xA9";  // two bytes, one character
  EXPECT_EQ(finish_json({"repeat", "20000", e_acute})["stdout"], repeat(e_acute, 20000));
  EXPECT_EQ(finish_json({"repeat", "20001", e_acute})["stdout"], repeat(e_acute, 20000) + kCutNote);
}

TEST_F(ProgramRunnerTest, InvalidUtf8BecomesReplacementCharacters) {
  const std::string replacement = "\uFFFD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"61ff62", "a" + replacement + "b"},
      {"e28278", replacement + "x"},        // a cut-off sequence is one maximal invalid run
      {"c0af", replacement + replacement},  // bytes that start no sequence: one each
      {"f0908d", replacement},              // a valid prefix of four bytes, cut short
      {"e282ac", "\xE2\x82\xAC"},           // valid: unchanged
  };
  for (const auto& [hex, text] : cases) {
    EXPECT_EQ(finish_json({"hex", hex})["stdout"], text) << hex;
  }
}

TEST_F(ProgramRunnerTest, FloodOnBothOutputsFinishesWithinTheKeptBytes) {
  const ProgramOutput output = finish({"flood", std::to_string(5 * 1000 * 1000)});
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.standard_output.size(), kOutputKeepBytes);
  EXPECT_EQ(output.standard_error.size(), kOutputKeepBytes);
  const json::Json result = run_result_json(output);
  EXPECT_EQ(result["stdout"], std::string(20000, 'o') + kCutNote);
  EXPECT_EQ(result["stderr"], std::string(20000, 'e') + kCutNote);
}

TEST_F(ProgramRunnerTest, TimeOutKillsTheProgram) {
  const std::string pid_file = temp_.at("pid");
  // Long enough for the program to have started and written its id, on a loaded machine too.
  const RunOutcome outcome = run(spec({"sleep", "60000", pid_file}, 1s));
  EXPECT_TRUE(std::holds_alternative<RunTimedOut>(outcome));
  const int pid = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(orvanta::testing::process_gone(pid));
}

TEST_F(ProgramRunnerTest, AbortingTheWaitKillsTheProgram) {
  const std::string pid_file = temp_.at("pid");
  asio::cancellation_signal abort;
  int pid = -1;
  asio::co_spawn(io_, orvanta::testing::await_pid_file(pid_file), [&](std::exception_ptr, int found) {
    pid = found;
    abort.emit(asio::cancellation_type::terminal);
  });
  EXPECT_ANY_THROW(run(spec({"sleep", "60000", pid_file}), abort.slot()));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(orvanta::testing::process_gone(pid));
}

TEST_F(ProgramRunnerTest, ProcessHoldingThePipeKeepsTheRunWaitingUntilTheTimeOut) {
  const std::string pid_file = temp_.at("grandchild");
  const RunOutcome outcome = run(spec({"grandchild", pid_file}, 1s));
  EXPECT_TRUE(std::holds_alternative<RunTimedOut>(outcome));
  // The program's own child is not stopped with it.
  const int grandchild = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(orvanta::testing::process_alive(grandchild));
  orvanta::testing::kill_process(grandchild);
}

TEST_F(ProgramRunnerTest, TimeOutTooLongForTheClockMeansNoLimit) {
  const RunOutcome outcome = run(spec({"exit", "4"}, std::chrono::milliseconds::max()));
  ASSERT_TRUE(std::holds_alternative<ProgramOutput>(outcome));
  EXPECT_EQ(std::get<ProgramOutput>(outcome).exit_code, 4);
}

TEST_F(ProgramRunnerTest, StartFailuresGiveTheSystemsErrorText) {
  const std::vector<std::pair<RunSpec, int>> cases = {
      {{60s, temp_.at("missing"), {}, temp_.str()}, orvanta::testing::kNoSuchProgramError},
      {{60s, kTestChild, {}, temp_.at("missing folder")}, orvanta::testing::kNoSuchFolderError},
  };
  for (const auto& [run_spec, error] : cases) {
    const RunOutcome outcome = run(run_spec);
    ASSERT_TRUE(std::holds_alternative<RunFailure>(outcome)) << run_spec.program;
    EXPECT_EQ(std::get<RunFailure>(outcome).error, orvanta::testing::system_error_text(error));
  }
}

// On the agent's own runtime: a task is aborted while its program runs.
async::Task<void> run_and_note(RunSpec run_spec, std::shared_ptr<std::atomic<bool>> outcome_came) {
  co_await run_program(std::move(run_spec));
  *outcome_came = true;
}

bool wait_until_finished(const async::TaskHandle& task) {
  const auto give_up = std::chrono::steady_clock::now() + orvanta::testing::kPatience;
  while (!task.finished() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(orvanta::testing::kPollStep);
  }
  return task.finished();
}

TEST(ProgramRunnerOnRuntime, AbortedTaskKillsItsProgramAndGivesNoOutcome) {
  orvanta::testing::TempDir temp;
  async::Runtime runtime(2, 1);
  const std::string pid_file = temp.at("pid");
  auto outcome_came = std::make_shared<std::atomic<bool>>(false);
  const async::TaskHandle task = async::spawn(
      runtime.executor(),
      run_and_note(RunSpec{60s, kTestChild, {"sleep", "60000", pid_file}, temp.str()}, outcome_came));
  const int pid = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(pid, 0);
  task.abort();
  ASSERT_TRUE(wait_until_finished(task));
  EXPECT_FALSE(*outcome_came);
  EXPECT_TRUE(orvanta::testing::process_gone(pid));
}

TEST(WindowsCommandLine, QuotesByTheCRuntimeRules) {
  const std::string program = "C:\\Program Files\\Tool\\tool.exe";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, R"("C:\Program Files\Tool\tool.exe")"},
      {{"a b", "", "say \"hi\"", "c:\\dir\\"},
       R"("C:\Program Files\Tool\tool.exe" "a b" "" "say \"hi\"" c:\dir\)"},
      {{"plain", "--flag=1"}, R"("C:\Program Files\Tool\tool.exe" plain --flag=1)"},
      {{"a\"b"}, R"("C:\Program Files\Tool\tool.exe" a\"b)"},
      {{"a\\\"b"}, R"("C:\Program Files\Tool\tool.exe" a\\\"b)"},
      {{"a\\\\b"}, R"("C:\Program Files\Tool\tool.exe" a\\b)"},
      {{"with space\\"}, R"("C:\Program Files\Tool\tool.exe" "with space\\")"},
      {{"tab\there\\\\"}, "\"C:\\Program Files\\Tool\\tool.exe\" \"tab\there\\\\\\\\\""},
      {{"\\\\server\\share\\"}, R"("C:\Program Files\Tool\tool.exe" \\server\share\)"},
  };
  for (const auto& [args, line] : cases) {
    EXPECT_EQ(windows_command_line(program, args), line);
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(orvanta::testing::split_like_c_runtime(std::string_view(line)), expected) << line;
  }
}

}  // namespace
}  // namespace orvanta::programs
