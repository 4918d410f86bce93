# Shared build settings and the small helpers every area's CMakeLists uses.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# The system's own services behind the seams: digests and random bytes, the secret store. On
# Windows they are the system's (BCrypt, the Credential Manager); ICU serves only the Linux test
# that holds our Unicode tables to it.
add_library(orvanta_system_crypto INTERFACE)
add_library(orvanta_system_secrets INTERFACE)
if(WIN32)
  target_link_libraries(orvanta_system_crypto INTERFACE bcrypt)
  target_link_libraries(orvanta_system_secrets INTERFACE advapi32)
else()
  find_package(OpenSSL REQUIRED)
  find_package(ICU REQUIRED COMPONENTS uc)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  target_link_libraries(orvanta_system_crypto INTERFACE OpenSSL::Crypto)
  target_link_libraries(orvanta_system_secrets INTERFACE PkgConfig::LIBSECRET)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/windows-tests.cmake)
if(ORVANTA_TESTS AND NOT ORVANTA_FUZZ)
  find_package(GTest REQUIRED)
  enable_testing()
endif()

set(ORVANTA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion -Wimplicit-fallthrough
    # GCC 12 misreads the frame allocator of Boost.Asio coroutines as a mismatched new/delete.
    -Wno-mismatched-new-delete)

add_library(orvanta_options INTERFACE)
target_compile_options(orvanta_options INTERFACE ${ORVANTA_WARNINGS})
target_include_directories(orvanta_options INTERFACE ${PROJECT_SOURCE_DIR}/agent-core)
# The version of project() in CMakeLists.txt, the one place it is written (base/version.hpp).
target_compile_definitions(orvanta_options INTERFACE ORVANTA_VERSION="${PROJECT_VERSION}")
if(ORVANTA_SANITIZE)
  # Without the vptr check: WebKit's JavaScriptCore calls the instrumented copies of libstdc++'s
  # inline shared_ptr code in our binaries on objects of its own, which that check cannot know.
  target_compile_options(orvanta_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1)
  target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORVANTA_FUZZ)
  # clang 14 cannot emit the function-type checks of coroutine frames ("Cannot represent a difference
  # across sections"), so the fuzz build leaves that one check out.
  target_compile_options(orvanta_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize=function -fno-omit-frame-pointer)
  target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()

# orvanta_library(NAME SOURCES ... DEPS ... [PRIVATE_DEPS ...]): one static library. DEPS are the
# libraries its headers need (handed on to whoever links it); PRIVATE_DEPS only its sources need.
function(orvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC orvanta_options ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# orvanta_test(NAME SOURCES ... DEPS ... [ENV ...]): one GoogleTest binary, registered with ctest.
function(orvanta_test name)
  if(NOT ORVANTA_TESTS OR ORVANTA_FUZZ)
    return()
  endif()
  if(WIN32 AND name IN_LIST ORVANTA_NOT_ON_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvanta_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# orvanta_tests_start(PROGRAM DEFINITION TEST ...): the tests that start the stand-in program
# PROGRAM (a target) have it built first and learn where it is as the macro DEFINITION.
function(orvanta_tests_start program definition)
  foreach(test ${ARGN})
    if(TARGET ${test})
      add_dependencies(${test} ${program})
      target_compile_definitions(${test} PRIVATE ${definition}="$<TARGET_FILE:${program}>")
    endif()
  endforeach()
endfunction()

# orvanta_fuzzer(NAME SOURCES ... DEPS ...): one libFuzzer target (built only with ORVANTA_FUZZ).
function(orvanta_fuzzer name)
  if(NOT ORVANTA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvanta_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY ORVANTA_FUZZERS ${name})
endfunction()

# orvanta_area(NAME DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...]): the area in the current folder.
# Its library orvanta_NAME holds every *.cpp of the folder but the other system's backends
# (*_windows.cpp on Linux, *_posix.cpp on Windows); each tests/*_test.cpp becomes one test binary
# (*_posix_test.cpp and *_windows_test.cpp only on their own system) and each fuzz/fuzz_*.cpp one
# fuzzer.
# Tests and fuzzers link the area's library with its private dependencies too.
function(orvanta_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(WIN32)
    set(other_system posix)
  else()
    set(other_system windows)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_${other_system}\\.cpp$")
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  orvanta_library(orvanta_${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "_${other_system}_test\\.cpp$")
  foreach(test ${tests})
    get_filename_component(test_name ${test} NAME_WE)
    orvanta_test(${test_name} SOURCES ${test}
      DEPS orvanta_${name} ${ARG_PRIVATE_DEPS} orvanta_testing ${ARG_TEST_DEPS})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(fuzzer ${fuzzers})
    get_filename_component(fuzzer_name ${fuzzer} NAME_WE)
    orvanta_fuzzer(${fuzzer_name} SOURCES ${fuzzer} DEPS orvanta_${name} ${ARG_PRIVATE_DEPS})
  endforeach()
endfunction()
