// Result collection of one perturbation run and the PERT run files.
#include "SELA_PERT_RESULTS.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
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
#include "SELA_const.h"
#include "misc.h"

namespace {

// A channel to calibrate that has no results in this run (the application
// left it out) gets a line naming it: the PERT run file of its name that an
// earlier run of this name wrote goes once every table of this run is
// written. The paths of those tables.
std::vector<std::string> ChannelsWithoutResults(const stPERT_Run &stRun, const stResults_File &stFile)
{
    std::vector<std::string> vStale;
    for (const stChannel &stChan : stRun.stList_Chans.ppstChannel) {
        if (stFile.sChan_Names.count(stChan.pcChan_Name) != 0) continue;
        vStale.push_back(SELA_PERT_RUN_FILE_PATH(stRun, stChan.pcChan_Name));
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The channel " + stChan.pcChan_Name +
                                                      " has no results in this run: no PERT run file " +
                                                      vStale.back());
    }
    return vStale;
}

// Removes the files vPaths: unlink removes a file or a link, never a folder
// (which stays) nor what a link points to. 0, or 1 after pcMessage and the
// line naming the file that cannot be removed.
int RemoveFiles(const std::string &cRoutine, const std::vector<std::string> &vPaths, const char *pcMessage)
{
    for (const std::string &sPath : vPaths) {
        if (unlink(sPath.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
            const int iErrno = errno;
            SELA_REPORT_PRINT_MESSAGE(cRoutine, pcMessage);
            SELA_REPORT_PRINT_FILE_REASON(cRoutine, sPath, SELA_REPORT_FAILURE_REASON(0, iErrno));
            return 1;
        }
    }
    return 0;
}

// What belongs to one channel's table besides the run state and the results
// file: its paths, its ROLO irradiances in row order and what the reading
// of its sanity check file found.
struct stChannel_Table {
    std::string pcPath_to_PERT_Output;
    std::string pc_Path_to_sanity_check;
    std::vector<double> dIrr_ROLO;  // -999.0 where the results file names no date
    stSanity_Read stSanity;         // which rows have no sanity values
};

// What one row of a table gets a line for: its sanity check block missing,
// without its "Observed Irradiance" line or without a number of that line,
// and the columns given the fill value because their values are not finite
// numbers or do not fit.
struct stRow_Lines {
    bool bNo_Block = false, bNo_Irradiance = false, bNo_User = false, bNo_Imgt = false;
    std::vector<size_t> vNot_Finite, vNo_Fit;
};

// Prints the lines of row iRow of the table of stTable: its file named by
// no date of the results file, then those of stLines.

void PrintRowLines(const stPERT_Run &stRun, const stResults_File &stFile, size_t iRow, const stChannel_Table &stTable,
                   const stRow_Lines &stLines)
{
    const std::string &cRoutine = stRun.cRoutine;
    const char *pcObs = stRun.stFiles_List.ppcList[iRow].c_str();
    const char *pcTable = stTable.pcPath_to_PERT_Output.c_str();
    const char *pcSanity = stTable.pc_Path_to_sanity_check.c_str();
    if (stFile.vRow_Date[iRow] >= stFile.iDate)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The results file %s names no date for the lunar observation "
                                                          "file %s, fill values in the PERT run file %s",
                                                          stFile.cPath.c_str(), pcObs, pcTable));
    if (stLines.bNo_Block)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds no block for the lunar "
                                                          "observation file %s, fill values in the PERT run file %s",
                                                          pcSanity, pcObs, pcTable));
    if (stLines.bNo_Irradiance)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds no line Observed Irradiance "
                                                          "in the block of the lunar observation file %s, fill values "
                                                          "in the PERT run file %s",
                                                          pcSanity, pcObs, pcTable));
    const auto NoNumber = [&](size_t iColumn) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The sanity check file %s holds no number for the column %s "
                                                          "in the line Observed Irradiance of the block of the lunar "
                                                          "observation file %s, fill value in the PERT run file %s",
                                                          pcSanity, stPERT_Columns[iColumn].pcTitle, pcObs, pcTable));
    };
    if (stLines.bNo_User) NoNumber(12);
    if (stLines.bNo_Imgt) NoNumber(13);
    const auto Report = [&](size_t iColumn, const char *pcWhat) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("The value of the column %s for the lunar observation file "
                                                          "%s %s, fill value in the PERT run file %s",
                                                          stPERT_Columns[iColumn].pcTitle, pcObs, pcWhat, pcTable));
    };
    for (const size_t iColumn : stLines.vNot_Finite) Report(iColumn, "is not a finite number");
    for (const size_t iColumn : stLines.vNo_Fit) Report(iColumn, "does not fit in its column");
}

