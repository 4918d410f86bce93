#include "state/offer_list.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::state {
namespace {

using json::Json;

struct Names {
  std::vector<std::string> names;
};

Names names_of(const std::vector<Json>& items, std::atomic<int>& made) {
  ++made;
  Names out;
  for (const Json& item : items) out.names.push_back(item.value("name", ""));
  return out;
}

TEST(OfferList, CopiesShareTheirItemsUntilOneChanges) {
  OfferList a{Json{{"name", "x"}}, Json{{"name", "y"}}};
  OfferList b = a;
  EXPECT_TRUE(a.shares_items_with(b));
  b[0]["name"] = "z";  // the copy becomes its own
  EXPECT_FALSE(a.shares_items_with(b));
  EXPECT_EQ(a[0]["name"], "x");
  EXPECT_EQ(b[0]["name"], "z");
  b.push_back(Json(1));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 3u);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.size(), 2u);
}

TEST(OfferList, WhatIsWorkedOutIsMadeOnceAndDroppedOnAChange) {
  std::atomic<int> made{0};
  const auto names = [&](const std::vector<Json>& items) { return names_of(items, made); };
  OfferList a{Json{{"name", "x"}}};
  const OfferList shared = a;
  EXPECT_EQ(a.derived<Names>(names).names, std::vector<std::string>{"x"});
  EXPECT_EQ(shared.derived<Names>(names).names, std::vector<std::string>{"x"});
  EXPECT_EQ(made, 1);  // one list, one working out, whichever copy asks

  a.push_back(Json{{"name", "y"}});
  EXPECT_EQ(a.derived<Names>(names).names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(shared.derived<Names>(names).names, std::vector<std::string>{"x"});
  EXPECT_EQ(made, 2);

  // Threads asking at once all get the one value.
  const OfferList many{Json{{"name", "m"}}};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (many.derived<Names>(names).names != std::vector<std::string>{"m"}) ++wrong;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(made, 3);

  const OfferList none;
  EXPECT_TRUE(none.derived<Names>(names).names.empty());
}

}  // namespace
}  // namespace orvanta::state
