// Writers of the working copies of the lunar observation files and the SRF
// file.
#include "SELA_INPUT_PERT.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_const_PERT.h"

namespace {

// Whether a variable of type T holds the value d as the library converts it:
// within T's range, and whole for an integer type (the library would cut the
// fraction off without a word).
template <typename T>
bool HoldsValue(double d)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(d) || std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max());
    else
        return std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
               d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
}

// The status of writing the n values pdValues to the numeric variable
// iVar_id, checked before anything is written: NC_ERANGE (-60) when the
// variable's type cannot hold one of them (the library would write a fill
// or wrapped value, or the value cut to a whole one), the library's status
// when the type cannot be inquired, else NC_NOERR.
int FitStatus(int iNC_id, int iVar_id, const double *pdValues, std::size_t n)
{
    nc_type iType = NC_NAT;
    const int iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus != NC_NOERR || iType == NC_DOUBLE) return iStatus;
    bool (*pfHolds)(double) = nullptr;
    switch (iType) {
    case NC_FLOAT: pfHolds = HoldsValue<float>; break;
    case NC_BYTE: pfHolds = HoldsValue<std::int8_t>; break;
    case NC_UBYTE: pfHolds = HoldsValue<std::uint8_t>; break;
    case NC_SHORT: pfHolds = HoldsValue<std::int16_t>; break;
    case NC_USHORT: pfHolds = HoldsValue<std::uint16_t>; break;
    case NC_INT: pfHolds = HoldsValue<std::int32_t>; break;
    case NC_UINT: pfHolds = HoldsValue<std::uint32_t>; break;
    case NC_INT64: pfHolds = HoldsValue<std::int64_t>; break;
    case NC_UINT64: pfHolds = HoldsValue<std::uint64_t>; break;
    default: return NC_NOERR;  // not numeric: the variable's rule refuses it
    }
    return std::all_of(pdValues, pdValues + n, pfHolds) ? NC_NOERR : NC_ERANGE;
}

}  // namespace

int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_OBS_PERT";

    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_PERT_data) + pcFile_Name, NC_WRITE)) return 1;
    const int iNC_id = stStep.Id();

    // X, Y, Z into elements 0, 1, 2 of sat_pos: one sum for the step. Any
    // numeric type the reader takes, the library converting.
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1),
                         "Problem in the overwriting of the variable sat_pos of the NetCDF file ", [&](int iId) {
                             const double dPos[3] = {pstROLO_INPUTS->dX_Sat, pstROLO_INPUTS->dY_Sat,
                                                     pstROLO_INPUTS->dZ_Sat};
                             int iStatus = FitStatus(iNC_id, iId, dPos, 3);
                             if (iStatus != NC_NOERR) return iStatus;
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

    // The targets: (sample, channel) of any numeric type the reader takes,
    // the library converting each double written to the variable's type.
    const NcVarRule stTarget = NcVarRule::Of(NcKind::Numeric).Rank(2, iDim_Channel);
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
            // that claims more samples than it holds is refused, and so is a
            // channel whose values the variables' types cannot hold, before
            // either variable is written.
            const int iNum = stChan.iChan_Lambda_Num;
            const bool bConsistent = iNum >= 0 && static_cast<std::size_t>(iNum) <= stChan.pdChan_Lambda_SRF.size() &&
                                     static_cast<std::size_t>(iNum) <= stChan.pdChan_SRF.size();
            const std::size_t iStart[2] = {0, iChan_Cycle_File};
            const std::size_t iCount[2] = {bConsistent ? static_cast<std::size_t>(iNum) : 0, 1};
            const auto Put = [&](int iVar_id, const std::vector<double> &vValues) {
                return iNum > 0 ? nc_put_vara_double(iNC_id, iVar_id, iStart, iCount, vValues.data()) : NC_NOERR;
            };
            const auto Fit = [&](int iVar_id, const std::vector<double> &vValues) {
                return FitStatus(iNC_id, iVar_id, vValues.data(), iCount[0]);
            };
            const char cOverw_Wavelength[] = "Problem in the overwriting of the variable wavelength of the NetCDF file ";
            const char cOverw_SRF[] = "Problem in the overwriting of the variable srf of the NetCDF file ";
            if (stStep.Failed(bConsistent ? Fit(iVAR_id_wavelength, stChan.pdChan_Lambda_SRF) : NC_EINVAL,
                              cOverw_Wavelength) ||
                stStep.Failed(Fit(iVAR_id_SRF, stChan.pdChan_SRF), cOverw_SRF))
                return 1;
            if (stStep.Failed(Put(iVAR_id_wavelength, stChan.pdChan_Lambda_SRF), cOverw_Wavelength)) return 1;
            if (stStep.Failed(Put(iVAR_id_SRF, stChan.pdChan_SRF), cOverw_SRF)) return 1;
        }
    }

    if (stStep.CloseFailed("Problem in closing the NetCDF file ")) return 1;
    return 0;
}
