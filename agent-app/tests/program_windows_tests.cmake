# The Windows program's own tests, on a display (an Xvfb of their own that xvfb-run starts around
# the run, which Wine shows its windows on): the folder picker's dialog in a test program of
# ours with the UI loop.
if(XVFB_RUN AND NOT ORVANTA_FUZZ)
  add_executable(folder_picker_windows_test folder_picker_windows_test.cpp)
  target_link_libraries(folder_picker_windows_test PRIVATE orvanta_options orvanta_folder_picker orvanta_shell
    orvanta_testing GTest::gtest GTest::gtest_main ole32)
  add_test(NAME folder_picker_windows_test
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp"
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:folder_picker_windows_test>)
  set_tests_properties(folder_picker_windows_test PROPERTIES TIMEOUT 300 LABELS windows-display)
endif()

# The program orvanta-agent.exe itself, with the stand-in WebView2 runtime (or none) and the
# stand-in cloud: two starts, and a start without a runtime.
if(XVFB_RUN AND NOT ORVANTA_FUZZ AND TARGET orvanta-agent AND TARGET webview2_stand_in)
  add_executable(agent_program_windows_test agent_program_windows_test.cpp)
  target_link_libraries(agent_program_windows_test PRIVATE orvanta_options orvanta_shell orvanta_testing
    orvanta_standin_cloud GTest::gtest GTest::gtest_main version)
  target_compile_definitions(agent_program_windows_test PRIVATE
    ORVANTA_AGENT_PROGRAM="$<TARGET_FILE:orvanta-agent>"
    WEBVIEW2_STAND_IN_FOLDER="${WEBVIEW2_STAND_IN_FOLDER}")
  add_dependencies(agent_program_windows_test orvanta-agent webview2_stand_in)
  add_test(NAME agent_program_windows_test
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp"
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:agent_program_windows_test>)
  set_tests_properties(agent_program_windows_test PROPERTIES TIMEOUT 300 LABELS windows-display)
endif()
