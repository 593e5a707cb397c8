# The observation of fixtures/obs_layouts.cdl in other storage layouts, for
# the reader's layout table: each imagette variable in chunks of one shape,
# uncompressed or compressed, written by ncgen from the same CDL with the
# chunking attributes added (obs_layouts_<layout>.nc). The unlimited "chan"
# is a fixture of its own (fixtures/obs_layouts_unlimited.cdl); its
# compressed copy is written by nccopy -d1.
find_program(NCCOPY nccopy REQUIRED)
set(SELA_LAYOUT_CDL ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/obs_layouts.cdl)
file(READ ${SELA_LAYOUT_CDL} sela_layout_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SELA_LAYOUT_CDL})
set(SELA_LAYOUT_NC)
foreach(layout one_channel:10,9,1 odd:7,5,3 one_value:1,1,1)
  string(REPLACE ":" ";" parts ${layout})
  list(GET parts 0 name)
  list(GET parts 1 chunks)
  string(REPLACE "," ", " chunks "${chunks}")
  foreach(deflate 0 1)
    set(text "${sela_layout_text}")
    set(extra "")
    set(suffix "")
    if(deflate)
      set(suffix "_deflate")
    endif()
    foreach(var "double rad_obs_imgt" "int dc_obs_imgt")
      string(REGEX REPLACE "^[a-z]+ " "" short "${var}")
      set(extra "\t\t${short}:_ChunkSizes = ${chunks} ;\n")
      if(deflate)
        string(APPEND extra "\t\t${short}:_DeflateLevel = 1 ;\n")
      endif()
      string(REPLACE "\t${var}(row, col, chan) ;\n" "\t${var}(row, col, chan) ;\n${extra}" text "${text}")
    endforeach()
    string(REPLACE "netcdf obs_layouts {" "netcdf obs_layouts_${name}${suffix} {" text "${text}")
    set(cdl ${CMAKE_CURRENT_BINARY_DIR}/layouts/obs_layouts_${name}${suffix}.cdl)
    file(WRITE ${cdl}.in "${text}")
    configure_file(${cdl}.in ${cdl} COPYONLY)
    set(out ${SELA_FIXTURE_DIR}/obs_layouts_${name}${suffix}.nc)
    add_custom_command(OUTPUT ${out}
      COMMAND ${NCGEN} -k nc4 -o ${out} ${cdl}
      DEPENDS ${cdl}
      COMMENT "ncgen obs_layouts_${name}${suffix}.cdl")
    list(APPEND SELA_LAYOUT_NC ${out})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${SELA_FIXTURE_DIR}/obs_layouts_unlimited_deflate.nc
  COMMAND ${NCCOPY} -d1 ${SELA_FIXTURE_DIR}/obs_layouts_unlimited.nc
    ${SELA_FIXTURE_DIR}/obs_layouts_unlimited_deflate.nc
  DEPENDS ${SELA_FIXTURE_DIR}/obs_layouts_unlimited.nc
  COMMENT "nccopy -d1 obs_layouts_unlimited.nc")
list(APPEND SELA_LAYOUT_NC ${SELA_FIXTURE_DIR}/obs_layouts_unlimited_deflate.nc)
add_custom_target(sela_layout_fixtures ALL DEPENDS ${SELA_LAYOUT_NC})
add_dependencies(sela_layout_fixtures sela_fixtures)
add_dependencies(test_SELA_INPUT_READ_OBS sela_layout_fixtures)
