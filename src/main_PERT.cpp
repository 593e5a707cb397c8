// SELA_PERT.exe: one perturbation run of the SELA application.
//
//   SELA_PERT.exe SAT_NAME PERT_MODE PERT_ARG RUN_NUM     or     --help
//
// The run, in order: in a folder that is not a workspace (none of
// data_SELA, SRFs_SELA, results_SELA there), print the help that the command
// line asks for, or a line saying so, and write nothing; lock the workspace;
// point the links at the unperturbed set (a help request that cannot, prints
// its help after the lines that say why); check the command line and select
// the mode (the first of SRF_SHIFT, SRF_SHAPE, SAT_POS, SRF_SAMPLING that
// PERT_MODE contains); find and read the SRF file; check the file names the
// run will form against the results folder's limit; list the lunar
// observation files; seed the generator (clock, process id, RUN_NUM and the
// system's entropy); check that every lunar observation file has a working
// copy and that no working copy is an unperturbed file; write the
// (perturbed) inputs into the working copies; point the links at the working
// copies; remove the files an earlier application left and the temporary
// tables an interrupted run left; run ./SELA_issuefour32.exe SAT_NAME; read
// its results and write one PERT run file per channel; close the results
// file; point the links back.
//
// Exit status: 0 for a completed run; 1 for a help request, a bad command
// line and every failure, after its lines. Nothing is undone on a failure:
// the links stay where they are until the next run resets them first.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include <netcdf.h>
#include <unistd.h>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_PERT_LINKS.h"
#include "SELA_PERT_MODES.h"
#include "SELA_PERT_NAMES.h"
#include "SELA_PERT_PERTURB.h"
#include "SELA_PERT_RESULTS.h"
#include "SELA_PERT_RUN.h"
#include "SELA_PERT_SEED.h"
#include "SELA_PERT_WORKSPACE.h"
#include "SELA_REPORT.h"
#include "SELA_REPORT_PERT.h"
#include "SELA_const_PERT.h"
#include "misc.h"

namespace {

// How a number of the command line reads.
enum class eArg_Number { Read, No_Number, Out_Of_Range };

// RUN_NUM as atoi reads it (leading blanks, a sign, digits, the rest
// ignored): No_Number when no leading number is found at all, Out_Of_Range
// for a number that an int cannot hold.
eArg_Number ParseRunNumber(const char *pcArg, int *piRun)
{
    errno = 0;
    char *pcEnd = nullptr;
    const long lRun = std::strtol(pcArg, &pcEnd, 10);
    if (pcEnd == pcArg) return eArg_Number::No_Number;
    if (errno == ERANGE || lRun < INT_MIN || lRun > INT_MAX) return eArg_Number::Out_Of_Range;
    *piRun = static_cast<int>(lRun);
    return eArg_Number::Read;
}

// Whether PERT_ARG, as atof reads it, starts with a number (nan and inf
// included; the rest of the text is ignored).
bool HasLeadingNumber(const char *pcArg)
{
    char *pcEnd = nullptr;
    (void)std::strtod(pcArg, &pcEnd);
    return pcEnd != pcArg;
}

// The help that a command line asks for, by the order of its checks: a
// count of arguments other than one to four, or fewer than four without
// "--help" in the first, gets the command help; "--help" in the first of one
// to four arguments, the directory help too.
enum class eHelp { None, Command, Command_And_Directory };

eHelp HelpAskedFor(int argc, char **argv)
{
    if (argc == 1 || argc > 5) return eHelp::Command;
    if (std::strstr(argv[1], "--help") != nullptr) return eHelp::Command_And_Directory;
    if (argc < 5) return eHelp::Command;
    return eHelp::None;
}

// Prints that help. 1, the status of a help request.
int PrintHelp(eHelp eAsked)
{
    SELA_REPORT_PRINT_COMMAND_HELP_PERT();
    if (eAsked == eHelp::Command_And_Directory) SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
    return 1;
}

}  // namespace

