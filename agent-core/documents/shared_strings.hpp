// A workbook's table of shared strings (xlsx sharedStrings.xml, the xls SST record), kept one
// after another in one text and bounded in count and size: a small file of many empty items
// would otherwise cost far more memory than it is large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::documents {

inline constexpr std::size_t kMaxSharedStrings = 4'194'304;
inline constexpr std::size_t kMaxSharedTextBytes = 64 * 1024 * 1024;

class SharedStrings {
 public:
  // Adds the next string; fails once the table would hold more than its bounds.
  Status<> add(std::string_view text);
  std::optional<std::string_view> at(std::size_t index) const;
  std::size_t size() const { return starts_.size(); }

 private:
  std::string all_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace orvanta::documents
