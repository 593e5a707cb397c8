// Result collection of one perturbation run and the PERT run files.
#include "SELA_PERT_RESULTS.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_PERT_RESULTS_FILE.h"
#include "SELA_PERT_TABLE.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
#include "SELA_STREAMS.h"
#include "SELA_TEMP_FILE.h"
#include "misc.h"

namespace {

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

// The values of one channel's table besides the run state, in row order,
// and what their reading found.
struct stChannel_Rows {
    std::vector<double> dPhase_Angle, dIrr_ROLO;  // -999.0 where the results file names no date
    const stResults_File *pstFile = nullptr;      // which rows have no date
    std::string cResults_Path;
    stSanity_Read stSanity;                       // which rows have no sanity values
    std::string pc_Path_to_sanity_check;
};

// Prints the lines of row iRow of the table pcPath_to_PERT_Output: its file
// named by no date of the results file, its sanity check block missing or
// without its "Observed Irradiance" line, and each column given the fill
// value because its value is not a finite number or does not fit.
void PrintRowLines(const stPERT_Run &stRun, size_t iRow, const std::string &pcPath_to_PERT_Output,
                   const stChannel_Rows &stRows, bool bNo_Block, bool bNo_Irradiance,
                   const std::vector<size_t> &vNot_Finite, const std::vector<size_t> &vNo_Fit)
{
    const std::string &cRoutine = stRun.cRoutine;
    const char *pcObs = stRun.stFiles_List.ppcList[iRow].c_str();
    const char *pcTable = pcPath_to_PERT_Output.c_str();
    const char *pcSanity = stRows.pc_Path_to_sanity_check.c_str();
    if (stRows.pstFile->vRow_Date[iRow] >= stRows.pstFile->iDate)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The results file %s names no date for the lunar observation "
                                                          "file %s, fill values in the PERT run file %s",
                                                          stRows.cResults_Path.c_str(), pcObs, pcTable));
    if (bNo_Block)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds no block for the lunar "
                                                          "observation file %s, fill values in the PERT run file %s",
                                                          pcSanity, pcObs, pcTable));
    if (bNo_Irradiance)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds no line Observed Irradiance "
                                                          "in the block of the lunar observation file %s, fill values "
                                                          "in the PERT run file %s",
                                                          pcSanity, pcObs, pcTable));
    const auto Report = [&](size_t iColumn, const char *pcWhat) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The value of the column %s for the lunar observation file "
                                                          "%s %s, fill value in the PERT run file %s",
                                                          stPERT_Columns[iColumn].pcTitle, pcObs, pcWhat, pcTable));
    };
    for (const size_t iColumn : vNot_Finite) Report(iColumn, "is not a finite number");
    for (const size_t iColumn : vNo_Fit) Report(iColumn, "does not fit in its column");
}

// Writes the PERT run file pcPath_to_PERT_Output of one channel: its rows
// from the run state and stRows, each followed by its lines
// (PrintRowLines). 0, or 1 after the failure line and the line naming the
// file.
int WriteTable(const stPERT_Run &stRun, const std::string &pcPath_to_PERT_Output, const stChannel_Rows &stRows)
{
    const stSanity_Read &stSanity = stRows.stSanity;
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
    // Whether a sorted list of rows holds iRow, the rows asked in order.
    const auto Listed = [](const std::vector<size_t> &vRows, auto *pit, size_t iRow) {
        if (*pit == vRows.cend() || **pit != iRow) return false;
        ++*pit;
        return true;
    };
    auto itNo_Block = stSanity.vNo_Block.cbegin(), itNo_Irradiance = stSanity.vNo_Irradiance.cbegin();
    for (size_t iFile_Cycle = 0; iFile_Cycle < static_cast<size_t>(stRun.iFiles_to_PERT); ++iFile_Cycle) {
        if (iFile_Cycle == 0) Write(SELA_PERT_HEADING_LINE());
        vNot_Finite.clear();
        vNo_Fit.clear();
        Write(SELA_PERT_ROW_LINE(stRun, iFile_Cycle, stRows.dPhase_Angle[iFile_Cycle], stRows.dIrr_ROLO[iFile_Cycle],
                                 &vNot_Finite, &vNo_Fit));
        const bool bNo_Block = Listed(stSanity.vNo_Block, &itNo_Block, iFile_Cycle);
        const bool bNo_Irradiance = Listed(stSanity.vNo_Irradiance, &itNo_Irradiance, iFile_Cycle);
        PrintRowLines(stRun, iFile_Cycle, pcPath_to_PERT_Output, stRows, bNo_Block, bNo_Irradiance, vNot_Finite,
                      vNo_Fit);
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

// Reads the sanity check file of a channel into pstRun->dIrr_OBS,
// dIrr_OBS_Imgt and pstRead. 0, or 1 after the failure line and the line
// naming the file.
int ReadSanity(stPERT_Run *pstRun, const std::string &pc_Path_to_sanity_check, stSanity_Read *pstRead)
{
    const std::string &cRoutine = pstRun->cRoutine;
    if (SELA_PERT_READ_SANITY(pc_Path_to_sanity_check, pstRun->stFiles_List.ppcList, &pstRun->dIrr_OBS,
                              &pstRun->dIrr_OBS_Imgt, pstRead) != 0) {
        // The opening failure keeps the run's first text, which has always
        // carried a status column; the failure is the system's, not the
        // library's, so that status is 0 and the reason is in the next line.
        if (pstRead->bRead_Failed)
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the reading of the sanity check file");
        else
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the opening of the sanity check file ", NC_NOERR);
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, pc_Path_to_sanity_check, pstRead->sReason);
        return 1;
    }
    if (pstRead->bLong_Line)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds a line longer than %zu "
                                                          "characters: the blocks from there on are not read",
                                                          pc_Path_to_sanity_check.c_str(), iMax_Sanity_Line));
    return 0;
}

