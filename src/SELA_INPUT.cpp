// Input files of a run: directory listing, SRF file reader, lunar observation
// file readers.
#include "SELA_INPUT.h"

#include <dirent.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_REPORT.h"
#include "SELA_const.h"
#include "misc.h"

namespace {

// Closes a directory stream on every return.
class DirStream {
public:
    explicit DirStream(const std::string &cDirectory) : pDir_(opendir(cDirectory.c_str())) {}
    DirStream(const DirStream &) = delete;
    DirStream &operator=(const DirStream &) = delete;
    ~DirStream()
    {
        if (pDir_ != nullptr) closedir(pDir_);
    }
    DIR *Get() const { return pDir_; }

private:
    DIR *pDir_;
};

// Reads the first n values of column c of the (sample, channel) variable
// pcName ("wavelength" or "srf") of the SRF file into pdValues: one step.
bool SrfColumnFailed(const NcSteps &stStep, const char *pcName, int iDim_Sample, int iDim_Channel, std::size_t c,
                     std::size_t n, double *pdValues)
{
    return stStep.VarFailed(pcName, NcVarRule::Of(NcKind::Numeric).Dims({iDim_Sample, iDim_Channel}),
                            std::string("Problem in the reading of the variable ") + pcName + " from the NetCDF file ",
                            [&](int iId) {
                                const std::size_t iStart[2] = {0, c};
                                const std::size_t iCount[2] = {n, 1};
                                return nc_get_vara_double(stStep.Id(), iId, iStart, iCount, pdValues);
                            });
}

// Whether a directory entry's name contains the reference text.
bool Matches(const struct dirent *pstEntry, const std::string &cRef_String)
{
    return std::strstr(pstEntry->d_name, cRef_String.c_str()) != nullptr;
}

}  // namespace

int SELA_INPUT_COUNT_FILES(const std::string &cRef_String, const std::string &cDirectory, int *piFiles_Info)
{
    const char cRoutine[] = "SELA_INPUT_COUNT_FILES";
    DirStream stDir(cDirectory);
    if (stDir.Get() == nullptr) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot access the directory " + cDirectory);
        return 1;
    }
    int iFiles_Number = 0;
    int iFiles_Name_Length = 0;
    int iFiles_Name_Length_Ref = 0;
    bool bMixed_Lengths = false;
    while (const struct dirent *pstEntry = readdir(stDir.Get())) {
        if (!Matches(pstEntry, cRef_String)) continue;
        iFiles_Number++;
        iFiles_Name_Length = static_cast<int>(std::strlen(pstEntry->d_name));
        if (iFiles_Number == 1) {
            iFiles_Name_Length_Ref = iFiles_Name_Length;
        } else if (iFiles_Name_Length != iFiles_Name_Length_Ref) {
            piFiles_Info[0] = -1;
            piFiles_Info[1] = -1;
            bMixed_Lengths = true;
        }
    }
    if (!bMixed_Lengths) {
        piFiles_Info[0] = iFiles_Number;
        piFiles_Info[1] = iFiles_Name_Length;
    }
    return 0;
}

int SELA_INPUT_LIST_FILES(const std::string &cRef_String, const std::string &cDirectory,
                          stList_Strings *pstFiles_List)
{
    const char cRoutine[] = "SELA_INPUT_LIST_FILES";
    const std::string cNo_Useful_File = "Cannot find any useful file in the directory " + cDirectory;
    int iFiles_Info[2] = {-1, -1};
    SELA_INPUT_COUNT_FILES(cRef_String, cDirectory, iFiles_Info);
    if (iFiles_Info[0] < 1 && iFiles_Info[1] < 1) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cNo_Useful_File);
        return 1;
    }

    pstFiles_List->iString_Num = iFiles_Info[0];
    pstFiles_List->iString_Length = iFiles_Info[1];
    pstFiles_List->ppcList.assign(static_cast<std::size_t>(iFiles_Info[0]), std::string());

    DirStream stDir(cDirectory);
    if (stDir.Get() == nullptr) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot access the directory " + cDirectory);
        return 1;
    }
    // The directory may have changed since the count: never store more names
    // than counted, and refuse a list with missing names or another length.
    int iStored = 0;
    bool bChanged = false;
    while (const struct dirent *pstEntry = readdir(stDir.Get())) {
        if (!Matches(pstEntry, cRef_String)) continue;
        if (iStored == pstFiles_List->iString_Num ||
            static_cast<int>(std::strlen(pstEntry->d_name)) != pstFiles_List->iString_Length) {
            bChanged = true;
            break;
        }
        pstFiles_List->ppcList[static_cast<std::size_t>(iStored++)] = pstEntry->d_name;
    }
    if (bChanged || iStored != pstFiles_List->iString_Num) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cNo_Useful_File);
        return 1;
    }
    if (iStored >= 2)
        std::sort(pstFiles_List->ppcList.begin(), pstFiles_List->ppcList.end(), string_less);
    return 0;
}

