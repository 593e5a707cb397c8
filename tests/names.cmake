# The driver's file-name checks are held against the stand-in's own name of
# its results file.
target_link_libraries(test_main_PERT_names PRIVATE sela_app)
