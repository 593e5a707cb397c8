# Tests of the stand-in SELA application link its own units.
target_link_libraries(test_SELA_GEOMETRY PRIVATE sela_app)
file(GLOB SELA_APP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_app_*.cpp)
foreach(src ${SELA_APP_TESTS})
  get_filename_component(name ${src} NAME_WE)
  target_link_libraries(${name} PRIVATE sela_app)
  add_dependencies(${name} SELA_issuefour32)
endforeach()