namespace {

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
    // samples. A file without samples has no channel to calibrate.
    std::vector<int> iChan_Flag(iChans, 0);
    std::vector<std::size_t> iChans_Lambda_Num(iChans, 0);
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

    // Second pass: the channels to calibrate, in file order.
    for (std::size_t c = 0; c < iChans; c++) {
        if (iChan_Flag[c] == 0) continue;
        stChannel stChan;
        SELA_INIT_STRUCT_CHANNEL(&stChan);

        if (stStep.VarFailed(
                "channel_id", NcVarRule::Of(NcKind::String).Dims({iDim_Channel}),
                "Problem in the reading of the variable channel_id from the NetCDF file ",
                [&](int iId) { return SELA_NCDF_GET_ONE_STRING(iNC_id, iId, c, &stChan.pcChan_Name); }))
            return 1;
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

namespace {

const char cRoutine_Rolo[] = "SELA_INPUT_READ_ROLO_INPUTS";
const char cRoutine_Obs[] = "SELA_INPUT_READ_OBS";

// The time and position steps of SELA_INPUT_READ_ROLO_INPUTS on its open
// file; the record is filled only when every step succeeded.
bool RoloInputsFailed(const NcSteps &stStep, const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS)
{
    const int iNC_id = stStep.Id();

    // Observation time: exactly one value.
    double dDate = d_FillValue;
    if (stStep.VarFailed("date", NcVarRule::Of(NcKind::Numeric).OneValue(),
                         "Problem in the reading of the variable time_imgt from the NetCDF file ",
                         [&](int iId) { return nc_get_var_double(iNC_id, iId, &dDate); }))
        return true;

    // Satellite position: elements 0 to 2 of a one-dimensional variable.
    double dSat_Pos[3] = {d_FillValue, d_FillValue, d_FillValue};
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1),
                         "Problem in the reading of the variable sat_pos from the NetCDF file ", [&](int iId) {
                             const std::size_t iStart[1] = {0};
                             const std::size_t iCount[1] = {3};
                             return nc_get_vara_double(iNC_id, iId, iStart, iCount, dSat_Pos);
                         }))
        return true;

    // Frame name.
    int iDim_Strlen = -1;
    std::size_t iStrlen = 0;
    if (stStep.DimFailed("sat_ref_strlen", &iStrlen,
                         "Problem in the reading of the variable satref_strlen from the NetCDF file ", &iDim_Strlen) ||
        stStep.LengthFailed({"sat_ref_strlen", iStrlen}, iMax_Name_Length))
        return true;
    std::vector<char> cRef_Frame(iStrlen + 1, '\0');
    if (stStep.VarFailed("sat_pos_ref", NcVarRule::Of(NcKind::Char).Dims({iDim_Strlen}),
                         "Problem in the reading of the variable satpos_ref from the NetCDF file ", [&](int iId) {
                             return iStrlen > 0 ? nc_get_var_text(iNC_id, iId, cRef_Frame.data()) : NC_NOERR;
                         }))
        return true;

    // Calendar text from the 14 characters before the last "_" of the name.
    const std::size_t iLast = pcNCDFImgt_Name.rfind('_');
    if (iLast == std::string::npos || iLast < 14) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Rolo, "The lunar observation file name has no YYYYMMDDhhmmss_ time: " +
                                                     pcNCDFImgt_Name);
        return true;
    }
    const std::string cTime = pcNCDFImgt_Name.substr(iLast - 14, 14);
    const std::string cCalend = cTime.substr(0, 4) + "-" + cTime.substr(4, 2) + "-" + cTime.substr(6, 2) + "T" +
                                cTime.substr(8, 2) + ":" + cTime.substr(10, 2) + ":" + cTime.substr(12, 2);

    pstROLO_INPUTS->dEpoch_Time = dDate;
    pstROLO_INPUTS->pcEpoch_Calend = cCalend;
    pstROLO_INPUTS->dX_Sat = dSat_Pos[0];
    pstROLO_INPUTS->dY_Sat = dSat_Pos[1];
    pstROLO_INPUTS->dZ_Sat = dSat_Pos[2];
    pstROLO_INPUTS->pcRef_Frame = cRef_Frame.data();
    return false;
}

}  // namespace

