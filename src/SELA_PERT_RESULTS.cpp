// Result collection of one perturbation run and the PERT run files.
#include "SELA_PERT_RESULTS.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_PERT_READ_BACK.h"
#include "SELA_PERT_TABLE.h"
#include "SELA_REPORT.h"
#include "SELA_STREAMS.h"
#include "SELA_TEMP_FILE.h"
#include "misc.h"

namespace {

// Start and count vectors padded to the largest rank netCDF allows, so that a
// variable of more dimensions than the format's is read one element deep in
// each extra dimension and never past the driver's buffer. The variables are
// not checked before the read: the library's own status of the read is the
// step's.
struct Hyperslab {
    std::vector<size_t> start = std::vector<size_t>(NC_MAX_VAR_DIMS, 0);
    std::vector<size_t> count = std::vector<size_t>(NC_MAX_VAR_DIMS, 1);
};

// Reads iCount values down the first dimension at index iColumn of the
// second into pdValues: the library's status.
int GetColumn(int iNCDF_id, int iVAR_id, size_t iColumn, size_t iCount, double *pdValues)
{
    Hyperslab slab;
    slab.start[1] = iColumn;
    slab.count[0] = iCount;
    return nc_get_vara_double(iNCDF_id, iVAR_id, slab.start.data(), slab.count.data(), pdValues);
}

// Reads iCount characters along the second dimension at index iRow of the
// first into pcText: the library's status (the text read refuses a variable
// that is not of type char).
int GetRow(int iNCDF_id, int iVAR_id, size_t iRow, size_t iCount, char *pcText)
{
    Hyperslab slab;
    slab.start[0] = iRow;
    slab.count[1] = iCount;
    return nc_get_vara_text(iNCDF_id, iVAR_id, slab.start.data(), slab.count.data(), pcText);
}

// Reads every row of channel_name (up to its first NUL) into *pvNames: a
// name given twice is refused, with a line naming it and the file (its rows
// would all write the one table of that name, and only one set of results
// can be the channel's). 0, or 1 after the step's line or that line.
int ReadChannelNames(const std::string &cRoutine, const NcSteps &stStep, size_t iChans, size_t iChans_strlen,
                     std::vector<std::string> *pvNames, std::unordered_set<std::string> *psNames)
{
    const int iNCDF_id = stStep.Id();
    std::vector<char> cRow(iChans_strlen + 3, '\0');
    for (size_t iChan_Cycle = 0; iChan_Cycle < iChans; ++iChan_Cycle) {
        std::fill(cRow.begin(), cRow.end(), '\0');
        if (stStep.VarFailed(
                "channel_name", NcVarRule::Unchecked(),
                "Problem in the reading of the variable channel_name in the NetCDF file ",
                [&](int iVAR_id) { return GetRow(iNCDF_id, iVAR_id, iChan_Cycle, iChans_strlen, cRow.data()); }))
            return 1;
        std::string pcChan_Name = cRow.data();
        if (!psNames->insert(pcChan_Name).second) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The channel name " + pcChan_Name +
                                                    " is given more than once in the results file " + stStep.Path());
            return 1;
        }
        pvNames->push_back(std::move(pcChan_Name));
    }
    return 0;
}

// A channel to calibrate that has no results in this run (the application
// left it out) gets a line naming it, and the PERT run file of its name
// that an earlier run of this name wrote is removed: a table under this
// run's name is this run's. 0, or 1 after the lines of a table that cannot
// be removed.
int RemoveStaleTables(const stPERT_Run &stRun, const std::unordered_set<std::string> &sNames)
{
    for (const stChannel &stChan : stRun.stList_Chans.ppstChannel) {
        if (sNames.count(stChan.pcChan_Name) != 0) continue;
        const std::string pcPath_to_PERT_Output = SELA_PERT_RUN_FILE_PATH(stRun, stChan.pcChan_Name);
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The channel " + stChan.pcChan_Name +
                                                      " has no results in this run: no PERT run file " +
                                                      pcPath_to_PERT_Output);
        // A name that could reach outside "./results/" names no table (the
        // SRF reader refuses such names already). A folder is not a table.
        if (!name_is_safe_file_part(stChan.pcChan_Name)) continue;
        if (unlink(pcPath_to_PERT_Output.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
            const int iErrno = errno;
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "Cannot remove the PERT run file of an earlier run");
            SELA_REPORT_PRINT_FILE_REASON(stRun.cRoutine, pcPath_to_PERT_Output,
                                          SELA_REPORT_FAILURE_REASON(0, iErrno));
            return 1;
        }
    }
    return 0;
}

