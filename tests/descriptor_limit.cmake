# Whole runs under a small descriptor limit: the demo tool writes a
# workspace holding this build's driver and stand-in application.
target_compile_definitions(test_app_SELA_descriptor_limit PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>"
  SELA_PERT_EXE="$<TARGET_FILE:SELA_PERT>"
  SELA_APP_EXE="$<TARGET_FILE:SELA_issuefour32>")
add_dependencies(test_app_SELA_descriptor_limit make_demo_workspace SELA_PERT SELA_issuefour32)
