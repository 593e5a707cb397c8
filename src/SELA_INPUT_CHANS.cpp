// The SRF file reader: the channels to calibrate of an instrument.
#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_IDS.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_REPORT.h"
#include "SELA_const.h"
#include "misc.h"

namespace {

// The n values pdValues just read from the variable iVar_id (pcName) as the
// file states them: a signed integer variable whose _Unsigned attribute is
// "true" holds unsigned values, its negative values being those less
// 2^bits; any other type is read as it is. An _Unsigned the reader cannot
// take fails the step (NcSteps::UnsignedFailed). True on a failure.
bool UnsignedFailed(const NcSteps &stStep, int iVar_id, const char *pcName, const NcMessage &stMessage,
                    double *pdValues, std::size_t n)
{
    int iBits = 0;
    if (stStep.UnsignedFailed(iVar_id, pcName, stMessage, &iBits)) return true;
    for (std::size_t k = 0; k < n; k++) pdValues[k] = SELA_NCDF_AS_UNSIGNED(pdValues[k], iBits);
    return false;
}

// Reads the first n values of column c of the (sample, channel) variable
// pcName ("wavelength" or "srf") of the SRF file into pdValues: one step. A
// packed variable is refused: its values would be used raw.
bool SrfColumnFailed(const NcSteps &stStep, const char *pcName, int iDim_Sample, int iDim_Channel, std::size_t c,
                     std::size_t n, double *pdValues)
{
    const NcMessage stMessage("Problem in the reading of the variable ", pcName, " from the NetCDF file ");
    int iVar_id = -1;
    return stStep.VarFailed(pcName, NcVarRule::Of(NcKind::Numeric).Dims({iDim_Sample, iDim_Channel}), stMessage,
                            [&](int iId) {
                                const std::size_t iStart[2] = {0, c};
                                const std::size_t iCount[2] = {n, 1};
                                return nc_get_vara_double(stStep.Id(), iId, iStart, iCount, pdValues);
                            },
                            &iVar_id) ||
           stStep.PackedFailed(iVar_id, pcName, stMessage) ||
           UnsignedFailed(stStep, iVar_id, pcName, stMessage, pdValues, n);
}

const char cRoutine_Chans[] = "SELA_INPUT_READ_CHANS";

// The range of the lunar model, in micrometres.
const double dROLO_range[2] = {0.3, 2.5};

// The dimensions of the SRF file.
struct stSrf_Dims {
    int iDim_Channel = -1;
    int iDim_Sample = -1;
    std::size_t iChans = 0;
    std::size_t iSamples = 0;
};

// What the first pass found of one channel: whether it lies in the model's
// range (iFlag), the length of its leading run of positive wavelengths, and
// the index of the last positive finite wavelength after that run (0: none).
struct stSrf_Run {
    int iFlag = 0;
    std::size_t iLambda_Num = 0;
    std::size_t iLast_Left_Out = 0;
};

// The WMO codes of the satellite and the instrument as "(sat,instr)" into
// *pcWMO_Instr_Code: two steps.
bool WmoCodesFailed(const NcSteps &stStep, std::string *pcWMO_Instr_Code)
{
    int iWMO_Sat = 0;
    int iWMO_Instr = 0;
    if (stStep.Failed(SELA_NCDF_GET_ONE_ATT(stStep.Id(), NC_GLOBAL, "wmo_satellite_code", &iWMO_Sat),
                      "Problem in the reading of the global attribute wmo_satellite_code from the NetCDF file "))
        return true;
    if (stStep.Failed(
            SELA_NCDF_GET_ONE_ATT(stStep.Id(), NC_GLOBAL, "wmo_satellite_instrument_code", &iWMO_Instr),
            "Problem in the reading of the global attribute wmo_satellite_instrument_code from the NetCDF file "))
        return true;
    char cWMO_Instr_Code[32] = {};
    std::snprintf(cWMO_Instr_Code, sizeof cWMO_Instr_Code, "(%ld,%ld)", static_cast<long>(iWMO_Sat),
                  static_cast<long>(iWMO_Instr));
    *pcWMO_Instr_Code = cWMO_Instr_Code;
    return false;
}

// The satellite and instrument names from the file name
// ...,satellite+instrument_..., each of which must be able to name a file.
bool SatInstrNamesFailed(const std::string &pcNCDFSRF_Name, std::string *pcSat, std::string *pcInstr)
{
    const std::size_t iComma = pcNCDFSRF_Name.rfind(',');
    const std::size_t iPlus = pcNCDFSRF_Name.rfind('+');
    const std::size_t iUnderscore =
        (iPlus == std::string::npos) ? std::string::npos : pcNCDFSRF_Name.find('_', iPlus + 1);
    if (iComma == std::string::npos || iPlus == std::string::npos || iPlus < iComma ||
        iUnderscore == std::string::npos) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Chans,
                                  "The SRF file name does not read ...,satellite+instrument_...: " + pcNCDFSRF_Name);
        return true;
    }
    *pcSat = pcNCDFSRF_Name.substr(iComma + 1, iPlus - iComma - 1);
    *pcInstr = pcNCDFSRF_Name.substr(iPlus + 1, iUnderscore - iPlus - 1);
    if (!name_is_safe_file_part(*pcSat) || !name_is_safe_file_part(*pcInstr)) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine_Chans, "The satellite or instrument name of the SRF file cannot name a file: " + pcNCDFSRF_Name);
        return true;
    }
    return false;
}

