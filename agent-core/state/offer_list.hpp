// The cloud's offers as the State keeps them: a list of JSON values, shared between copies of a
// State until one of them changes it (copy on write). The offers are most of a State's size and
// change seldom, so a snapshot of the State shares them instead of copying them.
//
// Each list can also keep values worked out from it (the validated tools or skills, the text of
// state.json for it), made once on first use and dropped when the list changes.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace orvanta::state {

class OfferList {
 public:
  using Items = std::vector<json::Json>;
  using const_iterator = Items::const_iterator;

  OfferList() = default;
  explicit OfferList(Items items);
  explicit OfferList(std::initializer_list<json::Json> items) : OfferList(Items(items)) {}
  OfferList& operator=(Items items) { return *this = OfferList(std::move(items)); }
  OfferList& operator=(std::initializer_list<json::Json> items) { return *this = OfferList(items); }

  // Reading. References stay valid while this list lives and is not changed.
  const Items& items() const;
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const json::Json& operator[](std::size_t i) const { return items()[i]; }
  const json::Json& at(std::size_t i) const { return items().at(i); }
  const json::Json& back() const { return items().back(); }

  // Changing. Each first makes the list this copy's own (other copies keep what they had) and
  // drops what was worked out from it.
  json::Json& operator[](std::size_t i) { return own()[i]; }
  json::Json& at(std::size_t i) { return own().at(i); }
  json::Json& back() { return own().back(); }
  void push_back(json::Json item) { own().push_back(std::move(item)); }
  void clear() { *this = OfferList(); }

  // True when both copies share one list (so they are certainly equal).
  bool shares_items_with(const OfferList& other) const { return block_ == other.block_; }

  // The value of type T worked out from this list by `make` (called with the items), made on
  // first use and kept with the list; later calls, from any thread and any copy sharing the list,
  // give the same value. The type names the value: two different values need two types. The
  // reference stays valid while this list lives and is not changed. `make` must not ask this list
  // for a derived value itself.
  template <typename T, typename Make>
  const T& derived(Make&& make) const {
    const std::shared_ptr<const void> value = find_or_make(
        &kDerivedKey<T>,
        [&]() -> std::shared_ptr<const void> { return std::make_shared<const T>(make(items())); });
    return *static_cast<const T*>(value.get());
  }

 private:
  struct Block;
  template <typename T>
  static constexpr char kDerivedKey = 0;  // its address names the slot of T

  Items& own();
  std::shared_ptr<const void> find_or_make(const void* key,
                                           const std::function<std::shared_ptr<const void>()>& make) const;

  std::shared_ptr<Block> block_;  // null: no offers
};

}  // namespace orvanta::state
