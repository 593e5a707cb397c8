// Steps shared by the netCDF readers (SELA_INPUT) and the working-copy
// writers (SELA_INPUT_PERT): opening and closing a dataset with their
// messages, ending a step whose summed status is not 0, and reading one
// element of a string variable.
#pragma once

#include <netcdf.h>

#include <string>

#include "SELA_NCDF_GUARD.h"
#include "SELA_REPORT.h"

// Prints the netCDF failure message sMessage with the step's summed status
// when that status is not 0; true then, and the caller returns 1.
inline bool SELA_INPUT_STEP_FAILED(const char *cRoutine, int iStatus, const std::string &sMessage)
{
    if (iStatus == NC_NOERR) return false;
    SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, sMessage, iStatus);
    return true;
}

// Opens cPath with iMode (NC_NOWRITE or NC_WRITE) into *pstNC; true after
// "Problem in the opening of the NetCDF file " and the open's status.
inline bool SELA_INPUT_OPEN_FAILED(const char *cRoutine, const std::string &cPath, int iMode, NcDataset *pstNC)
{
    return SELA_INPUT_STEP_FAILED(cRoutine, pstNC->Open(cPath, iMode), "Problem in the opening of the NetCDF file ");
}

// Closes *pstNC; true after sMessage (the readers' or the writers' closing
// text) and the close's status.
inline bool SELA_INPUT_CLOSE_FAILED(const char *cRoutine, NcDataset *pstNC, const std::string &sMessage)
{
    return SELA_INPUT_STEP_FAILED(cRoutine, pstNC->Close(), sMessage);
}

// Reads element iIndex of a string variable into *pcText (a null string
// gives an empty text); *pcText is left alone on failure. The library's
// status.
inline int SELA_INPUT_GET_ONE_STRING(int iNC_id, int iVar_id, std::size_t iIndex, std::string *pcText)
{
    char *pcValue = nullptr;
    const std::size_t iStart[1] = {iIndex};
    const int iStatus = nc_get_var1_string(iNC_id, iVar_id, iStart, &pcValue);
    if (iStatus != NC_NOERR) return iStatus;
    *pcText = (pcValue != nullptr) ? pcValue : "";
    nc_free_string(1, &pcValue);
    return NC_NOERR;
}