int SELA_INPUT_READ_ROLO_INPUTS(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS)
{
    NcSteps stStep(cRoutine_Rolo);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_data) + pcNCDFImgt_Name, NC_NOWRITE)) return 1;
    if (RoloInputsFailed(stStep, pcNCDFImgt_Name, pstROLO_INPUTS)) return 1;
    if (stStep.CloseFailed("Problem in closing of the NetCDF file ")) return 1;
    return 0;
}

namespace {

// Reads the optional attribute pcAtt ("scale_factor" or "add_offset") of
// the variable pcVar into *pdValue: *pbPresent is true when it is there
// (status 0) and false when it is absent (-43). Any other status fails the
// step with "Problem in the reading of the variable <pcVar> <pcAtt>
// attribute from the NetCDF file " and that status.
bool OptionalAttFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, const char *pcAtt, double *pdValue,
                       bool *pbPresent)
{
    const int iStatus = SELA_NCDF_GET_ONE_ATT(stStep.Id(), iVar_id, pcAtt, pdValue);
    *pbPresent = iStatus == NC_NOERR;
    if (iStatus == NC_ENOTATT) return false;
    return stStep.Failed(iStatus, std::string("Problem in the reading of the variable ") + pcVar + " " + pcAtt +
                                      " attribute from the NetCDF file ");
}

std::string VarMessage(const char *pcItem)
{
    return std::string("Problem in the reading of the variable ") + pcItem + " from the NetCDF file ";
}

template <typename T>
int GetWhole(int iNC_id, int iVar_id, T *pValues)
{
    if constexpr (std::is_same_v<T, int>)
        return nc_get_var_int(iNC_id, iVar_id, pValues);
    else
        return nc_get_var_double(iNC_id, iVar_id, pValues);
}

template <typename T>
int GetBlock(int iNC_id, int iVar_id, const std::size_t *piStart, const std::size_t *piCount, T *pValues)
{
    if constexpr (std::is_same_v<T, int>)
        return nc_get_vara_int(iNC_id, iVar_id, piStart, piCount, pValues);
    else
        return nc_get_vara_double(iNC_id, iVar_id, piStart, piCount, pValues);
}

// Whether a value read alone with status iStatus was stored: the library
// stores a value it converts out of range (NC_ERANGE) as well.
bool Stored(int iStatus) { return iStatus == NC_NOERR || iStatus == NC_ERANGE; }

// The step of a per-channel numeric variable (dimension "chan"), pcItem
// naming it in the failure line: look-up, check and one read of all its
// values. When that read fails (a value out of the range of T, say), each
// channel's value is read alone, so that each channel meets the status of
// its own read, as the channel reader gives it.
template <typename T>
bool ChanValuesFailed(const NcSteps &stStep, const char *pcName, const char *pcItem, int iDim_Chan,
                      std::size_t iChans, stSELA_OBS_VALUES<T> *pstValues, int *piVar_id)
{
    pstValues->vValues.assign(iChans, T{});
    pstValues->viStatus.clear();
    return stStep.VarFailed(
        pcName, NcVarRule::Of(NcKind::Numeric).Dims({iDim_Chan}), VarMessage(pcItem),
        [&](int iId) {
            if (iChans == 0 || GetWhole(stStep.Id(), iId, pstValues->vValues.data()) == NC_NOERR) return NC_NOERR;
            pstValues->viStatus.assign(iChans, NC_NOERR);
            for (std::size_t c = 0; c < iChans; c++)
                pstValues->viStatus[c] = SELA_NCDF_GET_ONE_VALUE(stStep.Id(), iId, c, &pstValues->vValues[c]);
            return NC_NOERR;
        },
        piVar_id);
}

