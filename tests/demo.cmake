# The demo workspace tool's test links the tool's units and runs the tool.
target_link_libraries(test_make_demo_workspace PRIVATE sela_demo)
target_compile_definitions(test_make_demo_workspace PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>")
add_dependencies(test_make_demo_workspace make_demo_workspace)

# The demo end to end: a workspace with this build's executables, the demo's
# runs, and the PERT run files compared between reference and perturbed runs.
add_test(NAME demo_end_to_end
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_end_to_end.sh
    $<TARGET_FILE:make_demo_workspace> $<TARGET_FILE:SELA_PERT> $<TARGET_FILE:SELA_issuefour32>
    ${CMAKE_SOURCE_DIR})
set_tests_properties(demo_end_to_end PROPERTIES TIMEOUT 600)
