// Input files of a run: directory listing, SRF file reader, lunar observation
// file readers.
#include "SELA_INPUT.h"

#include <dirent.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

int SELA_INPUT_READ_CHANS(const std::string &pcNCDFSRF_Name, stList_Chans *pstList_Chans)
{
    const char cRoutine[] = "SELA_INPUT_READ_CHANS";
    const double dROLO_range[2] = {0.3, 2.5};

    NcSteps stStep(cRoutine);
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

    // Dimensions.
    int iDim_Channel = -1;
    int iDim_Sample = -1;
    std::size_t iChans = 0;
    std::size_t iSamples = 0;
    if (stStep.DimFailed("channel", &iChans, "Problem in the reading of the dimension channel from the NetCDF file ",
                         &iDim_Channel))
        return 1;
    if (stStep.DimFailed("sample", &iSamples, "Problem in the reading of the dimension sample from the NetCDF file ",
                         &iDim_Sample))
        return 1;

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

int SELA_INPUT_READ_ROLO_INPUTS(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS)
{
    const char cRoutine[] = "SELA_INPUT_READ_ROLO_INPUTS";

    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_data) + pcNCDFImgt_Name, NC_NOWRITE)) return 1;
    const int iNC_id = stStep.Id();

    // Observation time: exactly one value.
    double dDate = d_FillValue;
    if (stStep.VarFailed("date", NcVarRule::Of(NcKind::Numeric).OneValue(),
                         "Problem in the reading of the variable time_imgt from the NetCDF file ",
                         [&](int iId) { return nc_get_var_double(iNC_id, iId, &dDate); }))
        return 1;

    // Satellite position: elements 0 to 2 of a one-dimensional variable.
    double dSat_Pos[3] = {d_FillValue, d_FillValue, d_FillValue};
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1),
                         "Problem in the reading of the variable sat_pos from the NetCDF file ", [&](int iId) {
                             const std::size_t iStart[1] = {0};
                             const std::size_t iCount[1] = {3};
                             return nc_get_vara_double(iNC_id, iId, iStart, iCount, dSat_Pos);
                         }))
        return 1;

    // Frame name.
    int iDim_Strlen = -1;
    std::size_t iStrlen = 0;
    if (stStep.DimFailed("sat_ref_strlen", &iStrlen,
                         "Problem in the reading of the variable satref_strlen from the NetCDF file ", &iDim_Strlen))
        return 1;
    std::vector<char> cRef_Frame(iStrlen + 1, '\0');
    if (stStep.VarFailed("sat_pos_ref", NcVarRule::Of(NcKind::Char).Dims({iDim_Strlen}),
                         "Problem in the reading of the variable satpos_ref from the NetCDF file ", [&](int iId) {
                             return iStrlen > 0 ? nc_get_var_text(iNC_id, iId, cRef_Frame.data()) : NC_NOERR;
                         }))
        return 1;

    // Calendar text from the 14 characters before the last "_" of the name.
    const std::size_t iLast = pcNCDFImgt_Name.rfind('_');
    if (iLast == std::string::npos || iLast < 14) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The lunar observation file name has no YYYYMMDDhhmmss_ time: " +
                                                pcNCDFImgt_Name);
        return 1;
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

// Unpacks the single value *pdValue of pcVar: times its "scale_factor" when
// present, then plus its "add_offset" when present. The attribute values
// land in *pdScale_Factor and *pdAdd_Offset. True after a failed attribute
// read.
bool UnpackOneValueFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, double *pdScale_Factor,
                          double *pdAdd_Offset, double *pdValue)
{
    bool bPresent = false;
    if (OptionalAttFailed(stStep, iVar_id, pcVar, "scale_factor", pdScale_Factor, &bPresent)) return true;
    if (bPresent) *pdValue = *pdValue * *pdScale_Factor;
    if (OptionalAttFailed(stStep, iVar_id, pcVar, "add_offset", pdAdd_Offset, &bPresent)) return true;
    if (bPresent) *pdValue = *pdValue + *pdAdd_Offset;
    return false;
}

}  // namespace

