# The tests that are not built for Windows, each with the reason. What they test is either POSIX
# itself or is covered on Windows by a test of its own.
set(ORVANTA_NOT_ON_WINDOWS
)
