# Included after each project() of a build with the Windows toolchain: libraries are found as static
# archives only (libfoo.a), never as DLL import libraries (libfoo.dll.a), so every program is self-contained
# even where a library is named by its full path, as pkg-config's imported targets do.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