int SELA_INPUT_READ_OBS(const std::string &pcNCDFImgt_Name, const std::string &pcSel_Chan,
                        stSELA_OBS *pstSELA_OBS)
{
    const char cRoutine[] = "SELA_INPUT_READ_OBS";

    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_data) + pcNCDFImgt_Name, NC_NOWRITE)) return 1;
    const int iNC_id = stStep.Id();

    // Dimensions.
    int iDim_Strlen = -1, iDim_Chan = -1, iDim_Col = -1, iDim_Row = -1;
    std::size_t iStrlen = 0, iChans = 0, iCols = 0, iRows = 0;
    if (stStep.DimFailed("chan_strlen", &iStrlen,
                         "Problem in the reading of the dimension chan_strlen from the NetCDF file ", &iDim_Strlen))
        return 1;
    if (stStep.DimFailed("chan", &iChans, "Problem in the reading of the dimension chan from the NetCDF file ",
                         &iDim_Chan))
        return 1;
    if (stStep.DimFailed("col", &iCols, "Problem in the reading of the dimension col from the NetCDF file ", &iDim_Col))
        return 1;
    pstSELA_OBS->iCols = static_cast<int>(iCols);
    if (stStep.DimFailed("row", &iRows, "Problem in the reading of the dimension row from the NetCDF file ", &iDim_Row))
        return 1;
    pstSELA_OBS->iRows = static_cast<int>(iRows);

    // Channel names, row i at i * chan_strlen.
    std::vector<char> cChan_Names(iChans * iStrlen + 1, '\0');
    if (stStep.VarFailed("channel_name", NcVarRule::Of(NcKind::Char).Dims({iDim_Chan, iDim_Strlen}),
                         "Problem in the reading of the variable channel_name from the NetCDF file ", [&](int iId) {
                             return iChans * iStrlen > 0 ? nc_get_var_text(iNC_id, iId, cChan_Names.data()) : NC_NOERR;
                         }))
        return 1;

    // The first row equal to the channel name, else the first row that
    // contains it (B1 takes row B1 even after a row B10). An empty name
    // matches no row.
    std::size_t iChan = 0;
    bool bFound = false;
    if (!pcSel_Chan.empty()) {
        std::vector<std::string> vRows(iChans);
        std::vector<char> cRow(iStrlen + 1, '\0');
        for (std::size_t i = 0; i < iChans; i++) {
            std::memcpy(cRow.data(), cChan_Names.data() + i * iStrlen, iStrlen);
            vRows[i] = cRow.data();  // up to the first NUL of the row
        }
        for (std::size_t i = 0; i < iChans && !bFound; i++) {
            if (vRows[i] == pcSel_Chan) {
                iChan = i;
                bFound = true;
            }
        }
        for (std::size_t i = 0; i < iChans && !bFound; i++) {
            if (vRows[i].find(pcSel_Chan) != std::string::npos) {
                iChan = i;
                bFound = true;
            }
        }
    }
    if (!bFound) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine, "Problem in the matching of the channel name between the SRF file and the lunar observation file");
        return 1;
    }

    // One numeric element of a per-channel variable (dimension "chan"),
    // converted into *pValue (int or double); pcItem names it in the
    // failure line. The variable's id stays in iVar_id for its attributes.
    int iVar_id = -1;
    const auto ChanValueFailed = [&](const char *pcName, auto *pValue, const char *pcItem) {
        return stStep.VarFailed(
            pcName, NcVarRule::Of(NcKind::Numeric).Dims({iDim_Chan}),
            std::string("Problem in the reading of the variable ") + pcItem + " from the NetCDF file ",
            [&](int iId) { return SELA_NCDF_GET_ONE_VALUE(iNC_id, iId, iChan, pValue); }, &iVar_id);
    };
    double dScale_Factor = 1.0;
    double dAdd_Offset = 0.0;

    if (ChanValueFailed("irr_obs", &pstSELA_OBS->dIrr_OBS, "irr_obs")) return 1;

    // Integrated DC signal, packed; no fill value.
    int iDC_Packed = 0;
    if (ChanValueFailed("dc_obs", &iDC_Packed, "dc_obs")) return 1;
    double dValue = static_cast<double>(iDC_Packed);
    if (UnpackOneValueFailed(stStep, iVar_id, "dc_obs", &dScale_Factor, &dAdd_Offset, &dValue)) return 1;
    pstSELA_OBS->dDC_OBS = dValue;

    // DC offset, with its optional scale and offset.
    if (ChanValueFailed("dc_obs_offset", &dValue, "dc_obs_offset")) return 1;
    if (UnpackOneValueFailed(stStep, iVar_id, "dc_obs_offset", &dScale_Factor, &dAdd_Offset, &dValue)) return 1;
    pstSELA_OBS->dOffDC_OBS = dValue;

    if (ChanValueFailed("moon_pix_num", &pstSELA_OBS->iNumPix_OBS, "moon_pix_num")) return 1;
    if (ChanValueFailed("pix_solid_ang", &pstSELA_OBS->dPixSA_OBS, "pix_solid_ang")) return 1;
    if (ChanValueFailed("ovrsamp_fa", &pstSELA_OBS->dOverSamp_OBS, "oversamp_fa")) return 1;
    if (ChanValueFailed("moon_pix_thld", &pstSELA_OBS->iThld_DC, "moon_mask_thld")) return 1;

    // Imagettes of the selected channel: block (0, 0, chan) of (row, col, 1).
    // The radiance imagette is stored whether or not its read succeeds.
    const std::size_t iPixels = iRows * iCols;
    std::vector<int> vImgt_DC_Packed(iPixels, 0);
    std::vector<double> vImgt_DC(iPixels, 0.0);
    const std::size_t iStart[3] = {0, 0, iChan};
    const std::size_t iCount[3] = {iRows, iCols, 1};
    const NcVarRule stImgt = NcVarRule::Of(NcKind::Numeric).Dims({iDim_Row, iDim_Col, iDim_Chan});

    pstSELA_OBS->pdImgt_Rad.assign(iPixels, 0.0);
    if (stStep.VarFailed("rad_obs_imgt", stImgt,
                         "Problem in the reading of the variable rad_obs_imgt from the NetCDF file ", [&](int iId) {
                             return iPixels > 0 ? nc_get_vara_double(iNC_id, iId, iStart, iCount,
                                                                     pstSELA_OBS->pdImgt_Rad.data())
                                                : NC_NOERR;
                         }))
        return 1;
    if (stStep.VarFailed(
            "dc_obs_imgt", stImgt, "Problem in the reading of the variable dc_obs_imgt from the NetCDF file ",
            [&](int iId) {
                return iPixels > 0 ? nc_get_vara_int(iNC_id, iId, iStart, iCount, vImgt_DC_Packed.data()) : NC_NOERR;
            },
            &iVar_id))
        return 1;

    // Unpack the DC imagette; fill pixels stay at the fill value.
    bool bPresent = false;
    if (OptionalAttFailed(stStep, iVar_id, "dc_obs_imgt", "scale_factor", &dScale_Factor, &bPresent)) return 1;
    for (std::size_t k = 0; k < iPixels; k++) {
        if (bPresent)
            vImgt_DC[k] = (vImgt_DC_Packed[k] == i_FillValue) ? d_FillValue
                                                              : static_cast<double>(vImgt_DC_Packed[k]) * dScale_Factor;
        else
            vImgt_DC[k] = static_cast<double>(vImgt_DC_Packed[k]);
    }
    if (OptionalAttFailed(stStep, iVar_id, "dc_obs_imgt", "add_offset", &dAdd_Offset, &bPresent)) return 1;
    if (bPresent) {
        for (std::size_t k = 0; k < iPixels; k++)
            vImgt_DC[k] = (vImgt_DC_Packed[k] == i_FillValue) ? d_FillValue : vImgt_DC[k] + dAdd_Offset;
    }
    pstSELA_OBS->pdImgt_DC = std::move(vImgt_DC);

    if (stStep.CloseFailed("Problem in closing of the NetCDF file ")) return 1;
    return 0;
}
