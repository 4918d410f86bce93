# The tests that are not built for Windows, each with the reason. What they test is either POSIX
# itself or is covered on Windows by a test of its own.
set(ORVANTA_NOT_ON_WINDOWS
  # Serves its requests with cpp-httplib, a library of Linux only; the Windows client is proven
  # end to end against the stand-in cloud.
  http_test
  # Holds the Unicode tables to ICU, which the Windows build does not carry; case_mapping_test
  # checks the same tables on both systems.
  unicode_test
  # Holds the any-program guard to this host's POSIX programs and the symbolic links to them
  # (/usr/bin's shells, awk, find, env, ...); any_program_guard_test checks the guard's Windows
  # rules (cmd, PowerShell, script hosts, inline code, robocopy and git arguments) on both systems.
  program_run_guard_test
)
