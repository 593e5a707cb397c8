// Writers of the working copies: they overwrite values of existing variables
// in place, in "./data_PERT/" and "./SRFs_PERT/", and change nothing else.
//
// Each returns 0 after a complete write and close, 1 after one message
// (routine column = its own name). Values written already stay written after
// a failure. The target variables must be of a numeric type, as the readers
// require (NC_EBADTYPE, -45, otherwise), with the format's dimensions
// (NC_EBADDIM, -46, otherwise); the library converts each double written to
// the variable's type. Values the type cannot hold (beyond its range, or not
// whole for an integer type) fail with NC_ERANGE (-60) before they are
// written: a channel's wavelengths and responses are checked together.
//
// What they write is read back from the open file (NC_EINVAL, -36, and the
// line naming the file and the value, when a value differs), and again
// after the close for the variables whose values storing may change (a
// netCDF-4 variable stored in the other byte order than the machine's, or
// through a filter that may change values).
#pragma once

#include <string>

#include "SELA_struct.h"

// Writes dX_Sat, dY_Sat, dZ_Sat to elements 0, 1, 2 of "sat_pos" of the
// working copy "./data_PERT/" + pcFile_Name; further elements are kept.
int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS);

// For each channel of the list, in list order, writes its first
// iChan_Lambda_Num wavelengths and responses into the columns j of
// "wavelength" and "srf" of the working copy "./SRFs_PERT/" + pcFile_Name
// whose identifier channel_id[j] equals the channel's name; only when no
// identifier equals it, into the columns whose identifier the name contains
// (B11 writes column B11 only, but column B1 when the file has no B11; the
// last writer of a sample wins). An empty identifier matches no channel. The
// identifiers are read once, before the first write.
int SELA_INPUT_OVERW_SRF_PERT(const std::string &pcFile_Name, const stList_Chans *pstList_Chans);
