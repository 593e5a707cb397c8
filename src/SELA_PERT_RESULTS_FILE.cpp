// The results file as the driver reads it back: opening, layout, channel
// names and the date of each row.
#include "SELA_PERT_RESULTS_FILE.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_PERT_READ_BACK.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
#include "SELA_const.h"
#include "misc.h"

namespace {

// The failure text of a variable step, as the driver has always printed it.
std::string VarMessage(const char *pcName)
{
    return std::string("Problem in the reading of the variable ") + pcName + " in the NetCDF file ";
}

// "double (date, chan)": the type and dimensions of variable iVar_id, for
// the line that refuses it ("?" for what cannot be inquired).
std::string VarForm(int iNC_id, int iVar_id)
{
    nc_type iType = NC_NAT;
    int iNdims = 0;
    if (nc_inq_var(iNC_id, iVar_id, nullptr, &iType, &iNdims, nullptr, nullptr) != NC_NOERR) return "?";
    char cName[NC_MAX_NAME + 1] = "?";
    std::string sForm = nc_inq_type(iNC_id, iType, cName, nullptr) == NC_NOERR ? cName : "?";
    std::vector<int> vDims(static_cast<size_t>(iNdims) + 1);
    if (nc_inq_vardimid(iNC_id, iVar_id, vDims.data()) != NC_NOERR) return sForm + " (?)";
    sForm += " (";
    for (int k = 0; k < iNdims; ++k) {
        char cDim[NC_MAX_NAME + 1] = "?";
        nc_inq_dimname(iNC_id, vDims[static_cast<size_t>(k)], cDim);
        sForm += (k == 0 ? "" : ", ") + std::string(cDim);
    }
    return sForm + ")";
}

// Looks up pcName into *piVar_id and checks it against stRule, which
// pcNeeds describes ("a number of (date, chan)"): the step's line on a
// failed look-up, the step's line and the line naming the file and the
// variable's form when it is not of the rule. True then.
bool VarFormFailed(const NcSteps &stStep, const char *pcName, const NcVarRule &stRule, const char *pcNeeds,
                   int *piVar_id)
{
    const std::string sMessage = VarMessage(pcName);
    if (stStep.Failed(nc_inq_varid(stStep.Id(), pcName, piVar_id), sMessage)) return true;
    const int iStatus = stRule.Check(stStep.Id(), *piVar_id);
    if (iStatus == NC_NOERR) return false;
    return stStep.FailedWithReason(iStatus, sMessage,
                                   std::string("the variable ") + pcName + " is " + VarForm(stStep.Id(), *piVar_id) +
                                       ", where the reader needs " + pcNeeds + ": not read");
}

// Refuses a variable whose values are not what the tables show as stored:
// packed (scale_factor, add_offset), or marking missing values (_FillValue,
// missing_value) with anything but one number, -999 or NaN. True then,
// after the step's line (NC_EBADTYPE) and the line naming the file.
bool EncodedFailed(const NcSteps &stStep, int iVar_id, const char *pcName)
{
    const std::string sMessage = VarMessage(pcName);
    if (stStep.PackedFailed(iVar_id, pcName, sMessage)) return true;
    for (const char *pcAtt : {"_FillValue", "missing_value"}) {
        double dMissing = 0.0;
        const int iStatus = SELA_NCDF_GET_ONE_ATT(stStep.Id(), iVar_id, pcAtt, &dMissing);
        if (iStatus == NC_ENOTATT) continue;
        if (iStatus == NC_NOERR && (dMissing == d_FillValue || std::isnan(dMissing))) continue;
        if (iStatus != NC_NOERR && iStatus != NC_EBADTYPE && iStatus != NC_EEDGE)
            return stStep.Failed(iStatus, sMessage);
        const std::string sValue =
            iStatus == NC_NOERR ? string_printf("%.17g", dMissing) : std::string("other than one number");
        const std::string sReason = std::string("the variable ") + pcName + " marks missing values with " + pcAtt +
                                    " " + sValue + ", which the reader does not take for the fill value -999: not read";
        return stStep.FailedWithReason(NC_EBADTYPE, sMessage, sReason);
    }
    return false;
}

// The values of one date-long read dDates in row order into *pdRows:
// -999.0 for a row without a date.
void PlaceRows(const stResults_File &stFile, const std::vector<double> &dDates, std::vector<double> *pdRows)
{
    pdRows->assign(stFile.vRow_Date.size(), d_FillValue);
    for (size_t iRow = 0; iRow < stFile.vRow_Date.size(); ++iRow)
        if (stFile.vRow_Date[iRow] < stFile.iDate) (*pdRows)[iRow] = dDates[stFile.vRow_Date[iRow]];
}

// The text of row iRow of a char variable of iLength columns held in cText,
// up to its first NUL.
std::string RowText(const std::vector<char> &cText, size_t iRow, size_t iLength)
{
    const char *pcRow = cText.data() + iRow * iLength;
    return std::string(pcRow, std::find(pcRow, pcRow + iLength, '\0'));
}

}  // namespace

