// Result collection of one perturbation run and the PERT run files.
#include "SELA_PERT_RESULTS.h"

#include <netcdf.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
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

    std::vector<double> dIrr_ROLO(iDate);
    for (size_t iChan_Cycle = 0; iChan_Cycle < iChans; ++iChan_Cycle) {
        if (stStep.VarFailed(
                "irr_rolo", stUnchecked, "Problem in the reading of the variable irr_rolo in the NetCDF file ",
                [&](int iVAR_id) { return GetColumn(iNCDF_id, iVAR_id, iChan_Cycle, iDate, dIrr_ROLO.data()); }))
            return 1;
        std::vector<char> cRow(iChans_strlen + 3, '\0');
        if (stStep.VarFailed(
                "channel_name", stUnchecked, "Problem in the reading of the variable channel_name in the NetCDF file ",
                [&](int iVAR_id) { return GetRow(iNCDF_id, iVAR_id, iChan_Cycle, iChans_strlen, cRow.data()); }))
            return 1;
        const std::string pcChan_Name = cRow.data();  // up to the first NUL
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
        if (SELA_PERT_READ_SANITY(pc_Path_to_sanity_check, iDate, &pstRun->dIrr_OBS, &pstRun->dIrr_OBS_Imgt) != 0) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the opening of the sanity check file ", NC_NOERR);
            return 1;
        }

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
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, "Problem in the creation of the PERT file containing the output of the perturbation run ",
                NC_NOERR);
            return 1;
        }
        std::vector<size_t> vNot_Finite;
        for (size_t iFile_Cycle = 0; iFile_Cycle < static_cast<size_t>(pstRun->iFiles_to_PERT); ++iFile_Cycle) {
            if (iFile_Cycle == 0) std::fputs(SELA_PERT_HEADING_LINE().c_str(), fp_info.get());
            vNot_Finite.clear();
            std::fputs(SELA_PERT_ROW_LINE(*pstRun, iFile_Cycle, dPhase_Angle[iFile_Cycle], dIrr_ROLO[iFile_Cycle],
                                          &vNot_Finite)
                           .c_str(),
                       fp_info.get());
            for (const size_t iColumn : vNot_Finite)
                SELA_REPORT_PRINT_MESSAGE(
                    cRoutine, string_printf("The value of the column %s for the lunar observation file %s is not a finite "
                                            "number, fill value in the PERT run file %s",
                                            stPERT_Columns[iColumn].pcTitle,
                                            pstRun->stFiles_List.ppcList[iFile_Cycle].c_str(),
                                            pcPath_to_PERT_Output.c_str()));
        }
        // A table that could not be written whole is not a result; the
        // temporary file goes with stTemp.
        const bool bWriteError = std::ferror(fp_info.get()) != 0;
        const bool bCloseError = std::fclose(fp_info.release()) != 0;
        if (bWriteError || bCloseError || stTemp.Commit() != 0) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                      "Problem in the writing of the PERT file containing the output of the perturbation run");
            return 1;
        }
    }
    pstRun->stResults_NC = std::move(stStep.Dataset());
    pstRun->cResults_Path = stStep.Path();
    return 0;
}