// Reads channel iChan_Cycle of the results file and its sanity check file
// and writes its PERT run file. 0, or 1 after the lines.
int CollectChannel(stPERT_Run *pstRun, const NcSteps &stStep, const stResults_File &stFile, size_t iChan_Cycle,
                   stChannel_Rows *pstRows)
{
    const std::string &cRoutine = pstRun->cRoutine;
    if (SELA_PERT_READ_RESULTS_ROWS(stStep, stFile, stFile.iVar_Irr, iChan_Cycle, &pstRows->dIrr_ROLO) != 0) return 1;
    const std::string &pcChan_Name = stFile.vChan_Names[iChan_Cycle];
    // The name becomes part of two file names: one that would reach
    // outside "./results/" is refused.
    if (!name_is_safe_file_part(pcChan_Name)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The channel name " + pcChan_Name +
                                                " of the results file cannot be part of a file name");
        return 1;
    }
    const std::string pcPath_to_PERT_Output = SELA_PERT_RUN_FILE_PATH(*pstRun, pcChan_Name);
    pstRows->pc_Path_to_sanity_check =
        SELA_RESULTS_SANITY_PATH(pstRun->pcSat_Name, pstRun->stList_Chans.pcInstr, pcChan_Name);
    if (ReadSanity(pstRun, pstRows->pc_Path_to_sanity_check, &pstRows->stSanity) != 0) return 1;
    return WriteTable(*pstRun, pcPath_to_PERT_Output, *pstRows);
}

}  // namespace

int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun)
{
    // Closed here on an early return; handed to the run, which closes it.
    NcSteps stStep(pstRun->cRoutine);
    if (SELA_PERT_OPEN_RESULTS(*pstRun, &stStep) != 0) return 1;

    // The whole layout and every name before anything is written: a file
    // that cannot give every table gives none, and the channels without
    // results are known.
    stResults_File stFile;
    stChannel_Rows stRows;
    if (SELA_PERT_CHECK_RESULTS(*pstRun, stStep, &stFile) != 0 ||
        SELA_PERT_READ_CHANNEL_NAMES(pstRun->cRoutine, stStep, &stFile) != 0 ||
        SELA_PERT_MATCH_RESULTS_DATES(*pstRun, stStep, &stFile) != 0 ||
        SELA_PERT_READ_RESULTS_ROWS(stStep, stFile, stFile.iVar_Phase, 0, &stRows.dPhase_Angle) != 0 ||
        RemoveStaleTables(*pstRun, stFile.sChan_Names) != 0)
        return 1;
    stRows.pstFile = &stFile;
    stRows.cResults_Path = stStep.Path();

    for (size_t iChan_Cycle = 0; iChan_Cycle < stFile.iChans; ++iChan_Cycle)
        if (CollectChannel(pstRun, stStep, stFile, iChan_Cycle, &stRows) != 0) return 1;
    pstRun->stResults_NC = std::move(stStep.Dataset());
    pstRun->cResults_Path = stStep.Path();
    return 0;
}
