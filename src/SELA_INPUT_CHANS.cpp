// The SRF file reader: the channels to calibrate of an instrument.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_REPORT.h"
#include "SELA_const.h"
#include "misc.h"

namespace {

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
           stStep.PackedFailed(iVar_id, pcName, stMessage);
}

const char cRoutine_Chans[] = "SELA_INPUT_READ_CHANS";

// SELA_INPUT_READ_CHANS on the steps stStep; *piChans and *piSamples get the
// lengths of "channel" and "sample" once read and checked.
int ReadChans(NcSteps &stStep, const std::string &pcNCDFSRF_Name, stList_Chans *pstList_Chans, std::size_t *piChans,
              std::size_t *piSamples)
{
    const char *const cRoutine = cRoutine_Chans;
    const double dROLO_range[2] = {0.3, 2.5};

    if (stStep.OpenFailed(std::string(cDirectory_SELA_SRF) + pcNCDFSRF_Name, NC_NOWRITE)) return 1;
    const int iNC_id = stStep.Id();

    // WMO codes of the satellite and the instrument.
    int iWMO_Sat = 0;
    int iWMO_Instr = 0;
    if (stStep.Failed(SELA_NCDF_GET_ONE_ATT(iNC_id, NC_GLOBAL, "wmo_satellite_code", &iWMO_Sat),
                      "Problem in the reading of the global attribute wmo_satellite_code from the NetCDF file "))
        return 1;
    if (stStep.Failed(
            SELA_NCDF_GET_ONE_ATT(iNC_id, NC_GLOBAL, "wmo_satellite_instrument_code", &iWMO_Instr),
            "Problem in the reading of the global attribute wmo_satellite_instrument_code from the NetCDF file "))
        return 1;
    char cWMO_Instr_Code[32] = {};
    std::snprintf(cWMO_Instr_Code, sizeof cWMO_Instr_Code, "(%ld,%ld)", static_cast<long>(iWMO_Sat),
                  static_cast<long>(iWMO_Instr));

    // Satellite and instrument names: ...,satellite+instrument_...
    const std::size_t iComma = pcNCDFSRF_Name.rfind(',');
    const std::size_t iPlus = pcNCDFSRF_Name.rfind('+');
    const std::size_t iUnderscore =
        (iPlus == std::string::npos) ? std::string::npos : pcNCDFSRF_Name.find('_', iPlus + 1);
    if (iComma == std::string::npos || iPlus == std::string::npos || iPlus < iComma ||
        iUnderscore == std::string::npos) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "The SRF file name does not read ...,satellite+instrument_...: " + pcNCDFSRF_Name);
        return 1;
    }
    const std::string cSat = pcNCDFSRF_Name.substr(iComma + 1, iPlus - iComma - 1);
    const std::string cInstr = pcNCDFSRF_Name.substr(iPlus + 1, iUnderscore - iPlus - 1);
    if (!name_is_safe_file_part(cSat) || !name_is_safe_file_part(cInstr)) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine, "The satellite or instrument name of the SRF file cannot name a file: " + pcNCDFSRF_Name);
        return 1;
    }

    // Dimensions, each refused beyond its limit at its own step, and the
    // values of all channels' columns beyond theirs at the step of "sample".
    int iDim_Channel = -1;
    int iDim_Sample = -1;
    std::size_t iChans = 0;
    std::size_t iSamples = 0;
    if (stStep.DimFailed("channel", &iChans, "Problem in the reading of the dimension channel from the NetCDF file ",
                         &iDim_Channel) ||
        stStep.LengthFailed({"channel", iChans}, iMax_Channels))
        return 1;
    *piChans = iChans;
    if (stStep.DimFailed("sample", &iSamples, "Problem in the reading of the dimension sample from the NetCDF file ",
                         &iDim_Sample) ||
        stStep.LengthFailed({"sample", iSamples}, iMax_Samples) ||
        stStep.ProductFailed({{"channel", iChans}, {"sample", iSamples}}, iMax_SRF_Values))
        return 1;
    *piSamples = iSamples;

    // First pass: which channels lie in the model's range, and with how many
    // samples: the leading run of positive wavelengths. A file without
    // samples has no channel to calibrate. The last positive finite
    // wavelength after the run, when there is one, is kept for the line
    // that names the samples left out (a 0 or a NaN may as well be the fill
    // after a channel's last sample, which needs no line).
    std::vector<int> iChan_Flag(iChans, 0);
    std::vector<std::size_t> iChans_Lambda_Num(iChans, 0);
    std::vector<std::size_t> iChans_Last_Left_Out(iChans, 0);
    if (iSamples > 0) {
        std::vector<double> vWork(iSamples);
        for (std::size_t c = 0; c < iChans; c++) {
            if (SrfColumnFailed(stStep, "wavelength", iDim_Sample, iDim_Channel, c, iSamples, vWork.data())) return 1;
            if (!(vWork[0] >= dROLO_range[0])) continue;  // also refuses a NaN
            std::size_t n = 1;
            while (n < iSamples && vWork[n] > 0.0) n++;
            if (vWork[n - 1] > dROLO_range[1]) continue;
            iChan_Flag[c] = 1;
            iChans_Lambda_Num[c] = n;
            for (std::size_t k = iSamples - 1; k > n; k--)
                if (vWork[k] > 0.0 && std::isfinite(vWork[k])) {
                    iChans_Last_Left_Out[c] = k;
                    break;
                }
        }
    }

    int iChan_Num = 0;
    for (const int iFlag : iChan_Flag) iChan_Num += iFlag;
    if (iChan_Num == 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot find channels to calibrate\n");
        return 1;
    }
    char cTotal[64] = {};
    std::snprintf(cTotal, sizeof cTotal, "Total number of channels to calibrate: %2i", iChan_Num);
    SELA_REPORT_PRINT_MESSAGE(cRoutine, cTotal);

    pstList_Chans->pcSat = cSat;
    pstList_Chans->pcInstr = cInstr;
    pstList_Chans->pcWMO_Instr_Code = cWMO_Instr_Code;
    pstList_Chans->iChan_Num = iChan_Num;
    pstList_Chans->ppstChannel.clear();
    pstList_Chans->ppstChannel.reserve(static_cast<std::size_t>(iChan_Num));

    // The channel identifiers, read in one call (there is a channel to
    // calibrate, so the file has channels). The library gives a string's
    // length only with the string itself: each id is read whole, then
    // checked against its limit below.
    std::vector<std::string> vChan_Ids;
    if (stStep.VarFailed("channel_id", NcVarRule::Of(NcKind::String).Dims({iDim_Channel}),
                         "Problem in the reading of the variable channel_id from the NetCDF file ",
                         [&](int iId) { return SELA_NCDF_GET_ALL_STRINGS(iNC_id, iId, &vChan_Ids); }))
        return 1;

    // Second pass: the channels to calibrate, in file order.
    for (std::size_t c = 0; c < iChans; c++) {
        if (iChan_Flag[c] == 0) continue;
        stChannel stChan;
        SELA_INIT_STRUCT_CHANNEL(&stChan);
        stChan.pcChan_Name = vChan_Ids[c];
        if (stChan.pcChan_Name.size() > iMax_Name_Length) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The channel_id at index %zu of the NetCDF file %s has "
                                                              "%zu characters, beyond the limit of %zu",
                                                              c, stStep.Path().c_str(), stChan.pcChan_Name.size(),
                                                              iMax_Name_Length));
            return 1;
        }
        if (stChan.pcChan_Name.empty()) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The channel to calibrate at index " + std::to_string(c) +
                                                    " of the SRF file has an empty channel_id");
            return 1;
        }
        if (!name_is_safe_file_part(stChan.pcChan_Name)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                      "The channel name of the SRF file cannot name a file: " + stChan.pcChan_Name);
            return 1;
        }

        if (stStep.VarFailed(
                "channel", NcVarRule::Of(NcKind::Numeric).Dims({iDim_Channel}),
                "Problem in the reading of the variable channel from the NetCDF file ",
                [&](int iId) { return SELA_NCDF_GET_ONE_VALUE(iNC_id, iId, c, &stChan.dChan_Lambda); }))
            return 1;

        const std::size_t n = iChans_Lambda_Num[c];
        stChan.iChan_Lambda_Num = static_cast<int>(n);
        stChan.pdChan_Lambda_SRF.assign(n, 0.0);
        if (SrfColumnFailed(stStep, "wavelength", iDim_Sample, iDim_Channel, c, n, stChan.pdChan_Lambda_SRF.data()))
            return 1;
        stChan.pdChan_SRF.assign(n, 0.0);
        if (SrfColumnFailed(stStep, "srf", iDim_Sample, iDim_Channel, c, n, stChan.pdChan_SRF.data())) return 1;
        // An infinite wavelength inside the leading positive run, or a
        // response that is not a number, would turn the model's tables into
        // NaN: such a channel is refused.
        const auto IsFinite = [](double d) { return std::isfinite(d); };
        if (!std::all_of(stChan.pdChan_Lambda_SRF.begin(), stChan.pdChan_Lambda_SRF.end(), IsFinite) ||
            !std::all_of(stChan.pdChan_SRF.begin(), stChan.pdChan_SRF.end(), IsFinite)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The SRF of the channel " + stChan.pcChan_Name +
                                                    " holds a wavelength or response that is not a finite number");
            return 1;
        }

        // Wavelengths after the one that ended the run are not read: the
        // line says so when valid ones follow it.
        if (iChans_Last_Left_Out[c] > n)
            SELA_REPORT_PRINT_MESSAGE(
                cRoutine, string_printf("The samples at indexes %zu to %zu of the channel %s of the SRF file %s are "
                                        "left out: the wavelength at index %zu is not a positive number",
                                        n, iChans_Last_Left_Out[c], stChan.pcChan_Name.c_str(),
                                        stStep.Path().c_str(), n));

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