// The dimensions "channel" and "sample", each refused beyond its limit at its
// own step, and the values of all channels' columns beyond theirs at the
// step of "sample". *piChans and *piSamples get each length once checked.
bool SrfDimsFailed(const NcSteps &stStep, stSrf_Dims *pstDims, std::size_t *piChans, std::size_t *piSamples)
{
    stSrf_Dims &d = *pstDims;
    if (stStep.DimFailed("channel", &d.iChans, "Problem in the reading of the dimension channel from the NetCDF file ",
                         &d.iDim_Channel) ||
        stStep.LengthFailed({"channel", d.iChans}, iMax_Channels))
        return true;
    *piChans = d.iChans;
    if (stStep.DimFailed("sample", &d.iSamples, "Problem in the reading of the dimension sample from the NetCDF file ",
                         &d.iDim_Sample) ||
        stStep.LengthFailed({"sample", d.iSamples}, iMax_Samples) ||
        stStep.ProductFailed({{"channel", d.iChans}, {"sample", d.iSamples}}, iMax_SRF_Values))
        return true;
    *piSamples = d.iSamples;
    return false;
}

// First pass: which channels lie in the model's range, and with how many
// samples: the leading run of positive wavelengths. A file without samples
// has no channel to calibrate. The last positive finite wavelength after the
// run, when there is one, is kept for the line that names the samples left
// out (a 0 or a NaN may as well be the fill after a channel's last sample,
// which needs no line).
bool ChannelRunsFailed(const NcSteps &stStep, const stSrf_Dims &d, std::vector<stSrf_Run> *pvRuns)
{
    pvRuns->assign(d.iChans, stSrf_Run{});
    if (d.iSamples == 0) return false;
    std::vector<double> vWork(d.iSamples);
    for (std::size_t c = 0; c < d.iChans; c++) {
        if (SrfColumnFailed(stStep, "wavelength", d.iDim_Sample, d.iDim_Channel, c, d.iSamples, vWork.data()))
            return true;
        if (!(vWork[0] >= dROLO_range[0])) continue;  // also refuses a NaN
        std::size_t n = 1;
        while (n < d.iSamples && vWork[n] > 0.0) n++;
        if (vWork[n - 1] > dROLO_range[1]) continue;
        stSrf_Run &stRun = (*pvRuns)[c];
        stRun.iFlag = 1;
        stRun.iLambda_Num = n;
        for (std::size_t k = d.iSamples - 1; k > n; k--)
            if (vWork[k] > 0.0 && std::isfinite(vWork[k])) {
                stRun.iLast_Left_Out = k;
                break;
            }
    }
    return false;
}

