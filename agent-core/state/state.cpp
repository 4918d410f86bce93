/*
 * Compares two States and converts a folder's mode to and from text. same_state passes both to
 * same_record, which goes through the schema's fields and lets each codec's type pick the `same`
 * overload; nested records and lists lead back into these functions.
 */
#include "state/state.hpp"

#include "platform/host_fs.hpp"
#include "state/state_schema.hpp"

namespace orvanta::state {
namespace {

using namespace schema;

// Equality of one value, by its codec.
bool same(Text, const std::string& a, const std::string& b) { return a == b; }
// Paths are equal as paths; the same bytes need no parsing.
bool same(Path, const std::string& a, const std::string& b) { return a == b || platform::same_path(a, b); }
bool same(OptionalText, const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;
}
bool same(Flag, bool a, bool b) { return a == b; }
bool same(Count, std::uint64_t a, std::uint64_t b) { return a == b; }
bool same(OptionalCount, const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  return a == b;
}
bool same(FolderMode, Mode a, Mode b) { return a == b; }
// The kind counts too: a literal "x" differs from a blank named "x".
bool same(ArgPartObject, const ArgPart& a, const ArgPart& b) { return a.kind == b.kind && a.text == b.text; }

// Offers: a shared list is equal to itself; entries in the same order with the same member order
// compare quickly; otherwise member order does not count.
bool same(Offers, const OfferList& a, const OfferList& b) {
  if (a.shares_items_with(b)) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!json::identical(a[i], b[i]) && !json::equal_unordered(a[i], b[i])) return false;
  }
  return true;
}

// Declared ahead because the overloads for nested records call it, while its own body needs the
// `same` overloads declared before it.
template <typename Record>
bool same_record(const Record& a, const Record& b);

template <typename Record>
bool same(Nested<Record>, const Record& a, const Record& b) {
  return same_record(a, b);
}

template <typename Record>
bool same(OptionalNested<Record>, const std::optional<Record>& a, const std::optional<Record>& b) {
  // Past this line both are present or both absent, so testing `a` alone guards both dereferences.
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || same_record(*a, *b);
}

template <typename Element, typename T>
bool same(List<Element>, const std::vector<T>& a, const std::vector<T>& b) {
  // Equal sizes keep b[i] in range below; order counts, so [x, y] differs from [y, x].
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(Element{}, a[i], b[i])) return false;
  }
  return true;
}

template <typename Record>
bool same_record(const Record& a, const Record& b) {
  return all_fields<Record>(
      [&](const auto& field) { return same(field.codec, a.*(field.member), b.*(field.member)); });
}

}  // namespace

std::string_view mode_text(Mode mode) { return mode == Mode::Write ? "write" : "read"; }

// Compares against mode_text, so the spellings stand in one place; "Write" gives none, as case
// counts. A new mode must join this list too.
std::optional<Mode> mode_from_text(std::string_view text) {
  for (const Mode mode : {Mode::Read, Mode::Write}) {
    if (text == mode_text(mode)) return mode;
  }
  return std::nullopt;
}

// Equal States can still give different JSON text, since path spelling and the member order of
// offers may differ.
bool same_state(const State& a, const State& b) { return same_record(a, b); }

}  // namespace orvanta::state
