// The reaper of a whole process tree (ChildSpec::whole_tree): a forked copy of the agent that
// starts one program and then only keeps watch over it. It is the child subreaper of the tree,
// so every process that the tree's processes leave behind becomes its own child; when asked to
// end the tree (its control pipe readable or closed, as when the agent itself ends) it kills its
// children until none is left, and it exits once none is left in any case.
//
// Its pipes to the agent:
//   control  the agent holds the write end and only ever closes it: the tree is to end now;
//   status   the program's wait status (4 bytes, native order) once the program has ended;
//   start    (close-on-exec) the program's process id, then the negated error number of a failed
//            working-folder change or exec; or only the negated error number when the reaper
//            could not set itself up. The end of this pipe after the process id is a started
//            program.
#pragma once

namespace orvanta::platform {

// What the reaper works with: descriptors of the agent's, and the program's start, all prepared
// before the fork.
struct ReaperPlan {
  int control = -1;  // read end
  int status = -1;   // write end
  int start = -1;    // write end
  int input = -1;    // the program's standard input, output and error
  int output = -1;
  int error = -1;
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_folder = nullptr;  // null: the agent's own
};

// The body of the forked reaper; it never returns. It calls only async-signal-safe functions and
// allocates nothing, since any other thread of the agent may have held any lock at the fork.
[[noreturn]] void run_reaper(const ReaperPlan& plan) noexcept;

}  // namespace orvanta::platform
