// The stand-in web view runtime's script: what the page does, one command a line, played in
// order from the UI thread's message loop.
//   post <n> <text>                 a web message from view n's page
//   post-from <n> <source> <text>   the same from another source
//   wait-replies <n> <count> <ms>   until view n has had <count> replies in all, at most <ms>
//   navigate-page <n> <uri>         a navigation the page starts
//   new-window <n> <uri>            the page asks for a new window
//   request <n> <uri>               the page requests a resource
//   sleep <ms>
//   end
// Blank lines and lines starting with '#' are skipped; blanks around a line are not part of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::shell::stand_in {

enum class Step {
  kPost,
  kPostFrom,
  kWaitReplies,
  kNavigatePage,
  kNewWindow,
  kRequest,
  kSleep,
  kEnd,
  kUnknown
};

struct Command {
  Step step = Step::kUnknown;
  int view = 0;      // the view it names, numbered from 1; 0 for none
  std::string uri;   // the source of post-from, the uri of the others
  std::string text;  // the message of post and post-from
  int count = 0;     // the replies wait-replies waits for
  int ms = 0;        // the time sleep and wait-replies take at most
  std::string line;  // the line as written, for the log
};

// The commands of a script's text; a line that is none of the above is a kUnknown command.
std::vector<Command> read_script(std::string_view text);

}  // namespace orvanta::shell::stand_in
