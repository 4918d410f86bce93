# Cross-builds for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour), statically linked, and runs
# the Windows programs under Wine, so ctest runs the Windows tests on this machine.
# The libraries come from the prefix scripts/setup-windows builds; set ORVANTA_WINDOWS_PREFIX to use another.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTA_MINGW_TRIPLE}-windres)

get_filename_component(_orvanta_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT ORVANTA_WINDOWS_PREFIX)
  if(DEFINED ENV{ORVANTA_WINDOWS_PREFIX})
    set(ORVANTA_WINDOWS_PREFIX "$ENV{ORVANTA_WINDOWS_PREFIX}")
  else()
    set(ORVANTA_WINDOWS_PREFIX "${_orvanta_root}/build/windows-deps/prefix")
  endif()
endif()
set(ORVANTA_WINDOWS_PREFIX "${ORVANTA_WINDOWS_PREFIX}" CACHE PATH "Where the Windows libraries are installed")
# try_compile projects get the prefix through this list, as they do not see the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANTA_WINDOWS_PREFIX ORVANTA_WINE_PREFIX)

# Search the prefix and mingw-w64's own tree (zlib, the Windows import libraries) for libraries and headers,
# never the build machine's; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${ORVANTA_WINDOWS_PREFIX}" /usr/${ORVANTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${ORVANTA_WINDOWS_PREFIX}/lib/pkgconfig:${ORVANTA_WINDOWS_PREFIX}/share/pkgconfig:/usr/${ORVANTA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# mingw-w64 ships zlib (and the Windows libraries) as static and as import libraries: find the static ones.
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static-find.cmake")
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_INCLUDE_DIR /usr/${ORVANTA_MINGW_TRIPLE}/include CACHE PATH "")
set(ZLIB_LIBRARY /usr/${ORVANTA_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")

# Windows 10 APIs, wide-character Win32 functions by default.
set(_orvanta_windows_defines "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_C_FLAGS_INIT "${_orvanta_windows_defines}")
set(CMAKE_CXX_FLAGS_INIT "${_orvanta_windows_defines}")
set(CMAKE_RC_FLAGS_INIT "-DUNICODE -D_UNICODE")
# No DLLs beside the programs: the C and C++ runtimes and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and try_run start the Windows programs through wine64, in the project's own Wine prefix (made once by
# scripts/setup-windows), with Wine's diagnostics off.
if(NOT ORVANTA_WINE_PREFIX)
  set(ORVANTA_WINE_PREFIX "${_orvanta_root}/build/wine")
endif()
set(ORVANTA_WINE_PREFIX "${ORVANTA_WINE_PREFIX}" CACHE PATH "The Wine prefix the Windows programs run in")
# Debian's wine64 package puts the 64-bit loader here; /usr/bin/wine is a shell wrapper around it.
set(_orvanta_wine64 /usr/lib/wine/wine64)
if(NOT EXISTS ${_orvanta_wine64})
  set(_orvanta_wine64 wine64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${ORVANTA_WINE_PREFIX} WINEDEBUG=-all ${_orvanta_wine64})