// The two optional packing attributes of a variable, each its own step.
bool PackingFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, stSELA_OBS_PACKING *pstPacking,
                   SELA_OBS_STEP *peStep, SELA_OBS_STEP eScale, SELA_OBS_STEP eOffset)
{
    *peStep = eScale;
    if (OptionalAttFailed(stStep, iVar_id, pcVar, "scale_factor", &pstPacking->dScale_Factor, &pstPacking->bScale))
        return true;
    *peStep = eOffset;
    return OptionalAttFailed(stStep, iVar_id, pcVar, "add_offset", &pstPacking->dAdd_Offset, &pstPacking->bOffset);
}

// A dimension step of the observation file: look-up, length, and the length
// against its limit. *piLength is set only when the step succeeds.
bool ObsDimFailed(const NcSteps &stStep, const char *pcName, std::size_t iLimit, std::size_t *piLength, int *piDim_id)
{
    std::size_t iLength = 0;
    if (stStep.DimFailed(pcName, &iLength,
                         std::string("Problem in the reading of the dimension ") + pcName + " from the NetCDF file ",
                         piDim_id) ||
        stStep.LengthFailed({pcName, iLength}, iLimit))
        return true;
    *piLength = iLength;
    return false;
}

// Every step of the channel reader after the open that does not depend on
// the channel, on the open dataset of stStep (which keeps its failure), in
// the reader's order; *peStep is the step under way, so the failed one on
// return true. The imagette variables are looked up and checked here; their
// values are read channel by channel (ReadImagette).
bool ObsFileFailed(NcSteps &stStep, stSELA_OBS_FILE *pstFile, SELA_OBS_STEP *peStep)
{
    using Step = SELA_OBS_STEP;
    const int iNC_id = stStep.Id();
    stSELA_OBS_FILE &f = *pstFile;

    // Dimensions, each refused beyond its limit at its own step. The sides'
    // limits keep every product of them far inside a size_t.
    int iDim_Strlen = -1, iDim_Chan = -1, iDim_Col = -1, iDim_Row = -1;
    std::size_t iStrlen = 0;
    *peStep = Step::Dim_Strlen;
    if (ObsDimFailed(stStep, "chan_strlen", iMax_Name_Length, &iStrlen, &iDim_Strlen)) return true;
    *peStep = Step::Dim_Chan;
    if (ObsDimFailed(stStep, "chan", iMax_Channels, &f.iChans, &iDim_Chan)) return true;
    *peStep = Step::Dim_Col;
    if (ObsDimFailed(stStep, "col", iMax_Imagette_Side, &f.iCols, &iDim_Col)) return true;
    *peStep = Step::Dim_Row;
    if (ObsDimFailed(stStep, "row", iMax_Imagette_Side, &f.iRows, &iDim_Row)) return true;

    // Channel names, row i at i * chan_strlen, each up to its first NUL.
    const std::size_t iChans = f.iChans;
    *peStep = Step::Chan_Names;
    if (stStep.ProductFailed({{"chan", iChans}, {"chan_strlen", iStrlen}}, iMax_Name_Block)) return true;
    std::vector<char> cChan_Names(iChans * iStrlen + 1, '\0');
    if (stStep.VarFailed("channel_name", NcVarRule::Of(NcKind::Char).Dims({iDim_Chan, iDim_Strlen}),
                         "Problem in the reading of the variable channel_name from the NetCDF file ", [&](int iId) {
                             return iChans * iStrlen > 0 ? nc_get_var_text(iNC_id, iId, cChan_Names.data()) : NC_NOERR;
                         }))
        return true;
    f.vChan_Names.assign(iChans, std::string());
    std::vector<char> cRow(iStrlen + 1, '\0');
    for (std::size_t i = 0; i < iChans; i++) {
        std::memcpy(cRow.data(), cChan_Names.data() + i * iStrlen, iStrlen);
        f.vChan_Names[i] = cRow.data();
    }
    // A file without channels matches no channel: nothing after the names
    // is ever reached.
    if (iChans == 0) {
        *peStep = Step::None;
        return false;
    }

    // The per-channel values; the variable's id stays in iVar_id for its
    // attributes.
    int iVar_id = -1;
    *peStep = Step::Irr;
    if (ChanValuesFailed(stStep, "irr_obs", "irr_obs", iDim_Chan, iChans, &f.stIrr, &iVar_id)) return true;
    *peStep = Step::DC;
    if (ChanValuesFailed(stStep, "dc_obs", "dc_obs", iDim_Chan, iChans, &f.stDC, &iVar_id)) return true;
    if (PackingFailed(stStep, iVar_id, "dc_obs", &f.stDC_Packing, peStep, Step::DC_Scale, Step::DC_Offset))
        return true;
    *peStep = Step::DC_Off;
    if (ChanValuesFailed(stStep, "dc_obs_offset", "dc_obs_offset", iDim_Chan, iChans, &f.stDC_Off, &iVar_id))
        return true;
    if (PackingFailed(stStep, iVar_id, "dc_obs_offset", &f.stDC_Off_Packing, peStep, Step::DC_Off_Scale,
                      Step::DC_Off_Offset))
        return true;
    *peStep = Step::Pix_Num;
    if (ChanValuesFailed(stStep, "moon_pix_num", "moon_pix_num", iDim_Chan, iChans, &f.stPix_Num, &iVar_id))
        return true;
    *peStep = Step::Pix_SA;
    if (ChanValuesFailed(stStep, "pix_solid_ang", "pix_solid_ang", iDim_Chan, iChans, &f.stPix_SA, &iVar_id))
        return true;
    *peStep = Step::Oversamp;
    if (ChanValuesFailed(stStep, "ovrsamp_fa", "oversamp_fa", iDim_Chan, iChans, &f.stOversamp, &iVar_id))
        return true;
    *peStep = Step::Thld;
    if (ChanValuesFailed(stStep, "moon_pix_thld", "moon_mask_thld", iDim_Chan, iChans, &f.stThld, &iVar_id))
        return true;

    // The imagette variables: look-up and check (their values are read
    // later, channel by channel), then the DC imagette's packing.
    const std::size_t iPixels = f.iRows * f.iCols;
    const std::size_t iChannel_Bytes = iPixels * sizeof(double);
    f.iGroup_Chans = (iChannel_Bytes == 0) ? 1 : std::clamp<std::size_t>(f.iGroup_Budget / iChannel_Bytes, 1, iChans);
    const NcVarRule stImgt = NcVarRule::Of(NcKind::Numeric).Dims({iDim_Row, iDim_Col, iDim_Chan});
    *peStep = Step::Rad;
    if (stStep.FindFailed("rad_obs_imgt", stImgt, VarMessage("rad_obs_imgt"), &f.stImgt_Rad.iVar_id)) return true;
    // From here on a channel reads its radiance imagette before it meets a
    // failed step: the file stays open.
    *peStep = Step::DC_Imgt;
    if (stStep.FindFailed("dc_obs_imgt", stImgt, VarMessage("dc_obs_imgt"), &f.stImgt_DC.iVar_id)) return true;
    if (PackingFailed(stStep, f.stImgt_DC.iVar_id, "dc_obs_imgt", &f.stDC_Imgt_Packing, peStep, Step::DC_Imgt_Scale,
                      Step::DC_Imgt_Offset))
        return true;
    *peStep = Step::None;
    return false;
}