int SELA_PERT_OPEN_RESULTS(const stPERT_Run &stRun, NcSteps *pstStep)
{
    const std::string &cRoutine = stRun.cRoutine;
    stList_Strings stFiles_List_OutNC;
    SELA_INIT_STRUCT_LIST_STRINGS(&stFiles_List_OutNC);
    const std::string pcChar_in_CalibFile = SELA_RESULTS_MARK(stRun.pcSat_Name);
    // A failed listing prints its own lines; the driver adds none.
    if (SELA_INPUT_LIST_FILES(pcChar_in_CalibFile, cDirectory_SELA_Res, &stFiles_List_OutNC) != 0) return 1;

    const std::string pcPath_to_Lunar_Calib_nc = cDirectory_SELA_Res + stFiles_List_OutNC.ppcList.front();
    // Only a regular file is read back: the library's open of a FIFO would
    // wait for a writer for ever, and a device would feed it without end.
    std::string sReason;
    if (SELA_PERT_NOT_REGULAR(pcPath_to_Lunar_Calib_nc, &sReason)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the opening of the results file");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, pcPath_to_Lunar_Calib_nc, sReason);
        return 1;
    }
    return pstStep->OpenFailed(pcPath_to_Lunar_Calib_nc, NC_NOWRITE) ? 1 : 0;
}

int SELA_PERT_CHECK_RESULTS(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile)
{
    // The name length sizes a buffer: beyond the readers' limit it is
    // refused before anything is allocated.
    pstFile->cPath = stStep.Path();
    int iDim_Chan = -1, iDim_Strlen = -1;
    int &iDim_Date = pstFile->iDim_Date;
    if (stStep.DimFailed("chan", &pstFile->iChans, "Problem in the reading of the dimension chan from the NetCDF file ",
                         &iDim_Chan) ||
        stStep.DimFailed("chan_strlen", &pstFile->iChans_strlen,
                         "Problem in the reading of the dimension chan_strlen from the NetCDF file ", &iDim_Strlen) ||
        stStep.LengthFailed({"chan_strlen", pstFile->iChans_strlen}, iMax_Name_Length) ||
        stStep.DimFailed("date", &pstFile->iDate, "Problem in the reading of the dimension date from the NetCDF file ",
                         &iDim_Date))
        return 1;
    // One date per observation file, paired by name or by place: both
    // counts must agree before anything is read or written.
    if (pstFile->iDate != static_cast<size_t>(stRun.iFiles_to_PERT)) {
        stStep.Refused(NC_EDIMSIZE,
                       string_printf("The results file holds %zu dates for %d lunar observation files",
                                     pstFile->iDate, stRun.iFiles_to_PERT),
                       string_printf("the dimension date is %zu, where the run needs one date per lunar "
                                     "observation file: not read",
                                     pstFile->iDate));
        return 1;
    }
    const NcVarRule stNumber = NcVarRule::Of(NcKind::Numeric);
    if (VarFormFailed(stStep, "phase_ang", stNumber.Dims({iDim_Date}), "a number of (date)", &pstFile->iVar_Phase) ||
        EncodedFailed(stStep, pstFile->iVar_Phase, "phase_ang") ||
        VarFormFailed(stStep, "irr_rolo", stNumber.Dims({iDim_Date, iDim_Chan}), "a number of (date, chan)",
                      &pstFile->iVar_Irr) ||
        EncodedFailed(stStep, pstFile->iVar_Irr, "irr_rolo") ||
        VarFormFailed(stStep, "channel_name", NcVarRule::Of(NcKind::Char).Dims({iDim_Chan, iDim_Strlen}),
                      "char of (chan, chan_strlen)", &pstFile->iVar_Name))
        return 1;
    return 0;
}

