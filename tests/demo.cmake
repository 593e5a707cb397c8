# The demo workspace tool's test links the tool's units and runs the tool.
if(TARGET make_demo_workspace AND TARGET test_make_demo_workspace)
  target_link_libraries(test_make_demo_workspace PRIVATE sela_demo)
  target_compile_definitions(test_make_demo_workspace PRIVATE
    SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>")
  add_dependencies(test_make_demo_workspace make_demo_workspace)
endif()
