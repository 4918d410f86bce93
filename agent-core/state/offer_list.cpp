#include "state/offer_list.hpp"

#include <algorithm>
#include <utility>

namespace orvanta::state {

struct OfferList::Block {
  explicit Block(Items offers) : items(std::move(offers)) {}

  Items items;       // never changed while another copy shares the block
  std::mutex mutex;  // guards `derived`
  std::vector<std::pair<const void*, std::shared_ptr<const void>>> derived;
};

OfferList::OfferList(Items items) {
  if (!items.empty()) block_ = std::make_shared<Block>(std::move(items));
}

const OfferList::Items& OfferList::items() const {
  static const Items kNone;
  return block_ ? block_->items : kNone;
}

OfferList::Items& OfferList::own() {
  if (!block_) {
    block_ = std::make_shared<Block>(Items());
  } else if (block_.use_count() > 1) {
    block_ = std::make_shared<Block>(block_->items);
  } else {
    std::lock_guard lock(block_->mutex);
    block_->derived.clear();
  }
  return block_->items;
}

std::shared_ptr<const void> OfferList::find_or_make(
    const void* key, const std::function<std::shared_ptr<const void>()>& make) const {
  // Every empty list keeps its values in one block of its own, for the life of the process.
  static Block empty_block{Items()};
  Block& block = block_ ? *block_ : empty_block;
  std::lock_guard lock(block.mutex);
  const auto found = std::find_if(block.derived.begin(), block.derived.end(),
                                  [key](const auto& slot) { return slot.first == key; });
  if (found != block.derived.end()) return found->second;
  std::shared_ptr<const void> value = make();
  block.derived.emplace_back(key, value);
  return value;
}

}  // namespace orvanta::state
