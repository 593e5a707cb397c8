// Writers of the working copies of the lunar observation files and the SRF
// file.
#include "SELA_INPUT_PERT.h"

#include <netcdf.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_NCDF_GUARD.h"
#include "SELA_REPORT.h"
#include "SELA_const_PERT.h"

namespace {

// Status of a target variable's check: type iType, iNdims dimensions, and,
// when iLast_Dim >= 0, that dimension as its last one.
int CheckTarget(int iNC_id, int iVar_id, nc_type iType_Wanted, int iNdims_Wanted, int iLast_Dim)
{
    nc_type iType = NC_NAT;
    int iNdims = 0;
    int iStatus = nc_inq_var(iNC_id, iVar_id, nullptr, &iType, &iNdims, nullptr, nullptr);
    if (iStatus != NC_NOERR) return iStatus;
    if (iType != iType_Wanted) return NC_EBADTYPE;
    if (iNdims != iNdims_Wanted) return NC_EBADDIM;
    if (iLast_Dim >= 0) {
        std::vector<int> vDims(static_cast<std::size_t>(iNdims) + 1);
        iStatus = nc_inq_vardimid(iNC_id, iVar_id, vDims.data());
        if (iStatus != NC_NOERR) return iStatus;
        if (vDims[static_cast<std::size_t>(iNdims) - 1] != iLast_Dim) return NC_EBADDIM;
    }
    return NC_NOERR;
}

// Looks up the variable pcName and checks it as a write target (see
// CheckTarget): the summed status.
int FindTarget(int iNC_id, const char *pcName, nc_type iType_Wanted, int iNdims_Wanted, int iLast_Dim, int *piVar_id)
{
    const int iStatus = nc_inq_varid(iNC_id, pcName, piVar_id);
    if (iStatus != NC_NOERR) return iStatus;
    return iStatus + CheckTarget(iNC_id, *piVar_id, iType_Wanted, iNdims_Wanted, iLast_Dim);
}

}  // namespace

int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_OBS_PERT";

    NcDataset stNC;
    if (SELA_INPUT_OPEN_FAILED(cRoutine, std::string(cDirectory_SELA_PERT_data) + pcFile_Name, NC_WRITE, &stNC))
        return 1;
    const int iNC_id = stNC.Id();

    // X, Y, Z into elements 0, 1, 2 of sat_pos: one sum for the step.
    int iVar_id = -1;
    int iStatus = FindTarget(iNC_id, "sat_pos", NC_DOUBLE, 1, -1, &iVar_id);
    if (iStatus == NC_NOERR) {
        const double dPos[3] = {pstROLO_INPUTS->dX_Sat, pstROLO_INPUTS->dY_Sat, pstROLO_INPUTS->dZ_Sat};
        for (std::size_t k = 0; k < 3; k++) {
            const std::size_t iStart[1] = {k};
            const std::size_t iCount[1] = {1};
            iStatus += nc_put_vara_double(iNC_id, iVar_id, iStart, iCount, &dPos[k]);
        }
    }
    if (SELA_INPUT_STEP_FAILED(cRoutine, iStatus,
                               "Problem in the overwriting of the variable sat_pos of the NetCDF file "))
        return 1;

    if (SELA_INPUT_CLOSE_FAILED(cRoutine, &stNC, "Problem in closing the NetCDF file ")) return 1;
    return 0;
}

