/*
 * Collects cells in any order into a map sorted by row, then column, and writes them as lines of
 * tab-separated text. Each added cell widens the used range, but its text is stored only while it
 * can fall within the row window and the character budget. Later cells can push out stored ones,
 * so the running character count must change with every insertion and removal. The free functions
 * turn numbers into text and cell references into indices.
 */
#include "documents/sheet_cells.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/text.hpp"

namespace orvanta::documents {

SheetCells::SheetCells(std::size_t row_limit, std::size_t text_budget)
    : row_limit_(row_limit), text_budget_(text_budget) {}

// Full: the stored cells hold the budget, so no cell that sorts after the last can reach the
// kept text.
bool SheetCells::full() const { return !stored_.empty() && stored_chars_ >= text_budget_; }

bool SheetCells::wants(std::uint32_t row, std::uint32_t column) const {
  if (text_budget_ == 0) return false;
  // With first row 5 and a limit of 10, rows 5 to 14 are wanted and row 15 is not. Testing row
  // against min_row_ first keeps the unsigned subtraction from wrapping.
  if (any_ && row >= min_row_ && row - min_row_ >= row_limit_) return false;
  // A cell before the last one is still wanted when the budget is full, as it can displace later
  // text; one at the last key replaces that cell.
  if (full() && key(row, column) > stored_.rbegin()->first) return false;
  return true;
}

void SheetCells::cover(std::uint32_t row, std::uint32_t column) {
  if (!any_) {
    any_ = true;
    min_row_ = max_row_ = row;
    min_column_ = max_column_ = column;
    return;
  }
  if (row < min_row_) {
    min_row_ = row;
    // Rows that fell out of the written window never come back into it.
    if (row_limit_ < kMaxSheetRows) {
      // If the first row drops from 10 to 8 with a limit of 5, limit_row is 13 and stored rows 13
      // and 14 go. The sum is made in 64 bits, and the check below keeps the shift from losing
      // high bits.
      const std::uint64_t limit_row = static_cast<std::uint64_t>(min_row_) + row_limit_;
      if (limit_row <= UINT32_MAX) {
        auto first_out = stored_.lower_bound(limit_row << 32);
        for (auto it = first_out; it != stored_.end(); ++it) stored_chars_ -= it->second.chars;
        stored_.erase(first_out, stored_.end());
      }
    }
  }
  max_row_ = std::max(max_row_, row);
  min_column_ = std::min(min_column_, column);
  max_column_ = std::max(max_column_, column);
}

// Drops the last cell while the cells before it hold the budget without it.
void SheetCells::prune() {
  // With a budget of 10 and cells of 6, 5 and 4 characters, the last goes because 11 remain; the 5
  // stays, since 6 alone would not fill the budget.
  while (stored_.size() > 1 && stored_chars_ - stored_.rbegin()->second.chars >= text_budget_) {
    auto last = std::prev(stored_.end());
    stored_chars_ -= last->second.chars;
    stored_.erase(last);
  }
}

void SheetCells::add(std::uint32_t row, std::uint32_t column, std::string_view text) {
  const bool wanted = wants(row, column);
  // Even a cell that is not stored widens the range, and so counts in the tabs and in the note on
  // further rows.
  cover(row, column);
  if (!wanted || text.empty()) return;
  // A new entry starts at 0 characters; for a repeated position the old count is taken off first,
  // so the replacement is not counted twice.
  Stored& cell = stored_[key(row, column)];
  stored_chars_ -= cell.chars;
  cell.text.assign(text);
  cell.chars = text::char_count(text);
  stored_chars_ += cell.chars;
  prune();
}

void SheetCells::add_run(std::uint32_t row, std::uint32_t column, std::uint32_t count,
                         std::string_view text) {
  if (count == 0) return;
  if (text.empty()) {
    // Nothing to store: only the range's corners count.
    cover(row, column);
    cover(row, column + count - 1);
    return;
  }
  std::uint32_t done = 0;
  // Once one column is refused, those after it in the row are too, so a long run costs no more
  // than the budget allows: with a budget of 5, a run of "ab" stores three cells.
  while (done < count && wants(row, column + done)) {
    add(row, column + done, text);
    ++done;
  }
  if (done < count) {
    // The rest is never stored: only the range's corners count.
    cover(row, column + done);
    cover(row, column + count - 1);
  }
}

void SheetCells::write_rows(TextBuilder& out) const {
  if (!any_) return;
  const std::uint64_t rows = static_cast<std::uint64_t>(max_row_) - min_row_ + 1;
  const std::uint64_t shown = std::min<std::uint64_t>(rows, row_limit_);
  const std::uint32_t width = max_column_ - min_column_;  // tabs in a row
  // Map order is writing order, so one iterator passes through the cells once across all rows.
  auto cell = stored_.begin();
  for (std::uint64_t i = 0; i < shown && !out.full(); ++i) {
    const auto row = static_cast<std::uint32_t>(min_row_ + i);
    std::uint32_t tabs = 0;
    for (; cell != stored_.end() && (cell->first >> 32) == row && !out.full(); ++cell) {
      const auto column = static_cast<std::uint32_t>(cell->first & 0xFFFFFFFFu);
      // Only the tabs still missing are written: with first column 2, cells in columns 3 and 6 get
      // 1 and then 3 tabs.
      out.repeat('\t', column - min_column_ - tabs);
      tabs = column - min_column_;
      out.append(cell->second.text, cell->second.chars);
    }
    out.repeat('\t', width - tabs);
    out.append("\n", 1);
  }
  if (rows > row_limit_) out.append("\u2026[" + std::to_string(rows - row_limit_) + " more rows]\n");
}

std::string number_text(double value) {
  // Fixed form can be long: the largest double has 309 digits, the smallest 324 decimal places,
  // and both fit.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return std::to_string(value);
  return std::string(buffer, written.ptr);
}

bool parse_cell_reference(std::string_view reference, std::uint32_t& row, std::uint32_t& column) {
  std::size_t at = 0;
  std::uint64_t letters = 0;
  while (at < reference.size() && reference[at] >= 'A' && reference[at] <= 'Z' && at < 3) {
    // Letters count from A = 1 in base 26, without a zero: XFD gives 24 * 676 + 6 * 26 + 4 =
    // 16384, the last column allowed.
    letters = letters * 26 + static_cast<std::uint64_t>(reference[at] - 'A' + 1);
    ++at;
  }
  if (at == 0 || letters > kMaxSheetColumns) return false;
  std::uint64_t number = 0;
  const std::size_t digits_start = at;
  while (at < reference.size() && reference[at] >= '0' && reference[at] <= '9' && at - digits_start < 8) {
    number = number * 10 + static_cast<std::uint64_t>(reference[at] - '0');
    ++at;
  }
  // Anything left over, such as a fourth letter or a ninth digit, rejects the reference, and row
  // and column are then left untouched.
  if (at == digits_start || at != reference.size() || number == 0 || number > kMaxSheetRows) return false;
  row = static_cast<std::uint32_t>(number - 1);
  column = static_cast<std::uint32_t>(letters - 1);
  return true;
}

}  // namespace orvanta::documents
