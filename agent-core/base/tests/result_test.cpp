/*
 * Checks that the error macros leave a function at the first failure, pass its text on unchanged
 * and otherwise hand over the value, in plain functions and in coroutines. The helpers number and
 * step succeed or fail on demand, and the steps counter shows how far a chain got.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/async.hpp"

namespace orvanta {
namespace {

Result<int> number(bool ok) {
  if (!ok) return fail("no number");
  return 7;
}

Status<> step(bool ok, int& steps) {
  // Counts before it can fail, so a failed step is included: chain gives 2 on success and 1
  // whether the first step or number fails.
  ++steps;
  if (!ok) return fail("step failed");
  return done;
}

// Two steps and a value: each failure ends the function with that failure's text.
Result<std::string> chain(bool first, bool second, int& steps) {
  TRY(step(first, steps));
  ASSIGN_OR_RETURN(const int value, number(second));
  TRY(step(true, steps));
  return std::to_string(value);
}

TEST(ResultMacros, PassOnTheFirstErrorAndMoveTheValue) {
  int steps = 0;
  EXPECT_EQ(*chain(true, true, steps), "7");
  EXPECT_EQ(steps, 2);
  steps = 0;
  EXPECT_EQ(chain(false, true, steps).error(), "step failed");
  EXPECT_EQ(steps, 1);
  steps = 0;
  EXPECT_EQ(chain(true, false, steps).error(), "no number");
  EXPECT_EQ(steps, 1);

  // A value that can only be moved reaches its declaration; an existing variable takes it too.
  const auto owner = []() -> Result<std::unique_ptr<int>> {
    ASSIGN_OR_RETURN(std::unique_ptr<int> held, Result<std::unique_ptr<int>>(std::make_unique<int>(3)));
    std::unique_ptr<int> again;
    ASSIGN_OR_RETURN(again, Result<std::unique_ptr<int>>(std::move(held)));
    return again;
  };
  EXPECT_EQ(**owner(), 3);
}

async::Task<Result<int>> co_chain(bool ok) {
  int steps = 0;
  CO_TRY(step(ok, steps));
  CO_ASSIGN_OR_RETURN(int value, number(true));
  // With ok true this is 7 + 1 = 8.
  co_return value + steps;
}

Result<int> run_co_chain(bool ok) {
  async::Runtime runtime(1, 1);
  std::optional<Result<int>> out;
  const auto body = [](bool pass, std::optional<Result<int>>& to) -> async::Task<void> {
    to.emplace(co_await co_chain(pass));
  };
  // Blocks until the coroutine has finished, so out outlives the reference to it and is filled
  // before it is read.
  boost::asio::co_spawn(runtime.executor(), body(ok, out), boost::asio::use_future).get();
  return std::move(*out);
}

TEST(ResultMacros, CoroutineFormsUseCoReturn) {
  EXPECT_EQ(*run_co_chain(true), 8);
  EXPECT_EQ(run_co_chain(false).error(), "step failed");
}

}  // namespace
}  // namespace orvanta