int SELA_INPUT_OVERW_SRF_PERT(const std::string &pcFile_Name, const stList_Chans *pstList_Chans)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_SRF_PERT";

    NcDataset stNC;
    if (SELA_INPUT_OPEN_FAILED(cRoutine, std::string(cDirectory_SELA_PERT_SRF) + pcFile_Name, NC_WRITE, &stNC))
        return 1;
    const int iNC_id = stNC.Id();

    int iDim_Channel = -1;
    std::size_t iChans = 0;
    int iStatus = nc_inq_dimid(iNC_id, "channel", &iDim_Channel);
    if (iStatus == NC_NOERR) iStatus += nc_inq_dimlen(iNC_id, iDim_Channel, &iChans);
    if (SELA_INPUT_STEP_FAILED(cRoutine, iStatus,
                               "Problem in the reading of the dimension channel from the NetCDF file "))
        return 1;

    int iVAR_id_wavelength = -1;
    if (SELA_INPUT_STEP_FAILED(cRoutine,
                               FindTarget(iNC_id, "wavelength", NC_DOUBLE, 2, iDim_Channel, &iVAR_id_wavelength),
                               "Problem in the reading of the variable wavelength from the NetCDF file "))
        return 1;
    int iVAR_id_SRF = -1;
    if (SELA_INPUT_STEP_FAILED(cRoutine, FindTarget(iNC_id, "srf", NC_DOUBLE, 2, iDim_Channel, &iVAR_id_SRF),
                               "Problem in the reading of the variable srf from the NetCDF file "))
        return 1;

    // A list never offers more channels than it holds.
    const std::size_t iList_Num = std::min(static_cast<std::size_t>(std::max(pstList_Chans->iChan_Num, 0)),
                                           pstList_Chans->ppstChannel.size());

    // Identifiers of the file channels, read once (only when something may
    // be written).
    std::vector<std::string> vChan_Ids;
    if (iList_Num > 0 && iChans > 0) {
        int iVAR_id_Chanid = -1;
        iStatus = FindTarget(iNC_id, "channel_id", NC_STRING, 1, iDim_Channel, &iVAR_id_Chanid);
        vChan_Ids.assign(iChans, std::string());
        for (std::size_t j = 0; j < iChans && iStatus == NC_NOERR; j++)
            iStatus += SELA_INPUT_GET_ONE_STRING(iNC_id, iVAR_id_Chanid, j, &vChan_Ids[j]);
        if (SELA_INPUT_STEP_FAILED(cRoutine, iStatus,
                                   "Problem in the reading of the variable channel_id from the NetCDF file "))
            return 1;
    }

    for (std::size_t iChan_Cycle = 0; iChan_Cycle < iList_Num; iChan_Cycle++) {
        const stChannel &stChan = pstList_Chans->ppstChannel[iChan_Cycle];
        // The columns whose identifier equals the channel's name; when there
        // is none, those whose identifier the name contains. An empty
        // identifier matches no channel.
        const bool bEqual_Id = std::find(vChan_Ids.begin(), vChan_Ids.end(), stChan.pcChan_Name) != vChan_Ids.end() &&
                               !stChan.pcChan_Name.empty();
        for (std::size_t iChan_Cycle_File = 0; iChan_Cycle_File < iChans; iChan_Cycle_File++) {
            const std::string &cChan_Id = vChan_Ids[iChan_Cycle_File];
            if (cChan_Id.empty()) continue;
            if (bEqual_Id ? cChan_Id != stChan.pcChan_Name : stChan.pcChan_Name.find(cChan_Id) == std::string::npos)
                continue;

            // The channel's samples into column iChan_Cycle_File. A record
            // that claims more samples than it holds is refused.
            const int iNum = stChan.iChan_Lambda_Num;
            const bool bConsistent = iNum >= 0 && static_cast<std::size_t>(iNum) <= stChan.pdChan_Lambda_SRF.size() &&
                                     static_cast<std::size_t>(iNum) <= stChan.pdChan_SRF.size();
            const std::size_t iStart[2] = {0, iChan_Cycle_File};
            const std::size_t iCount[2] = {bConsistent ? static_cast<std::size_t>(iNum) : 0, 1};
            if (!bConsistent)
                iStatus += NC_EINVAL;
            else if (iNum > 0)
                iStatus += nc_put_vara_double(iNC_id, iVAR_id_wavelength, iStart, iCount,
                                              stChan.pdChan_Lambda_SRF.data());
            if (SELA_INPUT_STEP_FAILED(cRoutine, iStatus,
                                       "Problem in the overwriting of the variable wavelength of the NetCDF file "))
                return 1;
            if (iNum > 0)
                iStatus += nc_put_vara_double(iNC_id, iVAR_id_SRF, iStart, iCount, stChan.pdChan_SRF.data());
            if (SELA_INPUT_STEP_FAILED(cRoutine, iStatus,
                                       "Problem in the overwriting of the variable srf of the NetCDF file "))
                return 1;
        }
    }

    if (SELA_INPUT_CLOSE_FAILED(cRoutine, &stNC, "Problem in closing the NetCDF file ")) return 1;
    return 0;
}
