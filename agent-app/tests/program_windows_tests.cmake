# The Windows program's own tests, on a display (an Xvfb of their own that xvfb-run starts around
# the run, which Wine shows their windows on): the folder picker's dialog in a test program of
# ours with the UI loop, and the program orvanta-agent.exe itself with the stand-in WebView2
# runtime (or none) and the stand-in cloud. The Windows tests of this folder have already made
# the two test programs from their file names; here they get what they use and xvfb-run around
# the emulator that runs them.
target_link_libraries(folder_picker_windows_test PRIVATE orvanta_folder_picker ole32)
target_link_libraries(agent_program_windows_test PRIVATE orvanta_standin_cloud version)
target_compile_definitions(agent_program_windows_test PRIVATE
  ORVANTA_AGENT_PROGRAM="$<TARGET_FILE:orvanta-agent>"
  WEBVIEW2_STAND_IN_FOLDER="${WEBVIEW2_STAND_IN_FOLDER}")
add_dependencies(agent_program_windows_test orvanta-agent webview2_stand_in)
run_on_test_display(folder_picker_windows_test)
run_on_test_display(agent_program_windows_test)
# Its start without a runtime must not meet the runtime look-up test's registry entry.
set_tests_properties(agent_program_windows_test PROPERTIES RESOURCE_LOCK webview2_runtime_entry)
