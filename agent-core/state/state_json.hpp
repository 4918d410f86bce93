// The text of state.json: the State written in its fixed key order and layout, and read back
// strictly (unknown keys skipped; a repeated key, a missing required key or a wrong type anywhere
// makes the whole file unreadable).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::state {

// The text of state.json for `state`: every key of every record, absent values as null, two
// blanks per level, no newline after the closing brace. Fails only when a text of the State has
// no Unicode form (a path that is not valid UTF-8).
Result<std::string> state_to_json(const State& state);

// Takes one piece of a text, or refuses it with an error.
using PieceSink = std::function<Status<>(std::string_view piece)>;

// The same text as state_to_json, handed to `sink` in pieces as it is made (in order, the pieces
// make the whole text), so that writing a State needs no buffer of its whole size. Fails as
// state_to_json does, or with the first refusal of `sink`; the pieces given are then of no use.
Status<> write_state_json(const State& state, const PieceSink& sink);

// What one written text keeps for the next: the State written and the text of each of its lists
// (approvals, skills, folders). A State whose list is identical, byte for byte, to the memo's
// takes that list's text as it stands: a save after a switch or one approval does not make the
// text of every other list again.
struct StateTextMemo {
  std::shared_ptr<const State> state;
  std::vector<std::shared_ptr<const std::string>> lists;  // by the field's place in the schema
};

// write_state_json with a memo: the lists identical to the memo's come from it, and once the
// whole text is made the memo holds `state` and its lists (a text that fails leaves it as it was).
Status<> write_state_json(const std::shared_ptr<const State>& state, const PieceSink& sink,
                          StateTextMemo& memo);

// The State held by the bytes of a state.json, or a description of the first fault found.
// Never a partial State.
Result<State> state_from_json(std::string_view bytes);

}  // namespace orvanta::state