// Writes the PERT run file pcPath_to_PERT_Output of one channel: its rows
// from the run state, the phase angles and the channel's ROLO irradiances,
// with a line for each row that had no block in the sanity check file and
// for each value given the fill value. 0, or 1 after the failure line and
// the line naming the file.
int WriteTable(const stPERT_Run &stRun, const std::string &pcPath_to_PERT_Output,
               const std::string &pc_Path_to_sanity_check, const stSanity_Read &stSanity,
               const std::vector<double> &dPhase_Angle, const std::vector<double> &dIrr_ROLO)
{
    const std::string &cRoutine = stRun.cRoutine;
    // The table is written under a temporary name in the same folder and
    // renamed over its final name once it is whole and closed, so a
    // reader never sees half a table, a process killed at any moment
    // leaves the earlier table of that name or this one, and a failure
    // leaves an earlier table as it was. Nothing is synced to the disk:
    // a crash of the system may still lose a table just renamed. A folder
    // of the final name cannot be replaced by a table: the table cannot
    // be created.
    struct stat stFinal {};
    const bool bFolder = stat(pcPath_to_PERT_Output.c_str(), &stFinal) == 0 && S_ISDIR(stFinal.st_mode);
    SELA_TEMP_FILE stTemp(pcPath_to_PERT_Output);
    SELA_FILE_STREAM fp_info(bFolder ? nullptr : stTemp.Open());
    if (!fp_info) {
        const int iErrno = bFolder ? EISDIR : errno;
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
            cRoutine, "Problem in the creation of the PERT file containing the output of the perturbation run ",
            NC_NOERR);
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, bFolder ? pcPath_to_PERT_Output : stTemp.Path(),
                                      SELA_REPORT_FAILURE_REASON(0, iErrno));
        return 1;
    }
    // The first failed write's reason.
    int iWrite_Errno = 0;
    const auto Write = [&](const std::string &sText) {
        if (std::fputs(sText.c_str(), fp_info.get()) == EOF && iWrite_Errno == 0) iWrite_Errno = errno;
    };
    std::vector<size_t> vNot_Finite, vNo_Fit;
    const auto Report = [&](size_t iFile_Cycle, size_t iColumn, const char *pcWhat) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine, string_printf("The value of the column %s for the lunar observation file %s %s, fill value "
                                    "in the PERT run file %s",
                                    stPERT_Columns[iColumn].pcTitle, stRun.stFiles_List.ppcList[iFile_Cycle].c_str(),
                                    pcWhat, pcPath_to_PERT_Output.c_str()));
    };
    auto itNo_Block = stSanity.vNo_Block.cbegin();
    for (size_t iFile_Cycle = 0; iFile_Cycle < static_cast<size_t>(stRun.iFiles_to_PERT); ++iFile_Cycle) {
        if (iFile_Cycle == 0) Write(SELA_PERT_HEADING_LINE());
        vNot_Finite.clear();
        vNo_Fit.clear();
        Write(SELA_PERT_ROW_LINE(stRun, iFile_Cycle, dPhase_Angle[iFile_Cycle], dIrr_ROLO[iFile_Cycle],
                                 &vNot_Finite, &vNo_Fit));
        if (itNo_Block != stSanity.vNo_Block.cend() && *itNo_Block == iFile_Cycle) {
            ++itNo_Block;
            SELA_REPORT_PRINT_MESSAGE(
                cRoutine, string_printf("The sanity check file %s holds no block for the lunar observation file "
                                        "%s, fill values in the PERT run file %s",
                                        pc_Path_to_sanity_check.c_str(),
                                        stRun.stFiles_List.ppcList[iFile_Cycle].c_str(),
                                        pcPath_to_PERT_Output.c_str()));
        }
        for (const size_t iColumn : vNot_Finite) Report(iFile_Cycle, iColumn, "is not a finite number");
        for (const size_t iColumn : vNo_Fit) Report(iFile_Cycle, iColumn, "does not fit in its column");
    }
    // A table that could not be written whole is not a result; the
    // temporary file goes with stTemp.
    if (std::ferror(fp_info.get()) != 0 && iWrite_Errno == 0) iWrite_Errno = EIO;
    const bool bCloseError = std::fclose(fp_info.release()) != 0;
    if (bCloseError && iWrite_Errno == 0) iWrite_Errno = errno;
    const int iRename_Errno = iWrite_Errno == 0 ? stTemp.Commit() : 0;
    if (iWrite_Errno != 0 || iRename_Errno != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "Problem in the writing of the PERT file containing the output of the perturbation run");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, iWrite_Errno != 0 ? stTemp.Path() : pcPath_to_PERT_Output,
                                      SELA_REPORT_FAILURE_REASON(0, iWrite_Errno != 0 ? iWrite_Errno : iRename_Errno));
        return 1;
    }
    return 0;
}

}  // namespace

