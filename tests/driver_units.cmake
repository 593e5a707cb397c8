# The driver's unit tests run the real stand-in application on a demo
# workspace written by the demo tool and rewritten by ncdump and ncgen.
target_compile_definitions(test_main_PERT_units PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>"
  SELA_APP_EXE="$<TARGET_FILE:SELA_issuefour32>")
add_dependencies(test_main_PERT_units make_demo_workspace SELA_issuefour32)