// The channel identifiers, read in one call (there is a channel to
// calibrate, so the file has channels), each without the blanks around it.
// The library gives a string's length only with the string itself: each id
// is read whole, then checked against its limit by its channel. Only a
// netCDF-4 file holds strings: an identifier of another type is refused
// with the line naming the file and what the reader needs; so are HDF5
// fixed-length strings the HDF5 library cannot read.
bool ChannelIdsFailed(const NcSteps &stStep, const stSrf_Dims &d, std::vector<std::string> *pvChan_Ids)
{
    const NcMessage stMessage = "Problem in the reading of the variable channel_id from the NetCDF file ";
    int iVar_id = -1;
    std::string sReason;
    const int iStatus = SELA_NCDF_VAR_STATUS(
        stStep.Id(), "channel_id", NcVarRule::Of(NcKind::String).Dims({d.iDim_Channel}), &iVar_id, [&](int iId) {
            return SELA_INPUT_GET_IDS(stStep.Id(), iId, stStep.Path(), "channel_id", pvChan_Ids, &sReason);
        });
    if (!sReason.empty())
        return stStep.FailedWithReason(iStatus, stMessage,
                                       iStatus != NC_EHDFERR
                                           ? sReason
                                           : sReason + ": the reader needs channel_id(channel) as netCDF strings "
                                                       "or HDF5 strings of fixed or variable length");
    nc_type iType = NC_NAT;
    char cType[NC_MAX_NAME + 1] = {};
    if (iStatus == NC_EBADTYPE && nc_inq_vartype(stStep.Id(), iVar_id, &iType) == NC_NOERR &&
        nc_inq_type(stStep.Id(), iType, cType, nullptr) == NC_NOERR)
        return stStep.FailedWithReason(iStatus, stMessage,
                                       std::string("channel_id is of type ") + cType +
                                           ": the reader needs channel_id(channel) of type string, which only a "
                                           "netCDF-4 file can hold");
    return stStep.Failed(iStatus, stMessage);
}

// The channel to calibrate at column c with its identifier sChan_Id and
// its first pass stRun into *pstChan: the identifier checked, then its
// central wavelength, its wavelengths and responses read (each a step).
bool ChannelFailed(const NcSteps &stStep, const stSrf_Dims &d, std::size_t c, const stSrf_Run &stRun,
                   const std::string &sChan_Id, stChannel *pstChan)
{
    stChannel &stChan = *pstChan;
    SELA_INIT_STRUCT_CHANNEL(&stChan);
    stChan.pcChan_Name = sChan_Id;
    if (stChan.pcChan_Name.size() > iMax_Name_Length) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Chans,
                                  string_printf("The channel_id at index %zu of the NetCDF file %s has "
                                                "%zu characters, beyond the limit of %zu",
                                                c, stStep.Path().c_str(), stChan.pcChan_Name.size(), iMax_Name_Length));
        return true;
    }
    if (stChan.pcChan_Name.empty())
        return stStep.Refused(NC_EINVAL,
                              "The channel to calibrate at index " + std::to_string(c) +
                                  " of the SRF file has an empty channel_id",
                              "the channel_id at index " + std::to_string(c) + " is empty: it names no channel");
    if (!name_is_safe_file_part(stChan.pcChan_Name))
        return stStep.Refused(
            NC_EINVAL, "The channel name of the SRF file cannot name a file: " + stChan.pcChan_Name,
            "the channel_id at index " + std::to_string(c) +
                " cannot be part of a file name (it holds a /, a control character, or is . or ..)");

    const NcMessage stChannel_Message = "Problem in the reading of the variable channel from the NetCDF file ";
    int iVar_Channel = -1;
    if (stStep.VarFailed("channel", NcVarRule::Of(NcKind::Numeric).Dims({d.iDim_Channel}), stChannel_Message,
                         [&](int iId) { return SELA_NCDF_GET_ONE_VALUE(stStep.Id(), iId, c, &stChan.dChan_Lambda); },
                         &iVar_Channel) ||
        UnsignedFailed(stStep, iVar_Channel, "channel", stChannel_Message, &stChan.dChan_Lambda, 1))
        return true;

    const std::size_t n = stRun.iLambda_Num;
    stChan.iChan_Lambda_Num = static_cast<int>(n);
    stChan.pdChan_Lambda_SRF.assign(n, 0.0);
    if (SrfColumnFailed(stStep, "wavelength", d.iDim_Sample, d.iDim_Channel, c, n, stChan.pdChan_Lambda_SRF.data()))
        return true;
    stChan.pdChan_SRF.assign(n, 0.0);
    if (SrfColumnFailed(stStep, "srf", d.iDim_Sample, d.iDim_Channel, c, n, stChan.pdChan_SRF.data())) return true;
    // An infinite wavelength inside the leading positive run, or a response
    // that is not a number, would turn the model's tables into NaN: such a
    // channel is refused.
    const auto IsFinite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(stChan.pdChan_Lambda_SRF.begin(), stChan.pdChan_Lambda_SRF.end(), IsFinite) ||
        !std::all_of(stChan.pdChan_SRF.begin(), stChan.pdChan_SRF.end(), IsFinite))
        return stStep.Refused(NC_EINVAL,
                              "The SRF of the channel " + stChan.pcChan_Name +
                                  " holds a wavelength or response that is not a finite number",
                              "the wavelength or srf column at index " + std::to_string(c) +
                                  " holds an infinite value or a NaN among its samples to calibrate");

    // Wavelengths after the one that ended the run are not read: the line
    // says so when valid ones follow it.
    if (stRun.iLast_Left_Out > n)
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine_Chans,
            string_printf("The samples at indexes %zu to %zu of the channel %s of the SRF file %s are left out: the "
                          "wavelength at index %zu is not a positive number",
                          n, stRun.iLast_Left_Out, stChan.pcChan_Name.c_str(), stStep.Path().c_str(), n));
    return false;
}

