# Process-level tests of the driver SELA_PERT.exe: the scripted fake SELA
# application that the tests copy into their workspaces as
# SELA_issuefour32.exe, and the wiring of the test programs
# tests/test_main_PERT*.cpp to it and to the driver.
add_executable(fake_sela_app ${CMAKE_CURRENT_SOURCE_DIR}/fake_sela_app.cpp)
target_link_libraries(fake_sela_app PRIVATE PkgConfig::NETCDF)

# The driver with a random source of known bytes, so that a test can form a
# run's seed and follow its draws.
add_executable(SELA_PERT_fixed_entropy ${CMAKE_SOURCE_DIR}/src/main_PERT.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fixed_getrandom.cpp)
target_link_libraries(SELA_PERT_fixed_entropy PRIVATE sela_pert)

file(GLOB SELA_DRIVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_main_PERT*.cpp)
foreach(src ${SELA_DRIVER_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_dependencies(${name} fake_sela_app)
  target_link_libraries(${name} PRIVATE sela_pert)
  add_dependencies(${name} SELA_PERT SELA_PERT_fixed_entropy)
  target_compile_definitions(${name} PRIVATE SELA_FAKE_APP="$<TARGET_FILE:fake_sela_app>"
    SELA_PERT_EXE="$<TARGET_FILE:SELA_PERT>"
    SELA_PERT_FIXED_ENTROPY_EXE="$<TARGET_FILE:SELA_PERT_fixed_entropy>")
endforeach()