// Writes the PERT run file of one channel under the temporary name of
// *pstTemp (whose final name is stTable.pcPath_to_PERT_Output): its rows
// from the run state, the results file and stTable, each followed by its
// lines (PrintRowLines). The file is closed, not yet renamed. 0, or 1 after
// the failure line and the line naming the file (the temporary file goes
// with *pstTemp).
int WriteTable(const stPERT_Run &stRun, const stResults_File &stFile, const stChannel_Table &stTable,
               SELA_TEMP_FILE *pstTemp)
{
    const stSanity_Read &stSanity = stTable.stSanity;
    const std::string &cRoutine = stRun.cRoutine;
    const std::string &pcPath_to_PERT_Output = stTable.pcPath_to_PERT_Output;
    // Nothing is synced to the disk: a crash of the system may still lose
    // a table just renamed. A folder of the final name cannot be replaced
    // by a table: the table cannot be created.
    struct stat stFinal {};
    const bool bFolder = stat(pcPath_to_PERT_Output.c_str(), &stFinal) == 0 && S_ISDIR(stFinal.st_mode);
    SELA_FILE_STREAM fp_info(bFolder ? nullptr : pstTemp->Open());
    if (!fp_info) {
        const int iErrno = bFolder ? EISDIR : errno;
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
            cRoutine, "Problem in the creation of the PERT file containing the output of the perturbation run ",
            NC_NOERR);
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, bFolder ? pcPath_to_PERT_Output : pstTemp->Path(),
                                      SELA_REPORT_FAILURE_REASON(0, iErrno));
        return 1;
    }
    // The first failed write's reason.
    int iWrite_Errno = 0;
    const auto Write = [&](const std::string &sText) {
        if (std::fputs(sText.c_str(), fp_info.get()) == EOF && iWrite_Errno == 0) iWrite_Errno = errno;
    };
    // Whether a sorted list of rows holds iRow, the rows asked in order.
    const auto Listed = [](const std::vector<size_t> &vRows, auto *pit, size_t iRow) {
        if (*pit == vRows.cend() || **pit != iRow) return false;
        ++*pit;
        return true;
    };
    auto itNo_Block = stSanity.vNo_Block.cbegin(), itNo_Irradiance = stSanity.vNo_Irradiance.cbegin();
    auto itNo_User = stSanity.vNo_User.cbegin(), itNo_Imgt = stSanity.vNo_Imgt.cbegin();
    stRow_Lines stLines;
    for (size_t iFile_Cycle = 0; iFile_Cycle < static_cast<size_t>(stRun.iFiles_to_PERT); ++iFile_Cycle) {
        if (iFile_Cycle == 0) Write(SELA_PERT_HEADING_LINE());
        stLines.vNot_Finite.clear();
        stLines.vNo_Fit.clear();
        Write(SELA_PERT_ROW_LINE(stRun, iFile_Cycle, stFile.dPhase_Angle[iFile_Cycle], stTable.dIrr_ROLO[iFile_Cycle],
                                 &stLines.vNot_Finite, &stLines.vNo_Fit));
        stLines.bNo_Block = Listed(stSanity.vNo_Block, &itNo_Block, iFile_Cycle);
        stLines.bNo_Irradiance = Listed(stSanity.vNo_Irradiance, &itNo_Irradiance, iFile_Cycle);
        stLines.bNo_User = Listed(stSanity.vNo_User, &itNo_User, iFile_Cycle);
        stLines.bNo_Imgt = Listed(stSanity.vNo_Imgt, &itNo_Imgt, iFile_Cycle);
        PrintRowLines(stRun, stFile, iFile_Cycle, stTable, stLines);
    }
    // A table that could not be written whole is not a result.
    if (std::ferror(fp_info.get()) != 0 && iWrite_Errno == 0) iWrite_Errno = EIO;
    const bool bCloseError = std::fclose(fp_info.release()) != 0;
    if (bCloseError && iWrite_Errno == 0) iWrite_Errno = errno;
    if (iWrite_Errno != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "Problem in the writing of the PERT file containing the output of the perturbation run");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, pstTemp->Path(), SELA_REPORT_FAILURE_REASON(0, iWrite_Errno));
        return 1;
    }
    return 0;
}

