/*
 * Turns the script's text into commands, one a line, skipping blank lines and those starting with
 * #. A line that does not fit its command in full is kept as kUnknown rather than dropped, so that
 * the player can log it in its place.
 */
#include "webview2_stand_in_script.hpp"

#include <charconv>
#include <optional>
#include <utility>

namespace orvanta::shell::stand_in {
namespace {

// The line's words, read one at a time from the front; the rest of the line stays whole.
class Words {
 public:
  // Holds a view into the line, not a copy, so the line must outlive it.
  explicit Words(std::string_view line) : rest_(line) {}
  std::string_view next() {
    skip_blanks();
    const std::size_t end = rest_.find_first_of(" \t");
    const std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(word.size());
    return word;
  }
  std::optional<int> number() {
    const std::string_view word = next();
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number from 0 up that fits an int: "12x", "-3" and a missing word
    // all give nothing.
    if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value < 0) return {};
    return value;
  }
  // The rest of the line after one blank, as written.
  std::string_view rest() {
    // Only the one separating blank goes, so a message may begin with blanks: "post 1", three
    // blanks and "hi" gives "hi" with two blanks before it.
    if (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t')) rest_.remove_prefix(1);
    return std::exchange(rest_, {});
  }
  bool done() {
    skip_blanks();
    return rest_.empty();
  }

 private:
  void skip_blanks() {
    while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t')) rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

// Also drops the \r that Windows line ends leave before \n.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

Command read_line(std::string_view line) {
  Command command;
  command.line = std::string(line);
  Words words(line);
  const std::string_view name = words.next();
  const auto view = [&]() -> bool {
    const std::optional<int> n = words.number();
    command.view = n.value_or(0);
    // Views count from 1, so 0 is refused like a missing number.
    return command.view > 0;
  };
  const auto uri = [&]() -> bool {
    command.uri = std::string(words.next());
    // Words after the address make the line unknown.
    return !command.uri.empty() && words.done();
  };
  bool ok = false;
  if (name == "post" || name == "post-from") {
    ok = view();
    if (ok && name == "post-from") {
      command.uri = std::string(words.next());
      ok = !command.uri.empty();
    }
    command.text = std::string(words.rest());
    command.step = name == "post" ? Step::kPost : Step::kPostFrom;
  } else if (name == "wait-replies") {
    // Read into variables in the order written: "wait-replies 1 2 500" waits up to 500 ms for view
    // 1 to have 2 replies.
    const bool has_view = view();
    const std::optional<int> count = words.number();
    const std::optional<int> ms = words.number();
    ok = has_view && count && ms && words.done();
    command.count = count.value_or(0);
    command.ms = ms.value_or(0);
    command.step = Step::kWaitReplies;
  } else if (name == "navigate-page" || name == "new-window" || name == "request") {
    ok = view() && uri();
    command.step = name == "navigate-page" ? Step::kNavigatePage
                   : name == "new-window"  ? Step::kNewWindow
                                           : Step::kRequest;
  } else if (name == "sleep") {
    const std::optional<int> ms = words.number();
    ok = ms && words.done();
    command.ms = ms.value_or(0);
    command.step = Step::kSleep;
  } else if (name == "end") {
    ok = words.done();
    command.step = Step::kEnd;
  }
  if (!ok) {
    command.step = Step::kUnknown;
    // With view 0 the player logs the line at once; a view number left from a half-read line would
    // make it wait for that view to load.
    command.view = 0;
  }
  return command;
}

}  // namespace

std::vector<Command> read_script(std::string_view text) {
  // A UTF-8 byte order mark would otherwise stick to the first command's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Command> commands;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // The last line may lack its line end; taking all that is left then ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#') continue;
    commands.push_back(read_line(line));
  }
  return commands;
}

}  // namespace orvanta::shell::stand_in
