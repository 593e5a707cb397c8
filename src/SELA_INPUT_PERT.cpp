// Writers of the working copies of the lunar observation files and the SRF
// file.
#include "SELA_INPUT_PERT.h"

#include <netcdf.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_const_PERT.h"

int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_OBS_PERT";

    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_PERT_data) + pcFile_Name, NC_WRITE)) return 1;
    const int iNC_id = stStep.Id();

    // X, Y, Z into elements 0, 1, 2 of sat_pos: one sum for the step.
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NC_DOUBLE).Rank(1),
                         "Problem in the overwriting of the variable sat_pos of the NetCDF file ", [&](int iId) {
                             const double dPos[3] = {pstROLO_INPUTS->dX_Sat, pstROLO_INPUTS->dY_Sat,
                                                     pstROLO_INPUTS->dZ_Sat};
                             int iStatus = NC_NOERR;
                             for (std::size_t k = 0; k < 3; k++) {
                                 const std::size_t iStart[1] = {k};
                                 const std::size_t iCount[1] = {1};
                                 iStatus += nc_put_vara_double(iNC_id, iId, iStart, iCount, &dPos[k]);
                             }
                             return iStatus;
                         }))
        return 1;

    if (stStep.CloseFailed("Problem in closing the NetCDF file ")) return 1;
    return 0;
}

int SELA_INPUT_OVERW_SRF_PERT(const std::string &pcFile_Name, const stList_Chans *pstList_Chans)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_SRF_PERT";

    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_PERT_SRF) + pcFile_Name, NC_WRITE)) return 1;
    const int iNC_id = stStep.Id();

    int iDim_Channel = -1;
    std::size_t iChans = 0;
    if (stStep.DimFailed("channel", &iChans, "Problem in the reading of the dimension channel from the NetCDF file ",
                         &iDim_Channel))
        return 1;

    // The targets: doubles of (sample, channel).
    const NcVarRule stTarget = NcVarRule::Of(NC_DOUBLE).Rank(2, iDim_Channel);
    int iVAR_id_wavelength = -1;
    if (stStep.FindFailed("wavelength", stTarget,
                          "Problem in the reading of the variable wavelength from the NetCDF file ",
                          &iVAR_id_wavelength))
        return 1;
    int iVAR_id_SRF = -1;
    if (stStep.FindFailed("srf", stTarget, "Problem in the reading of the variable srf from the NetCDF file ",
                          &iVAR_id_SRF))
        return 1;

    // A list never offers more channels than it holds.
    const std::size_t iList_Num = std::min(static_cast<std::size_t>(std::max(pstList_Chans->iChan_Num, 0)),
                                           pstList_Chans->ppstChannel.size());

    // Identifiers of the file channels, read once in one call (only when
    // something may be written). The rule makes the variable one value per
    // channel.
    std::vector<std::string> vChan_Ids;
    if (iList_Num > 0 && iChans > 0) {
        if (stStep.VarFailed("channel_id", NcVarRule::Of(NC_STRING).Rank(1, iDim_Channel),
                             "Problem in the reading of the variable channel_id from the NetCDF file ",
                             [&](int iId) { return SELA_NCDF_GET_ALL_STRINGS(iNC_id, iId, &vChan_Ids); }))
            return 1;
        vChan_Ids.resize(iChans);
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
            const auto Put = [&](int iVar_id, const std::vector<double> &vValues) {
                return iNum > 0 ? nc_put_vara_double(iNC_id, iVar_id, iStart, iCount, vValues.data()) : NC_NOERR;
            };
            if (stStep.Failed(bConsistent ? Put(iVAR_id_wavelength, stChan.pdChan_Lambda_SRF) : NC_EINVAL,
                              "Problem in the overwriting of the variable wavelength of the NetCDF file "))
                return 1;
            if (stStep.Failed(Put(iVAR_id_SRF, stChan.pdChan_SRF),
                              "Problem in the overwriting of the variable srf of the NetCDF file "))
                return 1;
        }
    }

    if (stStep.CloseFailed("Problem in closing the NetCDF file ")) return 1;
    return 0;
}