// Renames every written table over its final name, in channel order. 0, or
// 1 after the lines of the first rename that fails (the tables after it
// stay temporary and go with their objects).
int CommitTables(const std::string &cRoutine, std::deque<SELA_TEMP_FILE> *pdqTables)
{
    for (SELA_TEMP_FILE &stTemp : *pdqTables) {
        const int iRename_Errno = stTemp.Commit();
        if (iRename_Errno == 0) continue;
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "Problem in the writing of the PERT file containing the output of the perturbation run");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, stTemp.Final(), SELA_REPORT_FAILURE_REASON(0, iRename_Errno));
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
// and writes its PERT run file under the temporary name of *pstTemp. 0, or
// 1 after the lines.
int CollectChannel(stPERT_Run *pstRun, const NcSteps &stStep, const stResults_File &stFile, size_t iChan_Cycle,
                   SELA_TEMP_FILE *pstTemp)
{
    const std::string &pcChan_Name = stFile.vChan_Names[iChan_Cycle];
    stChannel_Table stTable;
    stTable.pcPath_to_PERT_Output = pstTemp->Final();
    stTable.pc_Path_to_sanity_check =
        SELA_RESULTS_SANITY_PATH(pstRun->pcSat_Name, pstRun->stList_Chans.pcInstr, pcChan_Name);
    if (SELA_PERT_READ_ROLO_IRRADIANCES(stStep, stFile, iChan_Cycle, &stTable.dIrr_ROLO) != 0 ||
        ReadSanity(pstRun, stTable.pc_Path_to_sanity_check, &stTable.stSanity) != 0)
        return 1;
    return WriteTable(*pstRun, stFile, stTable, pstTemp);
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
    if (SELA_PERT_CHECK_RESULTS(*pstRun, stStep, &stFile) != 0 ||
        SELA_PERT_READ_CHANNEL_NAMES(*pstRun, stStep, &stFile) != 0 ||
        SELA_PERT_MATCH_RESULTS_DATES(*pstRun, stStep, &stFile) != 0 ||
        SELA_PERT_READ_PHASE_ANGLES(stStep, &stFile) != 0)
        return 1;
    const std::vector<std::string> vStale = ChannelsWithoutResults(*pstRun, stFile);

    // Every table under its temporary name first; on a failure the
    // temporary files go with their objects and no table is touched.
    std::deque<SELA_TEMP_FILE> dqTables;
    for (size_t iChan_Cycle = 0; iChan_Cycle < stFile.iChans; ++iChan_Cycle) {
        dqTables.emplace_back(SELA_PERT_RUN_FILE_PATH(*pstRun, stFile.vChan_Names[iChan_Cycle]));
        if (CollectChannel(pstRun, stStep, stFile, iChan_Cycle, &dqTables.back()) != 0) return 1;
    }
    // A table under this run's name is this run's.
    if (RemoveFiles(pstRun->cRoutine, vStale, "Cannot remove the PERT run file of an earlier run") != 0 ||
        CommitTables(pstRun->cRoutine, &dqTables) != 0)
        return 1;
    pstRun->stResults_NC = std::move(stStep.Dataset());
    pstRun->cResults_Path = stStep.Path();
    return 0;
}

int SELA_PERT_REMOVE_STALE_TEMPORARIES(const stPERT_Run &stRun)
{
    const std::string &cRoutine = stRun.cRoutine;
    const std::string sDir = cDirectory_SELA_Res;
    errno = 0;
    const SELA_DIR_STREAM pDir(opendir(sDir.c_str()));
    if (!pDir) {
        const int iErrno = errno;
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot read the directory " + sDir);
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, sDir, SELA_REPORT_FAILURE_REASON(0, iErrno));
        return 1;
    }
    // The names first, removed after the listing: a folder does not change
    // under its own listing.
    std::vector<std::string> vStale;
    while (const struct dirent *pstEntry = readdir(pDir.get())) {
        const std::string sName = pstEntry->d_name;
        if (SELA_PERT_IS_RUN_FILE_NAME(SELA_TEMP_FILE_FINAL_NAME(sName))) vStale.push_back(sDir + sName);
    }
    return RemoveFiles(cRoutine, vStale, "Cannot remove a temporary file of an interrupted run");
}
