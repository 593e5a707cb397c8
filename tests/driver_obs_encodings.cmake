# The driver's tests of observation files as other writers encode them run the
# real stand-in application on a demo workspace rewritten by ncdump and ncgen.
target_compile_definitions(test_main_PERT_obs_encodings PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>"
  SELA_APP_EXE="$<TARGET_FILE:SELA_issuefour32>")
add_dependencies(test_main_PERT_obs_encodings make_demo_workspace SELA_issuefour32)