int SELA_PERT_READ_CHANNEL_NAMES(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile)
{
    std::unordered_set<std::string> sKnown;
    for (const stChannel &stChan : stRun.stList_Chans.ppstChannel) sKnown.insert(stChan.pcChan_Name);
    const size_t iStrlen = pstFile->iChans_strlen;
    std::vector<char> cRow(iStrlen + 1, '\0');
    for (size_t iChan_Cycle = 0; iChan_Cycle < pstFile->iChans; ++iChan_Cycle) {
        const size_t iStart[2] = {iChan_Cycle, 0}, iCount[2] = {1, iStrlen};
        if (stStep.Failed(nc_get_vara_text(stStep.Id(), pstFile->iVar_Name, iStart, iCount, cRow.data()),
                          VarMessage("channel_name")))
            return 1;
        std::string pcChan_Name = RowText(cRow, 0, iStrlen);
        // The driver's line, then the line naming the file with what the
        // row holds.
        const auto Refuse = [&](const std::string &sMessage, const std::string &sRow_Holds) {
            stStep.Refused(NC_EINVAL, "The channel name " + pcChan_Name + sMessage,
                           string_printf("the channel_name at index %zu ", iChan_Cycle) + sRow_Holds);
            return 1;
        };
        if (!name_is_safe_file_part(pcChan_Name))
            return Refuse(" of the results file cannot be part of a file name",
                          "cannot be part of a file name (it holds a /, a control character, or is . or ..)");
        if (!pstFile->sChan_Names.insert(pcChan_Name).second) {
            const auto it = std::find(pstFile->vChan_Names.cbegin(), pstFile->vChan_Names.cend(), pcChan_Name);
            return Refuse(" is given more than once in the results file " + stStep.Path(),
                          string_printf("repeats the name at index %td: each channel has one table",
                                        it - pstFile->vChan_Names.cbegin()));
        }
        if (sKnown.count(pcChan_Name) == 0)
            return Refuse(" of the results file is not a channel to calibrate of the SRF file",
                          string_printf("names none of the %zu channels to calibrate of the SRF file",
                                        stRun.stList_Chans.ppstChannel.size()));
        pstFile->vChan_Names.push_back(std::move(pcChan_Name));
    }
    return 0;
}

int SELA_PERT_MATCH_RESULTS_DATES(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile)
{
    const std::vector<std::string> &vObs_Names = stRun.stFiles_List.ppcList;
    const size_t iDate = pstFile->iDate;
    pstFile->vRow_Date.assign(vObs_Names.size(), iDate);
    int iVar_File = -1;
    const int iStatus = nc_inq_varid(stStep.Id(), "obs_file_name", &iVar_File);
    if (iStatus == NC_ENOTVAR) {
        // No names: the i-th date is the i-th file's, as the counts agree.
        for (size_t iRow = 0; iRow < vObs_Names.size() && iRow < iDate; ++iRow) pstFile->vRow_Date[iRow] = iRow;
        return 0;
    }
    if (stStep.Failed(iStatus, VarMessage("obs_file_name"))) return 1;

    size_t iFile_strlen = 0;
    int iDim_File = -1;
    if (stStep.DimFailed("file_strlen", &iFile_strlen,
                         "Problem in the reading of the dimension file_strlen from the NetCDF file ", &iDim_File) ||
        stStep.LengthFailed({"file_strlen", iFile_strlen}, iMax_Name_Length) ||
        VarFormFailed(stStep, "obs_file_name", NcVarRule::Of(NcKind::Char).Dims({pstFile->iDim_Date, iDim_File}),
                      "char of (date, file_strlen)", &iVar_File))
        return 1;
    // As many dates as observation files, each name at most iMax_Name_Length.
    std::vector<char> cNames(iDate * iFile_strlen + 1, '\0');
    if (stStep.Failed(nc_get_var_text(stStep.Id(), iVar_File, cNames.data()), VarMessage("obs_file_name"))) return 1;

    // The first date of each name counts.
    std::unordered_map<std::string, size_t> mDates;
    for (size_t iDate_Cycle = 0; iDate_Cycle < iDate; ++iDate_Cycle)
        mDates.emplace(RowText(cNames, iDate_Cycle, iFile_strlen), iDate_Cycle);
    for (size_t iRow = 0; iRow < vObs_Names.size(); ++iRow) {
        const auto it = mDates.find(vObs_Names[iRow]);
        if (it != mDates.end()) pstFile->vRow_Date[iRow] = it->second;
    }
    return 0;
}

int SELA_PERT_READ_PHASE_ANGLES(const NcSteps &stStep, stResults_File *pstFile)
{
    std::vector<double> dDates(pstFile->iDate);
    if (stStep.Failed(nc_get_var_double(stStep.Id(), pstFile->iVar_Phase, dDates.data()), VarMessage("phase_ang")))
        return 1;
    PlaceRows(*pstFile, dDates, &pstFile->dPhase_Angle);
    return 0;
}

int SELA_PERT_READ_ROLO_IRRADIANCES(const NcSteps &stStep, const stResults_File &stFile, size_t iChan,
                                    std::vector<double> *pdIrr_ROLO)
{
    std::vector<double> dDates(stFile.iDate);
    const size_t iStart[2] = {0, iChan}, iCount[2] = {stFile.iDate, 1};
    if (stStep.Failed(nc_get_vara_double(stStep.Id(), stFile.iVar_Irr, iStart, iCount, dDates.data()),
                      VarMessage("irr_rolo")))
        return 1;
    PlaceRows(stFile, dDates, pdIrr_ROLO);
    return 0;
}