// Starts a record for a new file: the file held before closed, no step
// failed, no dimension read, no imagette group (the buffers keep their
// storage).
void ResetObsFile(stSELA_OBS_FILE *pstFile, const std::string &cPath)
{
    (void)SELA_INPUT_CLOSE_OBS_FILE(pstFile);
    pstFile->eFailed = SELA_OBS_STEP::None;
    pstFile->stFailure = NcFailure{};
    pstFile->cPath = cPath;
    pstFile->iChans = pstFile->iCols = pstFile->iRows = 0;
    pstFile->vChan_Names.clear();
    pstFile->iGroup_Chans = 1;
    pstFile->stImgt_Rad.iVar_id = pstFile->stImgt_DC.iVar_id = -1;
    pstFile->stImgt_Rad.iCount = pstFile->stImgt_DC.iCount = 0;
}

// The line of a file record whose buffers cannot be allocated, with the
// lengths read so far that size them.
std::string ObsMemoryMessage(const stSELA_OBS_FILE &stFile)
{
    return SELA_NCDF_MEMORY_MESSAGE(stFile.cPath,
                                    {{"chan", stFile.iChans}, {"col", stFile.iCols}, {"row", stFile.iRows}});
}

// The steps of the observation file on the dataset stNC, already open; the
// dataset is held by the record when a channel may still read from it.
int ReadOpenObsFile(NcDataset stNC, stSELA_OBS_FILE *pstFile)
{
    NcSteps stStep(cRoutine_Obs, &pstFile->stFailure);
    stStep.Adopt(std::move(stNC), pstFile->cPath);
    SELA_OBS_STEP eStep = SELA_OBS_STEP::None;
    bool bFailed = true;
    try {
        bFailed = ObsFileFailed(stStep, pstFile, &eStep);
    } catch (const std::bad_alloc &) {
        bFailed = stStep.Refused(NC_ENOMEM, ObsMemoryMessage(*pstFile));
    }
    using Step = SELA_OBS_STEP;
    if (eStep == Step::DC_Imgt || eStep == Step::DC_Imgt_Scale || eStep == Step::DC_Imgt_Offset ||
        eStep == Step::None)
        pstFile->stOpen.Hold(std::move(stStep.Dataset()));
    if (!bFailed) return 0;
    pstFile->eFailed = eStep;
    return 1;
}

