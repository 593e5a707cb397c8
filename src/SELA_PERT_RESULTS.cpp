// Result collection of one perturbation run and the PERT run files.
#include "SELA_PERT_RESULTS.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_NCDF_GUARD.h"
#include "SELA_PERT_TABLE.h"
#include "SELA_REPORT.h"

namespace {

struct FileCloser {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};

// Start and count vectors padded to the largest rank netCDF allows, so that a
// variable of more dimensions than the format's is read one element deep in
// each extra dimension and never past the driver's buffer.
struct Hyperslab {
    std::vector<size_t> start = std::vector<size_t>(NC_MAX_VAR_DIMS, 0);
    std::vector<size_t> count = std::vector<size_t>(NC_MAX_VAR_DIMS, 1);
};

// A dimension step: look-up and length, statuses added.
int ReadDimension(int iNCDF_id, const char *pcName, size_t *piLength)
{
    int iDIM_id = 0;
    int iRet = nc_inq_dimid(iNCDF_id, pcName, &iDIM_id);
    if (iRet != NC_NOERR) return iRet;
    return iRet + nc_inq_dimlen(iNCDF_id, iDIM_id, piLength);
}

// The temporary name of a PERT run file: in the same folder, "." and
// ".tmp_" before the name, every "," replaced by "_", so that no listing of
// results or observation files takes it.
std::string TempPath(const std::string &sFinal)
{
    const size_t iSlash = sFinal.rfind('/');
    const size_t iName = iSlash == std::string::npos ? 0 : iSlash + 1;
    std::string sName = sFinal.substr(iName);
    for (char &c : sName)
        if (c == ',') c = '_';
    return sFinal.substr(0, iName) + ".tmp_" + sName;
}

// Creates the file sPath anew for writing: a stale file or symbolic link of
// that name is removed first, so that the table never goes through a link.
std::FILE *CreateFile(const std::string &sPath)
{
    struct stat stEntry {};
    if (lstat(sPath.c_str(), &stEntry) == 0 && !S_ISDIR(stEntry.st_mode)) unlink(sPath.c_str());
    const int iFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (iFd < 0) return nullptr;
    std::FILE *fp = fdopen(iFd, "w");
    if (!fp) close(iFd);
    return fp;
}

// A channel name taken from the results file becomes part of two file names;
// one that would reach outside "./results/" is refused.
bool SafeName(const std::string &s)
{
    return s.find('/') == std::string::npos && s != "." && s != "..";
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
    // Closed here on an early return; handed to the run for its own close.
    NcDataset guard;
    const int iRet_OpenClose_NCDF = guard.Open(pcPath_to_Lunar_Calib_nc, NC_NOWRITE);
    if (iRet_OpenClose_NCDF != NC_NOERR) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the opening of the NetCDF file ",
                                           iRet_OpenClose_NCDF);
        return 1;
    }
    const int iNCDF_id = guard.Id();

    size_t iChans = 0, iChans_strlen = 0, iDate = 0;
    int iRet_ReadWrite_NCDF = ReadDimension(iNCDF_id, "chan", &iChans);
    if (iRet_ReadWrite_NCDF != NC_NOERR) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
            cRoutine, "Problem in the reading of the dimension chan from the NetCDF file ", iRet_ReadWrite_NCDF);
        return 1;
    }
    iRet_ReadWrite_NCDF = ReadDimension(iNCDF_id, "chan_strlen", &iChans_strlen);
    if (iRet_ReadWrite_NCDF != NC_NOERR) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine,
                                           "Problem in the reading of the dimension chan_strlen from the NetCDF file ",
                                           iRet_ReadWrite_NCDF);
        return 1;
    }
    iRet_ReadWrite_NCDF = ReadDimension(iNCDF_id, "date", &iDate);
    if (iRet_ReadWrite_NCDF != NC_NOERR) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
            cRoutine, "Problem in the reading of the dimension date from the NetCDF file ", iRet_ReadWrite_NCDF);
        return 1;
    }
    // Rows pair the i-th observation file with the i-th date: both counts
    // must agree before anything is read or written.
    if (iDate != static_cast<size_t>(pstRun->iFiles_to_PERT)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, SELA_PERT_FORMAT("The results file holds %zu dates for %d lunar observation files",
                                                   iDate, pstRun->iFiles_to_PERT));
        return 1;
    }

    int iVAR_id = 0;
    std::vector<double> dPhase_Angle(iDate);
    {
        Hyperslab slab;
        slab.count[0] = iDate;
        iRet_ReadWrite_NCDF = nc_inq_varid(iNCDF_id, "phase_ang", &iVAR_id);
        if (iRet_ReadWrite_NCDF == NC_NOERR)
            iRet_ReadWrite_NCDF +=
                nc_get_vara_double(iNCDF_id, iVAR_id, slab.start.data(), slab.count.data(), dPhase_Angle.data());
        if (iRet_ReadWrite_NCDF != NC_NOERR) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, "Problem in the reading of the variable phase_ang in the NetCDF file ", iRet_ReadWrite_NCDF);
            return 1;
        }
    }

    std::vector<double> dIrr_ROLO(iDate);
    for (size_t iChan_Cycle = 0; iChan_Cycle < iChans; ++iChan_Cycle) {
        {
            Hyperslab slab;
            slab.start[1] = iChan_Cycle;
            slab.count[0] = iDate;
            iRet_ReadWrite_NCDF = nc_inq_varid(iNCDF_id, "irr_rolo", &iVAR_id);
            if (iRet_ReadWrite_NCDF == NC_NOERR)
                iRet_ReadWrite_NCDF +=
                    nc_get_vara_double(iNCDF_id, iVAR_id, slab.start.data(), slab.count.data(), dIrr_ROLO.data());
            if (iRet_ReadWrite_NCDF != NC_NOERR) {
                SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                    cRoutine, "Problem in the reading of the variable irr_rolo in the NetCDF file ", iRet_ReadWrite_NCDF);
                return 1;
            }
        }
        std::string pcChan_Name;
        {
            std::vector<char> cRow(iChans_strlen + 3, '\0');
            Hyperslab slab;
            slab.start[0] = iChan_Cycle;
            slab.count[1] = iChans_strlen;
            iRet_ReadWrite_NCDF = nc_inq_varid(iNCDF_id, "channel_name", &iVAR_id);
            // The text read refuses a variable that is not of type char.
            if (iRet_ReadWrite_NCDF == NC_NOERR)
                iRet_ReadWrite_NCDF +=
                    nc_get_vara_text(iNCDF_id, iVAR_id, slab.start.data(), slab.count.data(), cRow.data());
            if (iRet_ReadWrite_NCDF != NC_NOERR) {
                SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine,
                                                   "Problem in the reading of the variable channel_name in the NetCDF file ",
                                                   iRet_ReadWrite_NCDF);
                return 1;
            }
            pcChan_Name = cRow.data();  // up to the first NUL
        }
        if (!SafeName(pcChan_Name)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The channel name " + pcChan_Name +
                                                    " of the results file cannot be part of a file name");
            return 1;
        }

        const std::string pcPath_to_PERT_Output = SELA_PERT_RUN_FILE_PATH(*pstRun, pcChan_Name);
        const std::string pc_Path_to_sanity_check =
            SELA_PERT_FORMAT("%ssanity_check_%s+%s+%s.info", cDirectory_SELA_Res, pstRun->pcSat_Name.c_str(),
                   pstRun->stList_Chans.pcInstr.c_str(), pcChan_Name.c_str());
        if (SELA_PERT_READ_SANITY(pc_Path_to_sanity_check, iDate, &pstRun->dIrr_OBS, &pstRun->dIrr_OBS_Imgt) != 0) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the opening of the sanity check file ",
                                               iRet_ReadWrite_NCDF);
            return 1;
        }

        // The table is written under a temporary name in the same folder and
        // renamed over its final name once it is complete on disk, so no
        // reader ever sees half a table and a failure leaves an earlier
        // table of that name as it was. A folder of the final name cannot be
        // replaced by a table: the table cannot be created.
        struct stat stFinal {};
        if (stat(pcPath_to_PERT_Output.c_str(), &stFinal) == 0 && S_ISDIR(stFinal.st_mode)) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, "Problem in the creation of the PERT file containing the output of the perturbation run ",
                iRet_ReadWrite_NCDF);
            return 1;
        }
        const std::string pcPath_to_PERT_Temp = TempPath(pcPath_to_PERT_Output);
        std::unique_ptr<std::FILE, FileCloser> fp_info(CreateFile(pcPath_to_PERT_Temp));
        if (!fp_info) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, "Problem in the creation of the PERT file containing the output of the perturbation run ",
                iRet_ReadWrite_NCDF);
            return 1;
        }
        for (size_t iFile_Cycle = 0; iFile_Cycle < static_cast<size_t>(pstRun->iFiles_to_PERT); ++iFile_Cycle) {
            if (iFile_Cycle == 0) std::fputs(SELA_PERT_HEADING_LINE().c_str(), fp_info.get());
            std::fputs(SELA_PERT_ROW_LINE(*pstRun, iFile_Cycle, dPhase_Angle[iFile_Cycle], dIrr_ROLO[iFile_Cycle]).c_str(),
                       fp_info.get());
        }
        // A table that did not reach the disk is not a result.
        const bool bWriteError = std::ferror(fp_info.get()) != 0;
        const bool bCloseError = std::fclose(fp_info.release()) != 0;
        if (bWriteError || bCloseError || std::rename(pcPath_to_PERT_Temp.c_str(), pcPath_to_PERT_Output.c_str()) != 0) {
            unlink(pcPath_to_PERT_Temp.c_str());
            SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                      "Problem in the writing of the PERT file containing the output of the perturbation run");
            return 1;
        }
    }
    pstRun->iNCDF_id = guard.Release();
    return 0;
}