// SELA_INPUT_READ_CHANS on the steps stStep; *piChans and *piSamples get the
// lengths of "channel" and "sample" once read and checked.
int ReadChans(NcSteps &stStep, const std::string &pcNCDFSRF_Name, stList_Chans *pstList_Chans, std::size_t *piChans,
              std::size_t *piSamples)
{
    if (stStep.OpenFailed(std::string(cDirectory_SELA_SRF) + pcNCDFSRF_Name, NC_NOWRITE)) return 1;

    std::string cWMO_Instr_Code;
    if (WmoCodesFailed(stStep, &cWMO_Instr_Code)) return 1;
    std::string cSat;
    std::string cInstr;
    if (SatInstrNamesFailed(pcNCDFSRF_Name, &cSat, &cInstr)) return 1;
    stSrf_Dims stDims;
    if (SrfDimsFailed(stStep, &stDims, piChans, piSamples)) return 1;
    std::vector<stSrf_Run> vRuns;
    if (ChannelRunsFailed(stStep, stDims, &vRuns)) return 1;

    int iChan_Num = 0;
    for (const stSrf_Run &stRun : vRuns) iChan_Num += stRun.iFlag;
    if (iChan_Num == 0) {
        stStep.Refused(NC_EINVAL, "Cannot find channels to calibrate",
                       stDims.iSamples == 0
                           ? std::string("the file has no sample")
                           : string_printf("no channel has a leading run of positive wavelengths within %.1f to %.1f "
                                           "um (the range of the lunar model)",
                                           dROLO_range[0], dROLO_range[1]));
        return 1;
    }
    char cTotal[64] = {};
    std::snprintf(cTotal, sizeof cTotal, "Total number of channels to calibrate: %2i", iChan_Num);
    SELA_REPORT_PRINT_MESSAGE(cRoutine_Chans, cTotal);

    pstList_Chans->pcSat = cSat;
    pstList_Chans->pcInstr = cInstr;
    pstList_Chans->pcWMO_Instr_Code = cWMO_Instr_Code;
    pstList_Chans->iChan_Num = iChan_Num;
    pstList_Chans->ppstChannel.clear();
    pstList_Chans->ppstChannel.reserve(static_cast<std::size_t>(iChan_Num));

    std::vector<std::string> vChan_Ids;
    if (ChannelIdsFailed(stStep, stDims, &vChan_Ids)) return 1;

    // Second pass: the channels to calibrate, in file order.
    for (std::size_t c = 0; c < stDims.iChans; c++) {
        if (vRuns[c].iFlag == 0) continue;
        stChannel stChan;
        if (ChannelFailed(stStep, stDims, c, vRuns[c], vChan_Ids[c], &stChan)) return 1;
        pstList_Chans->ppstChannel.push_back(std::move(stChan));
    }

    if (stStep.CloseFailed("Problem in closing of the NetCDF file ")) return 1;
    return 0;
}

}  // namespace

int SELA_INPUT_READ_CHANS(const std::string &pcNCDFSRF_Name, stList_Chans *pstList_Chans)
{
    NcSteps stStep(cRoutine_Chans);
    std::size_t iChans = 0;
    std::size_t iSamples = 0;
    try {
        return ReadChans(stStep, pcNCDFSRF_Name, pstList_Chans, &iChans, &iSamples);
    } catch (const std::bad_alloc &) {
        stStep.Refused(NC_ENOMEM,
                       SELA_NCDF_MEMORY_MESSAGE(stStep.Path(), {{"channel", iChans}, {"sample", iSamples}}));
        return 1;
    }
}
