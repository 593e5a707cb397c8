# SRF files with channel_id as HDF5 fixed-length strings, which ncgen cannot
# write: make_h5_srf rewrites an SRF file with the HDF5 library and its
# dimension scales (hdf5_hl, which Debian ships without a pkg-config file).
find_library(SELA_HDF5_HL NAMES hdf5_serial_hl hdf5_hl HINTS ${HDF5_LIBRARY_DIRS} REQUIRED)
add_executable(make_h5_srf ${CMAKE_CURRENT_SOURCE_DIR}/make_h5_srf.cpp)
target_link_libraries(make_h5_srf PRIVATE PkgConfig::NETCDF PkgConfig::HDF5 ${SELA_HDF5_HL})
foreach(name test_SELA_INPUT_READ_CHANS test_main_PERT_srf_strings)
  add_dependencies(${name} make_h5_srf)
  target_compile_definitions(${name} PRIVATE SELA_MAKE_H5_SRF="$<TARGET_FILE:make_h5_srf>")
endforeach()
# The driver with the real stand-in on a demo workspace whose SRF files are
# rewritten so.
target_compile_definitions(test_main_PERT_srf_strings PRIVATE
  SELA_DEMO_TOOL="$<TARGET_FILE:make_demo_workspace>"
  SELA_APP_EXE="$<TARGET_FILE:SELA_issuefour32>")
add_dependencies(test_main_PERT_srf_strings make_demo_workspace SELA_issuefour32)
