// How the agent and its reaper program, orvanta-reaper, work together. The reaper holds one
// whole process tree (ChildSpec::reaper_program): it starts the tree's first program, is the
// child subreaper of everything that program starts, and ends the tree when asked.
//
// The agent starts it as "orvanta-reaper PROGRAM [ARGUMENT...]" in the program's working folder,
// with the program's standard input, output and error as its own, and with three pipes more:
//   control  (read end) the agent holds the write end and only ever closes it, which it does to
//            end the tree; so the tree also ends when the agent itself ends, however it ends;
//   status   (write end) the program's wait status, 4 bytes in native order, once it has ended;
//   start    (write end) the program's process id, then the negated error number of a failed
//            exec; or only the negated error number when the reaper could not set itself up.
//            The pipe's end after the process id is a started program.
// The reaper exits once the program and every process left behind have ended, or once it has
// killed them all.
#pragma once

namespace orvanta::platform {

inline constexpr char kReaperProgramName[] = "orvanta-reaper";
inline constexpr int kReaperControlFd = 3;
inline constexpr int kReaperStatusFd = 4;
inline constexpr int kReaperStartFd = 5;

}  // namespace orvanta::platform
