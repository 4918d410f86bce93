# The pointer ring's window on a display of its own (Wine on an Xvfb that xvfb-run starts around
# the run), over the stand-in web view runtime.
if(XVFB_RUN AND NOT ORVANTA_FUZZ)
  add_executable(pointer_window_windows_test pointer_window_windows_test.cpp)
  target_link_libraries(pointer_window_windows_test PRIVATE orvanta_options orvanta_pointer_window orvanta_shell
    orvanta_testing GTest::gtest)
  add_test(NAME pointer_window_windows_test
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp"
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:pointer_window_windows_test>)
  set_tests_properties(pointer_window_windows_test PROPERTIES TIMEOUT 300 LABELS windows-display)
endif()
