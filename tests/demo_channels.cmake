# The demo instrument's channels: the tool's units, and the tool run as a
# process for its --channels bounds.
target_link_libraries(test_demo_channels PRIVATE sela_demo)
target_compile_definitions(test_demo_channels PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>")
add_dependencies(test_demo_channels make_demo_workspace)