int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun)
{
    const std::string &cRoutine = pstRun->cRoutine;
    stList_Strings stFiles_List_OutNC;
    SELA_INIT_STRUCT_LIST_STRINGS(&stFiles_List_OutNC);
    const std::string pcChar_in_CalibFile = "," + pstRun->pcSat_Name;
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
    // Closed here on an early return; handed to the run, which closes it.
    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(pcPath_to_Lunar_Calib_nc, NC_NOWRITE)) return 1;
    const int iNCDF_id = stStep.Id();

    // The name length sizes a buffer: beyond the readers' limit it is
    // refused before anything is allocated (the dates must match the files
    // and the channels are read one at a time).
    size_t iChans = 0, iChans_strlen = 0, iDate = 0;
    if (stStep.DimFailed("chan", &iChans, "Problem in the reading of the dimension chan from the NetCDF file ") ||
        stStep.DimFailed("chan_strlen", &iChans_strlen,
                         "Problem in the reading of the dimension chan_strlen from the NetCDF file ") ||
        stStep.LengthFailed({"chan_strlen", iChans_strlen}, iMax_Name_Length) ||
        stStep.DimFailed("date", &iDate, "Problem in the reading of the dimension date from the NetCDF file "))
        return 1;
    // Rows pair the i-th observation file with the i-th date: both counts
    // must agree before anything is read or written.
    if (iDate != static_cast<size_t>(pstRun->iFiles_to_PERT)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The results file holds %zu dates for %d lunar observation files",
                                                   iDate, pstRun->iFiles_to_PERT));
        return 1;
    }

    const NcVarRule stUnchecked = NcVarRule::Unchecked();
    std::vector<double> dPhase_Angle(iDate);
    if (stStep.VarFailed("phase_ang", stUnchecked, "Problem in the reading of the variable phase_ang in the NetCDF file ",
                         [&](int iVAR_id) { return GetColumn(iNCDF_id, iVAR_id, 0, iDate, dPhase_Angle.data()); }))
        return 1;

    // Every name first: a name given twice is refused before anything is
    // written, and the channels without results are known.
    std::vector<std::string> vChan_Names;
    std::unordered_set<std::string> sChan_Names;
    if (ReadChannelNames(cRoutine, stStep, iChans, iChans_strlen, &vChan_Names, &sChan_Names) != 0 ||
        RemoveStaleTables(*pstRun, sChan_Names) != 0)
        return 1;

    std::vector<double> dIrr_ROLO(iDate);
    for (size_t iChan_Cycle = 0; iChan_Cycle < iChans; ++iChan_Cycle) {
        if (stStep.VarFailed(
                "irr_rolo", stUnchecked, "Problem in the reading of the variable irr_rolo in the NetCDF file ",
                [&](int iVAR_id) { return GetColumn(iNCDF_id, iVAR_id, iChan_Cycle, iDate, dIrr_ROLO.data()); }))
            return 1;
        const std::string &pcChan_Name = vChan_Names[iChan_Cycle];
        // The name becomes part of two file names: one that would reach
        // outside "./results/" is refused.
        if (!name_is_safe_file_part(pcChan_Name)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The channel name " + pcChan_Name +
                                                    " of the results file cannot be part of a file name");
            return 1;
        }

        const std::string pcPath_to_PERT_Output = SELA_PERT_RUN_FILE_PATH(*pstRun, pcChan_Name);
        const std::string pc_Path_to_sanity_check =
            string_printf("%ssanity_check_%s+%s+%s.info", cDirectory_SELA_Res, pstRun->pcSat_Name.c_str(),
                   pstRun->stList_Chans.pcInstr.c_str(), pcChan_Name.c_str());
        // The sanity check and creation failures print the status of the last
        // netCDF step, which is 0.
        stSanity_Read stSanity;
        if (SELA_PERT_READ_SANITY(pc_Path_to_sanity_check, pstRun->stFiles_List.ppcList, &pstRun->dIrr_OBS,
                                  &pstRun->dIrr_OBS_Imgt, &stSanity) != 0) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the opening of the sanity check file ", NC_NOERR);
            SELA_REPORT_PRINT_FILE_REASON(cRoutine, pc_Path_to_sanity_check, stSanity.sReason);
            return 1;
        }
        if (stSanity.bLong_Line)
            SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds a line longer than %zu "
                                                              "characters: the blocks from there on are not read",
                                                              pc_Path_to_sanity_check.c_str(), iMax_Sanity_Line));

        if (WriteTable(*pstRun, pcPath_to_PERT_Output, pc_Path_to_sanity_check, stSanity, dPhase_Angle,
                       dIrr_ROLO) != 0)
            return 1;
    }
    pstRun->stResults_NC = std::move(stStep.Dataset());
    pstRun->cResults_Path = stStep.Path();
    return 0;
}
