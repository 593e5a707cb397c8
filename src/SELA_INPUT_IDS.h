// The channel identifiers of an SRF file (channel_id): read as the file
// stores them, netCDF strings or HDF5 fixed-length strings, and trimmed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// sText without its leading and trailing blanks and NULs: padding that a
// writer of fixed-width names adds is not part of a channel's name.
std::string SELA_INPUT_TRIM_ID(const std::string &sText);

// Reads the values of the one-dimensional dataset pcName at the root of the
// HDF5 file cPath when it is stored as fixed-length strings (*pbFixed true,
// each value up to its padding into *pvTexts), or only says it is not
// (*pbFixed false, *pvTexts untouched). The file is opened read-only by the
// HDF5 library, which shares the file with a netCDF dataset open on it in
// this process. A string length beyond iMax_Length is refused before
// anything is allocated. The status: NC_NOERR; NC_EHDFERR (-101) when the
// HDF5 library fails; NC_EDIMSIZE when the length is beyond its limit;
// *psReason then says what failed.
int SELA_HDF5_GET_FIXED_STRINGS(const std::string &cPath, const char *pcName, std::size_t iMax_Length,
                                bool *pbFixed, std::vector<std::string> *pvTexts, std::string *psReason);

// Reads every value of the string variable iVar_id (pcName, of one
// dimension, as the caller checked) of the open dataset iNC_id on cPath
// into *pvIds, each trimmed (SELA_INPUT_TRIM_ID). In a netCDF-4 file a
// variable stored as HDF5 fixed-length strings, which the netCDF library
// cannot read, is read through the HDF5 library, and must hold as many
// values as its dimension says (else NC_EDIMSIZE); any other through the
// netCDF library. The status: the library's; *psReason says what failed
// when the HDF5 read fails or is refused (else it is left empty).
int SELA_INPUT_GET_IDS(int iNC_id, int iVar_id, const std::string &cPath, const char *pcName,
                       std::vector<std::string> *pvIds, std::string *psReason);
