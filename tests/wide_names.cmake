# Fixtures whose channel_name rows leave room for padding: app_obs_t1 and
# obs_valid with a wider chan_strlen (<name>_wide_names.nc), written by
# ncgen from their own CDL, for tests that write padded rows into a copy.
set(SELA_WIDE_NAMES_NC)
foreach(spec app_obs_t1:5:8 obs_valid:3:6)
  string(REPLACE ":" ";" parts ${spec})
  list(GET parts 0 name)
  list(GET parts 1 from)
  list(GET parts 2 to)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${name}.cdl)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(READ ${src} text)
  string(REPLACE "chan_strlen = ${from} ;" "chan_strlen = ${to} ;" text "${text}")
  string(REPLACE "netcdf ${name} {" "netcdf ${name}_wide_names {" text "${text}")
  set(cdl ${CMAKE_CURRENT_BINARY_DIR}/wide_names/${name}_wide_names.cdl)
  file(WRITE ${cdl}.in "${text}")
  configure_file(${cdl}.in ${cdl} COPYONLY)
  set(out ${SELA_FIXTURE_DIR}/${name}_wide_names.nc)
  add_custom_command(OUTPUT ${out}
    COMMAND ${NCGEN} -o ${out} ${cdl}
    DEPENDS ${cdl}
    COMMENT "ncgen ${name}_wide_names.cdl")
  list(APPEND SELA_WIDE_NAMES_NC ${out})
endforeach()
add_custom_target(sela_wide_names_fixtures ALL DEPENDS ${SELA_WIDE_NAMES_NC})
add_dependencies(test_SELA_INPUT_READ_OBS sela_wide_names_fixtures)
add_dependencies(test_app_SELA_issuefour32 sela_wide_names_fixtures)