// Reads channel c of the imagette variable *pstImgt into pOut (iRows x
// iCols values): from the group of channels that holds it, read first when
// it is not the group last read; alone, straight into pOut, when a group
// holds one channel or when its group's read failed (then over zeros, so
// that the values a failed read stores land as they did when the channel
// was read alone). The status of the read that gave the values.
template <typename T>
int ReadImagette(const stSELA_OBS_FILE &f, stSELA_OBS_IMGT<T> *pstImgt, std::size_t c, T *pOut)
{
    const int iNC_id = f.stOpen.Id();
    const std::size_t iPixels = f.iRows * f.iCols;
    if (f.iGroup_Chans > 1) {
        stSELA_OBS_IMGT<T> &g = *pstImgt;
        if (g.iCount == 0 || c < g.iFirst || c >= g.iFirst + g.iCount) {
            g.iCount = 0;
            g.iFirst = c - c % f.iGroup_Chans;
            const std::size_t iCount = std::min(f.iGroup_Chans, f.iChans - g.iFirst);
            g.vGroup.resize(iPixels * iCount);
            const std::size_t iStart[3] = {0, 0, g.iFirst};
            const std::size_t iEdges[3] = {f.iRows, f.iCols, iCount};
            g.iStatus = GetBlock(iNC_id, g.iVar_id, iStart, iEdges, g.vGroup.data());
            g.iCount = iCount;
        }
        if (g.iStatus == NC_NOERR) {
            const T *pFrom = g.vGroup.data() + (c - g.iFirst);
            for (std::size_t k = 0; k < iPixels; k++) pOut[k] = pFrom[k * g.iCount];
            return NC_NOERR;
        }
    }
    const std::size_t iStart[3] = {0, 0, c};
    const std::size_t iEdges[3] = {f.iRows, f.iCols, 1};
    if (f.iGroup_Chans == 1) {
        const int iStatus = GetBlock(iNC_id, pstImgt->iVar_id, iStart, iEdges, pOut);
        if (iStatus == NC_NOERR) return iStatus;
    }
    std::fill(pOut, pOut + iPixels, T{});
    return GetBlock(iNC_id, pstImgt->iVar_id, iStart, iEdges, pOut);
}

}  // namespace

ObsDataset::~ObsDataset()
{
    try {
        (void)Close();
    } catch (...) {
        // The line could not be formed; the dataset is closed all the same.
    }
}

void ObsDataset::Hold(NcDataset stNC)
{
    (void)Close();
    stNC_ = std::move(stNC);
}

int ObsDataset::Close()
{
    if (stNC_.Id() < 0) return 0;
    const NcSteps stStep(cRoutine_Obs);
    return stStep.Failed(stNC_.Close(), "Problem in closing of the NetCDF file ") ? 1 : 0;
}

int SELA_INPUT_CLOSE_OBS_FILE(stSELA_OBS_FILE *pstFile) { return pstFile->stOpen.Close(); }

int SELA_INPUT_READ_OBS_FILE(const std::string &pcNCDFImgt_Name, stSELA_OBS_FILE *pstFile)
{
    ResetObsFile(pstFile, std::string(cDirectory_SELA_data) + pcNCDFImgt_Name);
    NcSteps stStep(cRoutine_Obs, &pstFile->stFailure);
    if (stStep.OpenFailed(pstFile->cPath, NC_NOWRITE)) {
        pstFile->eFailed = SELA_OBS_STEP::Open;
        return 1;
    }
    return ReadOpenObsFile(std::move(stStep.Dataset()), pstFile);
}

