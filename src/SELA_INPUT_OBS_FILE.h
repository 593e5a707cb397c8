// What the observation file record (SELA_INPUT_OBS_FILE.cpp) and the
// channel hand-out (SELA_INPUT_OBS.cpp) share; callers include SELA_INPUT.h.
#pragma once

#include <string>

#include "SELA_INPUT.h"

inline constexpr char cRoutine_Obs[] = "SELA_INPUT_READ_OBS";

// "Problem in the reading of the variable <pcItem> from the NetCDF file ".
NcMessage SELA_INPUT_OBS_VAR_MESSAGE(const char *pcItem);

// The line of a file record whose buffers cannot be allocated, with the
// lengths read so far that size them.
std::string SELA_INPUT_OBS_MEMORY_MESSAGE(const stSELA_OBS_FILE &stFile);
