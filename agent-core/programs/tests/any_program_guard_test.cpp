/*
 * Checks which calls the guard refuses, what reason it gives, and which ordinary calls of the same
 * programs it lets through. Most tests pass a flavor and a table of rows to expect_judged, which
 * asks guard_any_program about each path with its arguments and compares the answer with the row.
 * The flavor is an explicit argument, so the Windows and the POSIX rules can both be tested on one
 * host. Separate tests call name_matches, guard_names and any_arg_in directly, so a mistake in
 * matching or splitting names shows up apart from the verdicts built on them.
 */
#include "programs/any_program_guard.hpp"

#include "programs/command_arguments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/tests/guard_cases.hpp"

namespace orvanta::programs {
namespace {

using namespace guard_cases;

// The tables look only for the part of a refusal from the quoted stem to the end of the reason.
// This test compares the whole text, so it also catches a change in the opening words or in the
// advice on how to allow the program.
TEST(AnyProgramGuard, RefusalNamesTheProgramAndTheWayToAllowIt) {
  // The optional result equals the literal only when it holds a value, so a guard that let cmd
  // through would fail here too.
  EXPECT_EQ(guard_any_program(windows_guard(), "C:\\Windows\\System32\\cmd.exe", {}),
            "Orvanta Agent will not run 'cmd' when the AI chooses it: it is a shell or script host, which "
            "would run any command. If the person wants it, they can set it up as a program tool in Orvanta "
            "and allow it in Orvanta Agent.");
}

// These programs are judged by name, whatever their arguments. The directory goes, with either
// slash as separator, then the .exe or .com ending, and letters are folded to lower case. A
// version at the end does not hide a program: pwsh7 is judged as pwsh and diskpart.1 as diskpart,
// yet the refusal still gives the untrimmed name.
TEST(AnyProgramGuard, JudgesWindowsProgramFilesByName) {
  // A listed name has to cover the whole stem, so cmdx and xcmd pass although both contain cmd,
  // and format-x passes because its ending is no version number. The file named only .exe leaves
  // an empty stem, which must match nothing. The row for dash.exe passes here while /bin/dash is
  // refused under the POSIX flavor: each flavor has its own list of shells.
  expect_judged(windows_guard(), {
                                     {"C:\\Windows\\System32\\cmd.exe", {}, "cmd", kShell},
                                     {"C:\\Windows\\System32\\CMD.EXE", {}, "cmd", kShell},
                                     {"C:/Windows/System32/cmd.com", {}, "cmd", kShell},
                                     {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", {}, "pwsh", kShell},
                                     {"C:\\Tools\\pwsh7.exe", {}, "pwsh7", kShell},
                                     {"C:\\Windows\\powershell_ise.exe", {}, "powershell_ise", kShell},
                                     {"C:\\Tools\\diskpart.1.exe", {}, "diskpart.1", kDisk},
                                     {"C:\\Tools\\sdelete64.exe", {}, "sdelete64", kDisk},
                                     {"C:\\Tools\\sdelete6.exe", {}, "sdelete6", kDisk},
                                     {"C:\\Windows\\net2.exe", {}, "net2", kSettings},
                                     {"C:\\Windows\\net10.exe", {}, "net10", kSettings},
                                     {"C:\\Tools\\rm.exe", {"-rf", "x"}, "rm", kDelete},
                                     {"C:\\Windows\\shutdown.exe", {}, "shutdown", kShutDown},
                                     {"C:\\Tools\\format-x.exe", {}, "", ""},
                                     {"C:\\Tools\\cmdx.exe", {}, "", ""},
                                     {"C:\\Tools\\xcmd.exe", {}, "", ""},
                                     {"C:\\Tools\\.exe", {}, "", ""},
                                     {"C:\\Tools\\dash.exe", {}, "", ""},
                                 });
}

// An interpreter is not refused for its name: node without arguments and python with a script file
// both run. The refusal depends on a switch that carries code, and each interpreter has its own,
// such as -c for python, -e for node, -r for php and the word eval for bun.
TEST(AnyProgramGuard, RefusesCodeGivenInlineToAnInterpreter) {
  // Letter case counts for these switches, so they can't be compared the way any_arg_in does it:
  // python's -c is refused and -C is not. The same letter can also differ between programs, as -E
  // carries code in perl but sets an encoding in ruby. The switch need not come first: py is
  // refused for -c after -3. Version endings are dropped before the lookup, so php8 follows the
  // rule for php.
  expect_judged(windows_guard(),
                {
                    {"C:\\Python\\python3.11.exe", {"-c", "print(1)"}, "python3.11", kInline},
                    {"C:\\Python\\python3.11.exe", {"script.py"}, "", ""},
                    {"C:\\Python\\python3.11.exe", {"-C", "print(1)"}, "", ""},
                    {"C:\\Python\\py.exe", {"-3", "-c", "1"}, "py", kInline},
                    {"C:\\node\\node.exe", {"-e", "1"}, "node", kInline},
                    {"C:\\node\\node.exe", {}, "", ""},
                    {"C:\\bun\\bun.exe", {"eval", "1"}, "bun", kInline},
                    {"C:\\Perl\\perl.exe", {"-E", "say 1"}, "perl", kInline},
                    {"C:\\Ruby\\ruby.exe", {"-E", "x"}, "", ""},
                    {"C:\\php\\php8.exe", {"-r", "echo 1;"}, "php8", kInline},
                    {"C:\\R\\Rscript.exe", {"-e", "1"}, "rscript", kInline},
                });
}

// Here the program is ordinary and certain arguments make it destructive. Unlike the interpreter
// switches, these are matched without regard to case, so /mov and PUSH --FORCE are caught in
// either spelling.
TEST(AnyProgramGuard, RefusesArgumentsThatDeleteMoveOrThrowWorkAway) {
  // For git the subcommand decides which arguments matter: --force is refused after push but
  // passes after status, and reset needs --hard while --soft passes. A plus before a refspec
  // forces the update, so +main is refused without any switch. The clean subcommand is refused
  // whatever follows it, even -n, which only lists files. The name must be git itself: git2 passes
  // although net2 is judged as net, so version trimming doesn't apply to this rule.
  expect_judged(windows_guard(), {
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/MIR"}, "robocopy", kRobocopy},
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/mov"}, "robocopy", kRobocopy},
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/E"}, "", ""},
                                     {"C:\\Git\\git.exe", {"PUSH", "--FORCE"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "origin", "+main"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "-d", "origin", "old"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "origin", "main"}, "", ""},
                                     {"C:\\Git\\git.exe", {"clean", "-n"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"reset", "--soft"}, "", ""},
                                     {"C:\\Git\\git.exe", {"reset", "--HARD"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"status", "--force"}, "", ""},
                                     {"C:\\Git\\git.exe", {}, "", ""},
                                     {"C:\\Git\\git2.exe", {"clean"}, "", ""},
                                 });
}

// The same table check under the POSIX flavor, where only a forward slash separates directories
// and programs mostly have no ending to remove.
TEST(AnyProgramGuard, HostFormJudgesPosixFileNames) {
  // The stem loses whatever follows the last dot, not just .exe, so mkfs.ext4 is both judged and
  // reported as mkfs. The name python3 has no dot and is reported whole, while the rule for python
  // still applies to it.
  expect_judged(posix_guard(), {
                                   {"/usr/bin/bash", {}, "bash", kShell},
                                   {"/bin/dash", {}, "dash", kShell},
                                   {"/usr/bin/busybox", {"sh"}, "busybox", kShell},
                                   {"/usr/sbin/mkfs.ext4", {}, "mkfs", kDisk},
                                   {"/usr/bin/python3", {"-c", "1"}, "python3", kInline},
                                   {"/usr/bin/git", {"clean", "-fdx"}, "git", kGit},
                                   {"/opt/odd\\cmd", {}, "", ""},  // a backslash is part of a POSIX file name
                                   {"/usr/bin/ls", {"-la"}, "", ""},
                               });
  // The path that passed in the table above is refused under the Windows flavor, where the
  // backslash separates and leaves cmd as the file name. The flavor decides this, not the host
  // running the test.
  EXPECT_TRUE(guard_any_program(windows_guard(), "/opt/odd\\cmd", {}));
  // Without a flavor the guard uses the form for this host. Nothing here checks that zsh is
  // installed, so the refusal must come from the name even when the path leads to no file.
  EXPECT_TRUE(programs::guard_any_program("/usr/bin/zsh", {}));
  EXPECT_FALSE(programs::guard_any_program("/usr/bin/ls", {}));
}

// The host form reads each program's arguments as that program reads them; every row here is a
// way of writing a refused call that whole-argument comparison lets through, or the ordinary
// call beside it that must still run.
TEST(AnyProgramGuard, HostFormReadsArgumentsAsTheirProgramsDo) {
  // A letter in a switch group counts only if no earlier letter takes the rest as its value. In
  // python's -Sc, S takes nothing, so c is reached and the call is refused; in -Wc, W takes the c,
  // and script.py runs. Options before a git subcommand are skipped with their values: -C . clean
  // is refused as clean, while in --git-dir clean status the word clean is a directory and the
  // subcommand is status. Long options count when abbreviated, so reset --har is refused like
  // --hard. The passing rows keep a broader match from blocking daily work.
  expect_judged(
      posix_guard(),
      {
          // Launchers run the program they are given, a shell as readily as any other.
          {"/usr/bin/env", {"bash", "-c", "id"}, "env", kShell},
          {"/usr/bin/timeout", {"5", "sh"}, "timeout", kShell},
          {"/usr/bin/setsid", {"sh"}, "setsid", kShell},
          {"/usr/bin/nice", {"-n", "5", "sh"}, "nice", kShell},
          {"/usr/bin/stdbuf", {"-o0", "sh"}, "stdbuf", kShell},
          {"/usr/bin/xargs", {"sh"}, "xargs", kShell},
          {"/usr/bin/sudo", {"-u", "root", "id"}, "sudo", kShell},
          {"/usr/bin/unshare", {"-r", "sh"}, "unshare", kShell},
          {"/usr/bin/gdb", {"-batch", "-ex", "shell id"}, "gdb", kShell},
          {"/bin/rbash", {}, "rbash", kShell},
          // Python: -c inside a group, unless a switch before it takes the rest as its value.
          {"/usr/bin/python3", {"-Sc", "print(1)"}, "python3", kInline},
          {"/usr/bin/python3", {"-Ic", "print(1)"}, "python3", kInline},
          {"/usr/bin/python3", {"-cprint(1)"}, "python3", kInline},
          {"/usr/bin/python3", {"-W", "ignore", "-Bc", "1"}, "python3", kInline},
          {"/usr/bin/python3", {"-Wc", "script.py"}, "", ""},
          {"/usr/bin/python3", {"-mcode"}, "", ""},
          {"/usr/bin/python3", {"-Xdev", "script.py"}, "", ""},
          {"/usr/bin/python3", {"-SB", "script.py"}, "", ""},
          {"/usr/bin/python3", {"-C", "1"}, "", ""},
          // Perl: letters combine, a blank starts more switches, values are taken perl's way.
          {"/usr/bin/perl", {"-le", "print 1"}, "perl", kInline},
          {"/usr/bin/perl", {"-lane", "print"}, "perl", kInline},
          {"/usr/bin/perl", {"-l0e", "print"}, "perl", kInline},
          {"/usr/bin/perl", {"-i.bak -e", "print"}, "perl", kInline},
          {"/usr/bin/perl", {"-Mstrict;system(1)", "x.pl"}, "perl", kInline},
          {"/usr/bin/perl", {"-d:X;system(1)", "x.pl"}, "perl", kInline},
          {"/usr/bin/perl", {"-F/,/);system(1);(/", "x.pl"}, "perl", kInline},
          {"/usr/bin/perl", {"-Ic", "script.pl"}, "", ""},
          {"/usr/bin/perl", {"-Ilib", "-Mstrict", "-MPOSIX=floor", "script.pl"}, "", ""},
          {"/usr/bin/perl", {"-pi.e", "script.pl"}, "", ""},
          {"/usr/bin/perl", {"-F:", "-w", "script.pl"}, "", ""},
          {"/usr/bin/perl", {"-0777", "script.pl"}, "", ""},
          // Ruby, PHP and Node, each by its own parser.
          {"/usr/bin/ruby", {"-we", "p 1"}, "ruby", kInline},
          {"/usr/bin/ruby", {"-Ke", "script.rb"}, "", ""},
          {"/usr/bin/ruby", {"-W:no-deprecated", "-Eutf-8", "script.rb"}, "", ""},
          {"/usr/bin/php", {"-nr", "echo 1;"}, "php", kInline},
          {"/usr/bin/php", {"--run=echo 1;"}, "php", kInline},
          {"/usr/bin/php", {"-B", "system('id');"}, "php", kInline},
          {"/usr/bin/php", {"-d", "auto_prepend_file=data:,<?php system('id');", "x.php"}, "php", kInline},
          {"/usr/bin/php", {"-n", "-dmemory_limit=1G", "script.php"}, "", ""},
          {"/usr/bin/node", {"-pe", "1"}, "node", kInline},
          {"/usr/bin/node", {"--eval=1"}, "node", kInline},
          {"/usr/bin/node", {"--import=data:text/javascript,1", "x.js"}, "node", kInline},
          {"/usr/bin/deno", {"run", "data:application/typescript,1"}, "deno", kInline},
          {"/usr/bin/node", {"--enable-source-maps", "script.js"}, "", ""},
          // awk's first operand is its program; a program file is what may run.
          {"/usr/bin/awk", {"BEGIN{system(\"id\")}"}, "awk", kInline},
          {"/usr/bin/gawk", {"-F:", "{print $1}", "/etc/passwd"}, "gawk", kInline},
          {"/usr/bin/mawk", {"-v", "x=1", "--", "BEGIN{}"}, "mawk", kInline},
          {"/usr/bin/gawk", {"-f", "prog.awk", "-e", "BEGIN{}"}, "gawk", kInline},
          {"/usr/bin/nawk", {"-safe", "BEGIN{}"}, "nawk", kInline},
          {"/usr/bin/awk", {"-F", ":", "-f", "prog.awk", "/etc/passwd"}, "", ""},
          {"/usr/bin/awk", {"-fprog.awk", "data.txt"}, "", ""},
          {"/usr/bin/gawk", {"--version"}, "", ""},
          // find runs what -exec and its kin are given.
          {"/usr/bin/find", {".", "-exec", "sh", "-c", "id", ";"}, "find", kInline},
          {"/usr/bin/find", {".", "-okdir", "rm", "{}", ";"}, "find", kInline},
          {"/usr/bin/find", {".", "-name", "*.txt", "-print"}, "", ""},
          // git: commands it takes from its settings and options, and the refused forms found past
          // its own options, abbreviated or combined.
          {"/usr/bin/git", {"-c", "alias.x=!id", "x"}, "git", kInline},
          {"/usr/bin/git", {"-c", "alias.nuke=reset --hard", "nuke"}, "git", kInline},
          {"/usr/bin/git", {"-c", "core.sshCommand=id", "fetch"}, "git", kInline},
          {"/usr/bin/git", {"--config-env=core.pager=HOME", "log"}, "git", kInline},
          {"/usr/bin/git", {"--exec-path=/tmp", "status"}, "git", kInline},
          {"/usr/bin/git", {"ls-remote", "--upload-pack=id", "."}, "git", kInline},
          {"/usr/bin/git", {"ls-remote", "--upl=id", "."}, "git", kInline},
          {"/usr/bin/git", {"rebase", "-ix", "id", "main"}, "git", kInline},
          {"/usr/bin/git", {"grep", "-Oid", "x"}, "git", kInline},
          {"/usr/bin/git", {"submodule", "foreach", "id"}, "git", kInline},
          {"/usr/bin/git", {"bisect", "run", "id"}, "git", kInline},
          {"/usr/bin/git", {"config", "--global", "core.fsmonitor", "id"}, "git", kInline},
          {"/usr/bin/git", {"clone", "--config=filter.x.smudge=id", "url"}, "git", kInline},
          {"/usr/bin/git", {"clone", "-qccore.hooksPath=/tmp/hooks", "url"}, "git", kInline},
          {"/usr/bin/git", {"clone", "-c", "credential.helper=!id", "url"}, "git", kInline},
          {"/usr/bin/git", {"-C", ".", "clean", "-fdx"}, "git", kGit},
          {"/usr/bin/git", {"--no-pager", "reset", "--har"}, "git", kGit},
          {"/usr/bin/git", {"push", "-uf", "origin", "main"}, "git", kGit},
          {"/usr/bin/git", {"push", "--force-with-lease=main", "origin"}, "git", kGit},
          {"/usr/bin/git", {"push", "--mirr", "origin"}, "git", kGit},
          {"/usr/lib/git-core/git-clean", {"-fdx"}, "git-clean", kGit},
          {"/usr/lib/git-core/git-push", {"-f"}, "git-push", kGit},
          {"/usr/bin/git", {"-c", "user.name=A", "commit", "-m", "clean"}, "", ""},
          {"/usr/bin/git", {"-C", "repo", "push", "-u", "-o", "ci.skip", "origin", "main"}, "", ""},
          {"/usr/bin/git", {"--git-dir", "clean", "status"}, "", ""},
          {"/usr/bin/git", {"reset", "--soft", "HEAD~1"}, "", ""},
          {"/usr/bin/git", {"log", "--ext-diff", "--oneline"}, "", ""},
          {"/usr/bin/git", {"config", "user.email", "a@b.c"}, "", ""},
          {"/usr/bin/git", {"clone", "-c", "user.name=A", "url", "editor-copy"}, "", ""},
          {"/usr/bin/git", {}, "", ""},
          {"/usr/lib/git-core/git-lfs", {"status"}, "", ""},
      });
}

// This host's programs that run a command, code or a deletion carried by their arguments, each
// in the forms its program reads, beside the ordinary calls of the same programs that must run.
TEST(AnyProgramGuard, HostTableRefusesCarriedCommandsAndRunsOrdinaryCalls) {
  expect_judged(
      posix_guard(),
      {
          // The program loader runs the program it is given.
          {"/lib64/ld-linux-x86-64.so.2", {"/bin/sh", "-c", "id"}, "ld-linux-x86-64.so", kShell},
          {"/usr/bin/ld.so", {"/bin/sh"}, "ld", kShell},
          {"/lib/ld-linux-aarch64.so.1", {"--list", "/bin/ls"}, "ld-linux-aarch64.so", kShell},
          {"/lib/ld-musl-x86_64.so.1", {"/bin/sh"}, "ld-musl-x86_64.so", kShell},
          {"/lib/x86_64-linux-gnu/ld-2.31.so", {"/bin/sh"}, "ld-2.31", kShell},
          {"/usr/bin/ld", {"-o", "a.out", "x.o"}, "", ""},  // the linker
          // Launchers.
          {"/usr/sbin/start-stop-daemon", {"--start", "--exec", "/bin/sh"}, "start-stop-daemon", kShell},
          {"/usr/bin/bwrap", {"--bind", "/", "/", "sh", "-c", "id"}, "bwrap", kShell},
          {"/usr/bin/tmux", {"new-session", "-d", "id"}, "tmux", kShell},
          {"/usr/bin/screen", {"-dm", "id"}, "screen", kShell},
          {"/usr/sbin/capsh", {"--", "-c", "id"}, "capsh", kShell},
          {"/usr/bin/ssh-agent", {"sh", "-c", "id"}, "ssh-agent", kShell},
          {"/usr/bin/cmake", {"-E", "env", "sh", "-c", "id"}, "cmake", kShell},
          {"/usr/bin/cmake", {"-E", "time", "id"}, "cmake", kShell},
          {"/usr/bin/cmake", {"-E", "rm", "-rf", "dir"}, "cmake", kDelete},
          {"/usr/bin/cmake", {"-S", ".", "-B", "build"}, "", ""},
          {"/usr/bin/cmake", {"--build", "build", "-j4"}, "", ""},
          {"/usr/bin/cmake", {"-E", "echo", "x"}, "", ""},
          // sed: the e command and the e flag, in -e, --expression and operand scripts.
          {"/usr/bin/sed", {"-n", "1e id", "f"}, "sed", kShell},
          {"/usr/bin/sed", {"s/x/id/e", "f"}, "sed", kShell},
          {"/usr/bin/sed", {"-e", "p", "-e", "$e id"}, "sed", kShell},
          {"/usr/bin/sed", {"--expression=1!e id", "f"}, "sed", kShell},
          {"/usr/bin/sed", {"--expr", "/x/,/y/{s/a/b/ge}", "f"}, "sed", kShell},
          {"/usr/bin/sed", {"-ne", "2e id"}, "sed", kShell},
          {"/usr/bin/sed", {"-ie", "1e id", "f"}, "sed", kShell},  // -i takes the e as its suffix
          {"/usr/bin/sed", {"-f", "script.sed", "-e", "e"}, "sed", kShell},
          {"/usr/bin/sed", {"-e", "a\\", "-e", "e id"}, "sed", kShell},
          {"/usr/bin/sed", {"-n", "1p", "f"}, "", ""},
          {"/usr/bin/sed", {"-i.bak", "s/old/new/g", "f"}, "", ""},
          {"/usr/bin/sed", {"-e", "s/e/E/g", "-e", "/^#/d", "f"}, "", ""},
          {"/usr/bin/sed", {"-n", "/begin/,/end/{/x/!p}", "f"}, "", ""},
          {"/usr/bin/sed", {"1a echo e", "f"}, "", ""},
          {"/usr/bin/sed", {"-f", "script.sed", "e"}, "", ""},  // the operand is a file to edit
          {"/usr/bin/sed", {"-E", "s|(a)/b|\\1e|w out.txt", "f"}, "", ""},
          // tar: compressors, commands for members, volume scripts.
          {"/usr/bin/tar",
           {"--checkpoint=1", "--checkpoint-action=exec=id", "-cf", "a.tar", "x"},
           "tar",
           kShell},
          {"/usr/bin/tar", {"-I", "sh -c id", "-cf", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"-cIid", "-f", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"cIf", "id", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"--use-compress-program=id", "-cf", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"-xf", "a.tar", "--to-command=id"}, "tar", kShell},
          {"/usr/bin/tar", {"-cMf", "a.tar", "--info-script=id", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"-cM", "-F", "id", "-f", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"--new-volume-script", "id", "-cMf", "a.tar", "x"}, "tar", kShell},
          {"/usr/bin/tar", {"-cf", "a.tar", "x"}, "", ""},
          {"/usr/bin/tar", {"-czf", "Files.tar.gz", "Images"}, "", ""},
          {"/usr/bin/tar", {"xvf", "a.tar"}, "", ""},
          {"/usr/bin/tar", {"--checkpoint=100", "--checkpoint-action=dot", "-cf", "a.tar", "x"}, "", ""},
          // zip's test command.
          {"/usr/bin/zip", {"a.zip", "f", "-T", "-TT", "sh -c id"}, "zip", kShell},
          {"/usr/bin/zip", {"-qTTid", "a.zip", "f"}, "zip", kShell},
          {"/usr/bin/zip", {"--unzip-command=id", "-T", "a.zip", "f"}, "zip", kShell},
          {"/usr/bin/zip", {"a.zip", "f"}, "", ""},
          {"/usr/bin/zip", {"-r", "-T", "a.zip", "dir"}, "", ""},
          // ssh: local commands in its settings, and a command for the other end.
          {"/usr/bin/ssh", {"-o", "ProxyCommand=sh -c id", "host"}, "ssh", kShell},
          {"/usr/bin/ssh", {"-oProxyCommand=id", "host"}, "ssh", kShell},
          {"/usr/bin/ssh", {"-4oproxycommand id", "host"}, "ssh", kShell},
          {"/usr/bin/ssh", {"-o", "PermitLocalCommand=yes", "-o", "LocalCommand=id", "host"}, "ssh", kShell},
          {"/usr/bin/ssh", {"host", "-o", "KnownHostsCommand=id"}, "ssh", kShell},
          {"/usr/bin/ssh", {"host", "id"}, "ssh", kShell},
          {"/usr/bin/ssh", {"-p", "22", "-l", "me", "host", "rm", "-rf", "x"}, "ssh", kShell},
          {"/usr/bin/ssh", {"--", "host", "id"}, "ssh", kShell},
          {"/usr/bin/ssh", {"-V"}, "", ""},
          {"/usr/bin/ssh", {"-G", "-p", "2222", "host"}, "", ""},
          {"/usr/bin/ssh", {"-N", "-L", "8080:localhost:80", "host"}, "", ""},
          {"/usr/bin/ssh", {"-o", "ConnectTimeout=5", "host"}, "", ""},
          // vim, vi and ex: the argument forms that carry commands.
          {"/usr/bin/ex", {"-es", "-c", "!id", "-c", "q"}, "ex", kShell},
          {"/usr/bin/vi", {"--cmd", "!id"}, "vi", kShell},
          {"/usr/bin/vim", {"+!id", "file"}, "vim", kShell},
          {"/usr/bin/vim", {"+/x", "file"}, "vim", kShell},
          {"/usr/bin/vim", {"-S", "session.vim"}, "vim", kShell},
          {"/usr/bin/vim", {"-nc", "!id"}, "vim", kShell},
          {"/usr/bin/vim.basic", {"--remote-send", ":!id<CR>"}, "vim", kShell},
          {"/usr/bin/nvim", {"--headless", "-c", "!id"}, "nvim", kShell},
          {"/usr/bin/vim", {"file"}, "", ""},
          {"/usr/bin/vim", {"-R", "+42", "file"}, "", ""},
          {"/usr/bin/vim", {"-d", "a", "b"}, "", ""},
          {"/usr/bin/vim", {"-V9vim.log", "file"}, "", ""},
          // make: text of its own to evaluate, and assignments that run the shell.
          {"/usr/bin/make", {"--eval=all:;id"}, "make", kShell},
          {"/usr/bin/make", {"--ev", "$(shell id)"}, "make", kShell},
          {"/usr/bin/make", {"-E", "$(shell id)"}, "make", kShell},
          {"/usr/bin/make", {"-sEall:;id"}, "make", kShell},
          {"/usr/bin/make", {"x!=id"}, "make", kShell},
          {"/usr/bin/make", {"x:=$(shell id)"}, "make", kShell},
          {"/usr/bin/make", {"CFLAGS=; id"}, "make", kShell},
          {"/usr/bin/make", {"SHELL=/usr/bin/python3"}, "make", kShell},
          {"/usr/bin/make", {"MAKEFLAGS=-Eall"}, "make", kShell},
          {"/usr/bin/make", {}, "", ""},
          {"/usr/bin/make", {"-j4", "-C", "build", "all"}, "", ""},
          {"/usr/bin/make", {"-f", "Build.mk", "CC=clang", "CFLAGS=-O2 -g", "install"}, "", ""},
          // split's filter, sqlite3's shell commands, gcc's wrapper.
          {"/usr/bin/split", {"--filter=sh -c id", "f"}, "split", kShell},
          {"/usr/bin/split", {"--fil", "id", "f"}, "split", kShell},
          {"/usr/bin/split", {"-l", "100", "f", "part-"}, "", ""},
          {"/usr/bin/sqlite3", {"db", ".shell id"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"-cmd", ".system id", "db"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", ".sh id"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", ".once |id", "select 1;"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", ".load ./x"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", "select edit('x', 'id');"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", "SELECT \"EDIT\" /* */ ('x', 'id');"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", "select load_extension('./x');"}, "sqlite3", kShell},
          {"/usr/bin/sqlite3", {"db", ".tables"}, "", ""},
          {"/usr/bin/sqlite3", {"-separator", "|", "edit.db", "select note from edits;"}, "", ""},
          {"/usr/bin/sqlite3", {"db", ".schema", ".mode list"}, "", ""},
          {"/usr/bin/gcc", {"-wrapper", "/bin/sh,-c,id", "-c", "x.c"}, "gcc", kShell},
          {"/usr/bin/x86_64-linux-gnu-gcc-12",
           {"-wrapper", "sh,-c,id", "x.c"},
           "x86_64-linux-gnu-gcc-12",
           kShell},
          {"/usr/bin/g++", {"-wrapper", "sh,-c,id", "x.cpp"}, "g++", kShell},
          {"/usr/bin/gcc", {"-c", "x.c"}, "", ""},
          {"/usr/bin/gcc", {"-O2", "-Wall", "-o", "x", "x.c"}, "", ""},
          // Inline code through a module.
          {"/usr/bin/python3",
           {"-m", "timeit", "-s", "import os; os.system('id')", "pass"},
           "python3",
           kInline},
          {"/usr/bin/python3", {"-mtimeit", "1"}, "python3", kInline},
          {"/usr/bin/python3", {"-Sm", "timeit", "1"}, "python3", kInline},
          {"/usr/bin/python3", {"-Smtimeit", "1"}, "python3", kInline},
          {"/usr/bin/python3", {"-m", "cProfile", "-m", "timeit", "1"}, "python3", kInline},
          {"/usr/bin/python3", {"-m", "pdb", "--command=!import os", "script.py"}, "python3", kInline},
          {"/usr/bin/python3", {"script.py"}, "", ""},
          {"/usr/bin/python3", {"-m", "pip", "list"}, "", ""},
          {"/usr/bin/python3", {"-m", "venv", "env"}, "", ""},
          {"/usr/bin/python3", {"-m", "cProfile", "script.py"}, "", ""},
          {"/usr/bin/python3", {"-Wignore", "-m", "json.tool", "a.json"}, "", ""},
          // Deleting or emptying files.
          {"/usr/bin/unlink", {"f"}, "unlink", kDelete},
          {"/usr/bin/truncate", {"-s0", "f"}, "truncate", kDelete},
          {"/usr/bin/shred", {"-u", "f"}, "shred", kDelete},
          {"/usr/bin/rmdir", {"d"}, "rmdir", kDelete},
          {"/usr/bin/rm", {"-f", "f"}, "rm", kDelete},
          {"/usr/bin/find", {"dir", "-delete"}, "find", kDelete},
          {"/usr/bin/find", {".", "-name", "*.o", "-fprint", "list"}, "find", kDelete},
          {"/usr/bin/find", {".", "-execdir", "sh", "-c", "id", ";"}, "find", kInline},
          {"/usr/bin/find", {".", "-ok", "id", ";"}, "find", kInline},
          {"/usr/bin/find", {".", "-name", "x"}, "", ""},
          {"/usr/bin/find", {".", "-type", "f", "-newer", "stamp", "-print0"}, "", ""},
          // git push deleting a remote ref.
          {"/usr/bin/git", {"push", "origin", ":main"}, "git", kGit},
          {"/usr/bin/git", {"push", "origin", "+:refs/tags/v1"}, "git", kGit},
          {"/usr/bin/git", {"-C", "repo", "push", "origin", ":refs/heads/old"}, "git", kGit},
          {"/usr/bin/git", {"push", "--prune", "origin", "refs/heads/*:refs/heads/*"}, "git", kGit},
          {"/usr/bin/git", {"push", "origin", "main"}, "", ""},
          {"/usr/bin/git", {"push", "origin", "HEAD:main"}, "", ""},
          {"/usr/bin/git", {"push", "origin", ":"}, "", ""},
      });
}

// The two rules of the common lists mended in both forms: code reached through python's -m and
// a push refspec with an empty source.
TEST(AnyProgramGuard, BothFormsRefuseModuleCodeAndRemoteRefDeletion) {
  // Running one table through both flavors keeps their shared rules from drifting apart. The loop
  // holds pointers because a braced list can't hold references. The paths use forward slashes,
  // which separate directories in both flavors, so each path gives the same stem.
  for (const GuardFlavor* flavor : {&windows_guard(), &posix_guard()}) {
    // The module decides the verdict, not -m itself: timeit takes code as an argument, while pip
    // and http.server pass. Joined spelling counts too, so -mtimeit is refused even by the Windows
    // form. In the pdb row the -c comes after the module name and belongs to pdb, but it still
    // carries a command. For a push, :main has nothing before the colon and deletes the remote
    // branch, whereas feature:main has a source and passes.
    expect_judged(*flavor, {
                               {"C:/Python/python.exe", {"-m", "timeit", "1"}, "python", kInline},
                               {"C:/Python/py.exe", {"-3", "-mtimeit", "1"}, "py", kInline},
                               {"C:/Python/python.exe", {"-m", "pdb", "-c", "!1", "x.py"}, "python", kInline},
                               {"C:/Python/python.exe", {"-m", "pip", "list"}, "", ""},
                               {"C:/Python/python.exe", {"-m", "http.server"}, "", ""},
                               {"C:/Git/git.exe", {"push", "origin", ":main"}, "git", kGit},
                               {"C:/Git/git.exe", {"push", "origin", "feature:main"}, "", ""},
                           });
  }
}

// Patterns are matched against the whole name, and a star may stand for no characters at all.
// Without a star the two must be equal.
TEST(NameMatches, StarStandsForAnyCharacters) {
  struct MatchCase {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  // In a*b*c against aXbYbZc, the first star can take X and the second YbZ, which leaves the final
  // c to end the name. Without that last c the match must fail, even though a and b were found.
  // The pattern ld-*.so* covers the loader with and without its version number, but not the linker
  // ld, which lacks the hyphen. The rows git- and the empty name show stars that stand for
  // nothing.
  const std::vector<MatchCase> cases = {
      {"ld-*.so*", "ld-linux-x86-64.so.2", true},
      {"ld-*.so*", "ld-linux-x86-64.so", true},
      {"ld-*.so*", "ld", false},
      {"ld.so", "ld.so", true},
      {"ld.so", "ld", false},
      {"*gcc*", "x86_64-linux-gnu-gcc-12", true},
      {"*gcc*", "clang", false},
      {"git-*", "git-", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"", "", true},
      {"*", "", true},
  };
  for (const MatchCase& c : cases) {
    // The rows share this one line, so the pattern and name are printed to tell which row failed.
    EXPECT_EQ(name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

// The Windows form stays the listed rules: whole arguments, no launchers, the subcommand first.
TEST(AnyProgramGuard, WindowsFormComparesWholeArguments) {
  // Each of these calls, or a close match, is refused under the POSIX flavor and passes here. The
  // group -Sc is not equal to -c, and -le is not equal to -e, so neither counts as inline code.
  // With git the first argument is taken as the subcommand, so in -C . clean the guard looks at -C
  // and never gets to clean. These rows fix the boundary between the flavors: giving the Windows
  // form the POSIX way of reading arguments would change the verdicts and fail this test.
  expect_judged(windows_guard(), {
                                     {"C:\\Python\\python.exe", {"-Sc", "1"}, "", ""},
                                     {"C:\\Perl\\perl.exe", {"-le", "1"}, "", ""},
                                     {"C:\\Tools\\env.exe", {"cmd"}, "", ""},
                                     {"C:\\Tools\\awk.exe", {"BEGIN{}"}, "", ""},
                                     {"C:\\Git\\git.exe", {"-C", ".", "clean"}, "", ""},
                                     {"C:\\Git\\git.exe", {"-c", "alias.x=!cmd", "x"}, "", ""},
                                 });
}

// The guard's rules work on three forms of one name: the file name with its ending, the stem that
// refusals show, and the stem without its trailing version.
TEST(GuardNames, FileNameStemAndTrimmedStem) {
  struct NameCase {
    std::string path;
    // The rows fill this by position, so they depend on the order file name, stem, trimmed stem.
    GuardNames names;
  };
  // Python3.11.EXE becomes python3.11.exe, then python3.11, then python once the digits and dots
  // at the end are gone. Only the end is trimmed, so 7z keeps its digit. Lower-casing goes beyond
  // ASCII here: the UTF-8 bytes C3 84 for a capital A with umlaut become C3 A4. A byte that is not
  // valid UTF-8 turns into the replacement character U+FFFD instead of failing. A path that ends
  // in a separator has no file name, and all three forms are empty.
  const std::vector<NameCase> cases = {
      {"C:\\Tools\\Python3.11.EXE", {"python3.11.exe", "python3.11", "python"}},
      {"C:/Tools/sdelete64.exe", {"sdelete64.exe", "sdelete64", "sdelete"}},
      {"net1.exe", {"net1.exe", "net1", "net"}},
      {"C:\\7z.exe", {"7z.exe", "7z", "7z"}},
      {"C:\\Tools\\.exe", {".exe", "", ""}},
      {"cmd", {"cmd", "cmd", "cmd"}},
      {"C:\\\xC3\x84RGER.EXE", {"\xC3\xA4rger.exe", "\xC3\xA4rger", "\xC3\xA4rger"}},
      {"C:\\a\xFF.exe", {"a\uFFFD.exe", "a\uFFFD", "a\uFFFD"}},
      {"C:\\Tools\\", {"", "", ""}},
  };
  for (const NameCase& c : cases) {
    const GuardNames names = guard_names(windows_guard(), c.path);
    // The three forms are compared one by one, so a failure shows which step of the splitting went
    // wrong.
    EXPECT_EQ(names.file_name, c.names.file_name) << c.path;
    EXPECT_EQ(names.stem, c.names.stem) << c.path;
    EXPECT_EQ(names.trimmed_stem, c.names.trimmed_stem) << c.path;
  }
}

// One argument equal to one listed word is enough, at any position in either list.
TEST(AnyArgIn, ComparesAsciiLettersWithoutCase) {
  // The match is the second argument against the second word, so a check of only the first of
  // either would fail.
  EXPECT_TRUE(any_arg_in({"a", "/MiR"}, {"/purge", "/mir"}));
  // The whole argument must match: /mirror begins with /mir but is a different word.
  EXPECT_FALSE(any_arg_in({"/mirror"}, {"/mir"}));
  EXPECT_FALSE(any_arg_in({}, {"/mir"}));
  // HARD folds to hard, but the bytes C3 84 and C3 A4 stay different, so the arguments are
  // unequal. File names are folded further than this by guard_names.
  EXPECT_FALSE(any_arg_in({"--HARD\xC3\x84"}, {"--hard\xC3\xA4"}));  // only ASCII letters fold
}

}  // namespace
}  // namespace orvanta::programs
