// The cells of one sheet as the workbook readers hand them over, kept sparse: only the cells that
// can still reach the text the caller keeps are stored, while the used range (the rectangle of
// every cell that holds a value) covers them all. A sheet whose used range runs from A1 to
// XFD1048576 thus costs what its real cells cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "documents/text_builder.hpp"

namespace orvanta::documents {

// The largest sheet the readers take: rows and columns are counted from 0 below these.
inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;

class SheetCells {
 public:
  // `row_limit`: the rows of the used range that are written; `text_budget`: how many
  // characters of cell text are worth keeping (past them no cell can reach the kept text).
  SheetCells(std::size_t row_limit, std::size_t text_budget);

  // True when a cell at (row, column) would be stored, so that a reader may skip making its
  // text otherwise; with `cover` it must then still count the cell in the used range.
  bool wants(std::uint32_t row, std::uint32_t column) const;
  // A cell that holds a value (its text may be empty): counted in the used range, stored when
  // wanted.
  void add(std::uint32_t row, std::uint32_t column, std::string_view text);
  // `count` cells side by side from `column` on, all of the same text.
  void add_run(std::uint32_t row, std::uint32_t column, std::uint32_t count, std::string_view text);
  // Counts a cell with a value in the used range without storing it.
  void cover(std::uint32_t row, std::uint32_t column);

  // How many characters of one cell's text are worth keeping: past them no cell is shown.
  std::size_t text_budget() const { return text_budget_; }
  bool empty() const { return !any_; }
  std::uint32_t first_row() const { return min_row_; }
  std::uint32_t last_row() const { return max_row_; }

  // Appends the rows of the used range, at most `row_limit` of them, and the note on the rest.
  void write_rows(TextBuilder& out) const;

 private:
  struct Stored {
    std::string text;
    std::size_t chars = 0;
  };
  static std::uint64_t key(std::uint32_t row, std::uint32_t column) {
    return (static_cast<std::uint64_t>(row) << 32) | column;
  }
  bool full() const;
  void prune();

  std::size_t row_limit_;
  std::size_t text_budget_;
  std::map<std::uint64_t, Stored> stored_;
  std::size_t stored_chars_ = 0;
  bool any_ = false;
  std::uint32_t min_row_ = 0, max_row_ = 0, min_column_ = 0, max_column_ = 0;
};

// The text of a number as the sheets give it: the shortest decimal form that reads back as the
// same double, never in exponent form, with no fraction part for a whole value.
std::string number_text(double value);

// A cell reference such as B7 as a 0-based row and column; false when it is none or lies outside
// the largest sheet (XFD1048576).
bool parse_cell_reference(std::string_view reference, std::uint32_t& row, std::uint32_t& column);

}  // namespace orvanta::documents