int SELA_INPUT_READ_ROLO_OBS_FILE(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS,
                                  stSELA_OBS_FILE *pstFile)
{
    ResetObsFile(pstFile, std::string(cDirectory_SELA_data) + pcNCDFImgt_Name);
    NcSteps stStep(cRoutine_Rolo);
    if (stStep.OpenFailed(pstFile->cPath, NC_NOWRITE)) return 1;
    if (RoloInputsFailed(stStep, pcNCDFImgt_Name, pstROLO_INPUTS)) return 1;
    (void)ReadOpenObsFile(std::move(stStep.Dataset()), pstFile);
    return 0;
}

namespace {

// The imagettes of channel iChan of a file record into *pstSELA_OBS, after the
// channel's other values, with the lines of their steps: the radiance
// imagette stored whether or not its read succeeded, the DC imagette unpacked
// (times the scale factor when present, then plus the offset when present;
// fill pixels -999 give -999.0) once its read and both attributes passed.
int ReadChannelImagettes(stSELA_OBS_FILE *pstFile, std::size_t iChan, const NcSteps &stStep,
                         stSELA_OBS *pstSELA_OBS)
{
    using Step = SELA_OBS_STEP;
    stSELA_OBS_FILE &f = *pstFile;
    const auto Stopped = [&](Step eStep) { return f.eFailed == eStep && stStep.Report(f.stFailure); };
    const std::size_t iPixels = f.iRows * f.iCols;

    pstSELA_OBS->pdImgt_Rad.resize(iPixels);
    if (Stopped(Step::Rad)) {
        std::fill(pstSELA_OBS->pdImgt_Rad.begin(), pstSELA_OBS->pdImgt_Rad.end(), 0.0);
        return 1;
    }
    const int iRad_Status = iPixels == 0 ? NC_NOERR : ReadImagette(f, &f.stImgt_Rad, iChan, pstSELA_OBS->pdImgt_Rad.data());
    if (stStep.Failed(iRad_Status, VarMessage("rad_obs_imgt"))) return 1;

    if (Stopped(Step::DC_Imgt)) return 1;
    f.viDC_Packed.resize(iPixels);
    const int iDC_Status = iPixels == 0 ? NC_NOERR : ReadImagette(f, &f.stImgt_DC, iChan, f.viDC_Packed.data());
    if (stStep.Failed(iDC_Status, VarMessage("dc_obs_imgt"))) return 1;
    if (Stopped(Step::DC_Imgt_Scale) || Stopped(Step::DC_Imgt_Offset)) return 1;

    const stSELA_OBS_PACKING &stPacking = f.stDC_Imgt_Packing;
    std::vector<double> &vImgt_DC = pstSELA_OBS->pdImgt_DC;
    vImgt_DC.resize(iPixels);
    for (std::size_t k = 0; k < iPixels; k++) {
        const int iPacked = f.viDC_Packed[k];
        double dValue = d_FillValue;
        if (iPacked != i_FillValue) {
            dValue = static_cast<double>(iPacked);
            if (stPacking.bScale) dValue = dValue * stPacking.dScale_Factor;
            if (stPacking.bOffset) dValue = dValue + stPacking.dAdd_Offset;
        }
        vImgt_DC[k] = dValue;
    }
    return 0;
}

}  // namespace

