// Writers of the working copies: they overwrite values of existing variables
// in place, in "./data_PERT/" and "./SRFs_PERT/", and change nothing else.
//
// Each returns 0 after a complete write and close, 1 after one message
// (routine column = its own name). Values written already stay written after
// a failure. The target variables must be of type double (NC_EBADTYPE, -45,
// otherwise) with the format's dimensions (NC_EBADDIM, -46, otherwise).
#pragma once

#include <string>

#include "SELA_struct.h"

// Writes dX_Sat, dY_Sat, dZ_Sat to elements 0, 1, 2 of "sat_pos" of the
// working copy "./data_PERT/" + pcFile_Name; further elements are kept.
int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS);

// For each channel of the list, in list order, and each file channel j: when
// the channel's name contains the identifier channel_id[j], writes its first
// iChan_Lambda_Num wavelengths and responses into column j of "wavelength"
// and "srf" of the working copy "./SRFs_PERT/" + pcFile_Name. A name that
// contains several identifiers (B11 contains B1) writes several columns; the
// last writer of a sample wins.
int SELA_INPUT_OVERW_SRF_PERT(const std::string &pcFile_Name, const stList_Chans *pstList_Chans);