int main(int argc, char **argv)
try {
    stPERT_Run stRun;
    const std::string &cRoutine = stRun.cRoutine;

    const eHelp eAsked = HelpAskedFor(argc, argv);

    // A folder that is not a workspace is never written: no lock file, no
    // link of the user's repointed.
    if (!SELA_PERT_IS_WORKSPACE()) {
        if (eAsked != eHelp::None) return PrintHelp(eAsked);
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "This folder is not a workspace of SELA_PERT.exe: none of data_SELA, "
                                            "SRFs_SELA, results_SELA is here");
        return 1;
    }

    // 0. One run at a time in a workspace: a second one touches nothing.
    // 1. The unperturbed set first, before anything else: the links of an
    // interrupted run are mended even by a help request. A help request
    // still gets its help after the lines of a failure here.
    SELA_PERT_WORKSPACE_LOCK stLock;
    if (stLock.Take(cRoutine) != 0 || SELA_PERT_SET_LINKS(cRoutine, false) != 0)
        return eAsked != eHelp::None ? PrintHelp(eAsked) : 1;

    // 2. The command line, before any argument is parsed.
    if (eAsked != eHelp::None) return PrintHelp(eAsked);

    // 3. Parse.
    stRun.pcSat_Name = argv[1];
    stRun.pcPERT_Mode = argv[2];
    stRun.dPERT_Arg = std::atof(argv[3]);
    // A RUN_NUM without a number would overwrite run 0's tables.
    switch (ParseRunNumber(argv[4], &stRun.iPERT_Run)) {
    case eArg_Number::Read:
        break;
    case eArg_Number::No_Number:
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("RUN_NUM is not a number: ") + argv[4]);
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        return 1;
    case eArg_Number::Out_Of_Range:
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("RUN_NUM is outside the range of an int: ") + argv[4]);
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        return 1;
    }
    // PERT_MODE and SAT_NAME go as typed into the PERT run file names: one
    // that would lead outside results_PERT, hold a control character or make
    // a file name too long is refused before anything is written.
    if (SELA_PERT_CHECK_COMMAND_NAMES(stRun) != 0) {
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        return 1;
    }

    // 4. The mode: the first key that PERT_MODE contains (the mode table,
    // SELA_PERT_MODES.h), and the field of the run that PERT_ARG sets.
    const stPERT_Mode *pstMode = SELA_PERT_FIND_MODE(stRun.pcPERT_Mode);
    if (pstMode == nullptr) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "No perturbation mode defined as " + stRun.pcPERT_Mode);
        return 1;
    }
    stRun.iMode_PERT = pstMode->iMode_PERT;
    // A PERT_ARG without a number would make a perturbed run of size 0.
    if (!HasLeadingNumber(argv[3])) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("PERT_ARG is not a number: ") + argv[3]);
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        return 1;
    }
    if (pstMode->pfSet_Arg(&stRun, argv[3]) != 0) return 1;
    if (!std::isfinite(stRun.dPERT_Arg)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("PERT_ARG is not a finite number: ") + argv[3]);
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        return 1;
    }

    // 5. Empty lists.
    SELA_INIT_STRUCT_LIST_STRINGS(&stRun.stFiles_List_SRF);
    SELA_INIT_STRUCT_LIST_STRINGS(&stRun.stFiles_List);
    SELA_INIT_STRUCT_LIST_CHANS(&stRun.stList_Chans);

    // 6. Exactly one SRF file among the working copies.
    if (SELA_INPUT_LIST_FILES(stRun.pcSat_Name, cDirectory_SELA_PERT_SRF, &stRun.stFiles_List_SRF) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot find the SRF file");
        return 1;
    }
    if (stRun.stFiles_List_SRF.iString_Num > 1) {
        SELA_REPORT_PRINT_MESSAGE(
            cRoutine, "Multiple SRF files have been found. Please specify the exact name of the satellite.");
        return 1;
    }

    // 7. Its channels, from the unperturbed file of the same name.
    if (SELA_INPUT_READ_CHANS(stRun.stFiles_List_SRF.ppcList.front(), &stRun.stList_Chans) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the reading of the SRF file");
        return 1;
    }

    // Every file name the run will form from these names (temporary names
    // included) must fit the results folder, before anything is written and
    // the application runs.
    if (SELA_PERT_CHECK_FILE_NAMES(stRun) != 0) return 1;

    // 8. The lunar observation files, in ascending byte order.
    if (SELA_INPUT_LIST_FILES(stRun.pcSat_Name, cDirectory_SELA_PERT_data, &stRun.stFiles_List) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot find any observation file");
        return 1;
    }
    {
        char cCount[96];
        std::snprintf(cCount, sizeof cCount, "Number of lunar observation files for the perturbation analysis: %4i",
                      stRun.stFiles_List.iString_Num);
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cCount);
    }

    // 9. One seed per run, in every mode: the clock, the process id, RUN_NUM
    // and the system's entropy (SELA_PERT_SEED.h).
    std::srand(SELA_PERT_SEED(std::time(nullptr), getpid(), stRun.iPERT_Run, SELA_PERT_ENTROPY()));

    // 10. The per-file arrays.
    stRun.iFiles_to_PERT = stRun.stFiles_List.iString_Num;
    const size_t iFiles = static_cast<size_t>(stRun.iFiles_to_PERT);
    for (auto *pdArray : {&stRun.dPert_X_Sat, &stRun.dPert_Y_Sat, &stRun.dPert_Z_Sat, &stRun.dX_Sat, &stRun.dY_Sat,
                          &stRun.dZ_Sat, &stRun.dIrr_OBS, &stRun.dIrr_OBS_Imgt})
        pdArray->assign(iFiles, 0.0);
    stRun.ppcTime_Cal.assign(iFiles, std::string());

    // 11. The working copies, never the unperturbed files themselves.
    if (SELA_PERT_CHECK_WORKING_COPIES(stRun) != 0) return 1;
    if (SELA_PERT_OBS_LOOP(&stRun) != 0) return 1;
    if (SELA_PERT_SRF_LOOP(&stRun) != 0) return 1;

    // 12. The working copies behind the links; no results of an earlier run
    // may be taken for this run's.
    if (SELA_PERT_SET_LINKS(cRoutine, true) != 0) return 1;
    if (SELA_PERT_REMOVE_EARLIER_RESULTS(stRun) != 0 || SELA_PERT_REMOVE_STALE_TEMPORARIES(stRun) != 0) return 1;

    // 13. The SELA application, waited for.
    if (SELA_PERT_RUN_APPLICATION(cRoutine, stRun.pcSat_Name) != 0) return 1;

    // 14. Its results and the PERT run files.
    if (SELA_PERT_COLLECT_RESULTS(&stRun) != 0) return 1;

    // 15. Close the results file.
    errno = 0;
    const int iRet_OpenClose_NCDF = stRun.stResults_NC.Close();
    const int iClose_Errno = errno;
    if (iRet_OpenClose_NCDF != NC_NOERR) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in closing of the NetCDF file ", iRet_OpenClose_NCDF);
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, stRun.cResults_Path,
                                      SELA_REPORT_FAILURE_REASON(iRet_OpenClose_NCDF, iClose_Errno));
        return 1;
    }

    // 16. Back to the unperturbed set. A completed run prints no line of
    // its own: exit status 0 says it.
    if (SELA_PERT_SET_LINKS(cRoutine, false) != 0) return 1;
    return 0;
} catch (const std::exception &e) {
    SELA_REPORT_PRINT_MESSAGE("main_PERT", std::string("Unexpected failure: ") + e.what());
    return 1;
}