int SELA_INPUT_READ_OBS_CHANNEL(stSELA_OBS_FILE *pstFile, const std::string &pcSel_Chan, stSELA_OBS *pstSELA_OBS)
{
    using Step = SELA_OBS_STEP;
    const stSELA_OBS_FILE &stFile = *pstFile;
    const NcSteps stStep(cRoutine_Obs);
    // Whether the file's reading stopped at step eStep: its line then.
    const auto Stopped = [&](Step eStep) { return stFile.eFailed == eStep && stStep.Report(stFile.stFailure); };

    if (Stopped(Step::Open) || Stopped(Step::Dim_Strlen) || Stopped(Step::Dim_Chan) || Stopped(Step::Dim_Col))
        return 1;
    pstSELA_OBS->iCols = static_cast<int>(stFile.iCols);
    if (Stopped(Step::Dim_Row)) return 1;
    pstSELA_OBS->iRows = static_cast<int>(stFile.iRows);
    if (Stopped(Step::Chan_Names)) return 1;

    // The first row equal to the channel name, else the first row that
    // contains it (B1 takes row B1 even after a row B10). An empty name
    // matches no row.
    const std::vector<std::string> &vRows = stFile.vChan_Names;
    std::size_t iChan = vRows.size();
    if (!pcSel_Chan.empty()) {
        iChan = static_cast<std::size_t>(std::find(vRows.begin(), vRows.end(), pcSel_Chan) - vRows.begin());
        if (iChan == vRows.size())
            iChan = static_cast<std::size_t>(
                std::find_if(vRows.begin(), vRows.end(),
                             [&](const std::string &sRow) { return sRow.find(pcSel_Chan) != std::string::npos; }) -
                vRows.begin());
    }
    if (iChan == vRows.size()) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine_Obs,
            "Problem in the matching of the channel name between the SRF file and the lunar observation file");
        return 1;
    }

    // The channel's value of a per-channel variable into *pValue: its step's
    // line when the file's reading stopped there or when its own read failed.
    const auto ChanValueFailed = [&](Step eStep, const char *pcItem, const auto &stValues, auto *pValue) {
        if (Stopped(eStep)) return true;
        const int iStatus = stValues.viStatus.empty() ? NC_NOERR : stValues.viStatus[iChan];
        if (Stored(iStatus)) *pValue = stValues.vValues[iChan];
        return stStep.Failed(iStatus, VarMessage(pcItem));
    };
    // Unpacks *pdValue: times the scale factor when present, then plus the
    // offset when present, each after its attribute's step.
    const auto UnpackFailed = [&](const stSELA_OBS_PACKING &stPacking, Step eScale, Step eOffset, double *pdValue) {
        if (Stopped(eScale)) return true;
        if (stPacking.bScale) *pdValue = *pdValue * stPacking.dScale_Factor;
        if (Stopped(eOffset)) return true;
        if (stPacking.bOffset) *pdValue = *pdValue + stPacking.dAdd_Offset;
        return false;
    };

    if (ChanValueFailed(Step::Irr, "irr_obs", stFile.stIrr, &pstSELA_OBS->dIrr_OBS)) return 1;

    // Integrated DC signal, packed; no fill value.
    int iDC_Packed = 0;
    if (ChanValueFailed(Step::DC, "dc_obs", stFile.stDC, &iDC_Packed)) return 1;
    double dValue = static_cast<double>(iDC_Packed);
    if (UnpackFailed(stFile.stDC_Packing, Step::DC_Scale, Step::DC_Offset, &dValue)) return 1;
    pstSELA_OBS->dDC_OBS = dValue;

    // DC offset, with its optional scale and offset.
    if (ChanValueFailed(Step::DC_Off, "dc_obs_offset", stFile.stDC_Off, &dValue)) return 1;
    if (UnpackFailed(stFile.stDC_Off_Packing, Step::DC_Off_Scale, Step::DC_Off_Offset, &dValue)) return 1;
    pstSELA_OBS->dOffDC_OBS = dValue;

    if (ChanValueFailed(Step::Pix_Num, "moon_pix_num", stFile.stPix_Num, &pstSELA_OBS->iNumPix_OBS)) return 1;
    if (ChanValueFailed(Step::Pix_SA, "pix_solid_ang", stFile.stPix_SA, &pstSELA_OBS->dPixSA_OBS)) return 1;
    if (ChanValueFailed(Step::Oversamp, "oversamp_fa", stFile.stOversamp, &pstSELA_OBS->dOverSamp_OBS)) return 1;
    if (ChanValueFailed(Step::Thld, "moon_mask_thld", stFile.stThld, &pstSELA_OBS->iThld_DC)) return 1;

    try {
        return ReadChannelImagettes(pstFile, iChan, stStep, pstSELA_OBS);
    } catch (const std::bad_alloc &) {
        stStep.Refused(NC_ENOMEM, ObsMemoryMessage(stFile));
        return 1;
    }
}

int SELA_INPUT_READ_OBS(const std::string &pcNCDFImgt_Name, const std::string &pcSel_Chan,
                        stSELA_OBS *pstSELA_OBS)
{
    stSELA_OBS_FILE stFile;
    (void)SELA_INPUT_READ_OBS_FILE(pcNCDFImgt_Name, &stFile);
    if (SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcSel_Chan, pstSELA_OBS) != 0) {
        stFile.stOpen.Discard();
        return 1;
    }
    return SELA_INPUT_CLOSE_OBS_FILE(&stFile);
}
